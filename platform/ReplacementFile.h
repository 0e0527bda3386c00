#pragma once

#include <QFile>
#include <QString>

namespace platform {

// The new contents of a file, written where nobody sees them and put at the
// path in one step once complete: until commit() whatever stands at the path
// stays exactly as it was, and a file never committed leaves nothing behind,
// also when the process is killed.
//
// Normally the new file is made in the path's folder without a name
// (O_TMPFILE) and named only to be renamed over the path; on a file system
// that cannot make unnamed files it gets a hidden name ".tallyport-XXXXXX"
// that it holds a lock on, and one left by a process that died is removed by
// the next file written into that folder. The file and the folder are synced
// around the rename, so after a power cut the path holds the old file or the
// whole new one.
//
// A folder that takes no new files (no write permission) with a writable file
// in it: the new contents are written in full in the temporary folder first,
// the old contents kept there too, and only then copied over the file; any
// failure on the way puts the old contents back. A path that names no regular
// file (a device) is written directly.
//
// The new file keeps the old one's permissions (and its owner, where that is
// allowed); a new name gets the permissions of any newly created file. A link
// is followed: the file it names is the one replaced.
class ReplacementFile {
public:
    // Raises platform::FileError "Cannot create the file <path>: <reason>" when
    // there is nothing to write to (a folder at the path, a missing folder,
    // a folder and file without write access).
    explicit ReplacementFile(const QString &path);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile &) = delete;
    ReplacementFile &operator=(const ReplacementFile &) = delete;

    QIODevice &device() { return m_file; }
    // Appends bytes; FileError "Cannot write to the file <path>: <reason>"
    // with the system's own words when they cannot all be written.
    void write(const QByteArray &bytes);
    // True when the path is written directly (a device).
    bool inPlace() const { return m_mode == Mode::Direct; }

    // Puts the new contents at the path. Raises platform::FileError "Cannot write
    // to the file <path>: <reason>" when that fails (a full disk, the folder
    // gone); what stood at the path is then as it was.
    void commit();

    // The hidden name prefix of a new file waiting beside its path.
    static constexpr char kStagedPrefix[] = ".tallyport-";

private:
    enum class Mode { Beside, Elsewhere, Direct };

    [[noreturn]] void failCreate(int error);
    [[noreturn]] void failWrite(const QString &reason);
    bool stageIn(const QString &folder, unsigned mode, bool keepName);
    void commitBeside();
    void commitElsewhere();

    QString m_path;     // as the user named it, for messages
    QString m_target;   // the file replaced: the path, or the file its link names
    Mode m_mode = Mode::Beside;
    int m_folder = -1;      // the target's folder, for the rename and its sync
    int m_targetFd = -1;    // Elsewhere: the old file, opened for writing
    QString m_stagedName;   // a named staged file in the folder; empty when unnamed
    QFile m_file;
    bool m_committed = false;
};

} // namespace platform
