#pragma once

#include <QFile>
#include <QString>

namespace writers {

// The new contents of a file, written beside it under a hidden name and put
// in its place in one step when the writing ends; until then whatever stands
// at the path stays as it was. A file never committed is removed, so a
// failure part way leaves the old file byte for byte.
//
// The new file keeps the old one's permissions (and its owner, where that is
// allowed); a new name gets the permissions of any newly created file.
// A link is followed: the file it names is the one replaced. Where nothing
// can be created beside an existing file (a folder without write access), and
// for a path that names no regular file (a device), the file is written in
// place as it always was.
class ReplacementFile {
public:
    // Raises platform::Error "Cannot create the file <path>: <reason>" when
    // there is nothing to write to (a folder at the path, a missing folder).
    explicit ReplacementFile(const QString &path);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile &) = delete;
    ReplacementFile &operator=(const ReplacementFile &) = delete;

    QIODevice &device() { return m_file; }
    // True when the old file is being written over directly.
    bool inPlace() const { return m_staged.isEmpty(); }

    // Puts the new file at the path: its bytes on the disk first, then the
    // rename. Raises platform::Error "Cannot write to the file <path>:
    // <reason>" when either fails (a full disk, the folder gone); the new file
    // is removed then and the old one stays.
    void commit();

private:
    [[noreturn]] void failWrite(const QString &reason);

    QString m_path;     // as the user named it, for messages
    QString m_target;   // the file replaced: the path, or the file its link names
    QString m_staged;   // the hidden new file; empty when writing in place
    QFile m_file;
    bool m_committed = false;
};

} // namespace writers
