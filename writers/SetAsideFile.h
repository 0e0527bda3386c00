#pragma once

#include <QString>

namespace writers {

// A file the user agreed to replace with one that another program writes at
// its path: moved aside under a unique name in the same folder instead of
// being deleted, and removed only once the new file stands at the path. When
// no new file comes it is put back, byte for byte.
class SetAsideFile {
public:
    // Moves the file at the path aside. Nothing is moved when there is no
    // file, or when it cannot be moved (a read-only folder): the new file
    // then meets it in place.
    explicit SetAsideFile(const QString &path);
    // Puts the file back unless finish() ran; never throws.
    ~SetAsideFile();
    SetAsideFile(const SetAsideFile &) = delete;
    SetAsideFile &operator=(const SetAsideFile &) = delete;

    bool isSetAside() const { return !m_aside.isEmpty(); }
    // Where the old file waits; empty when nothing was moved.
    const QString &asidePath() const { return m_aside; }

    // saved: the new file was reported written. When it was and a file stands
    // at the path, it takes the old one's permissions and the old one is removed; otherwise the old one is put back,
    // replacing whatever the failed writing left there. Raises platform::Error
    // naming where the old file stays when it cannot be put back.
    void finish(bool saved);

private:
    bool putBack(QString *error);

    QString m_path;
    QString m_aside;
};

} // namespace writers
