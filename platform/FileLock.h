#pragma once

#include <QString>

namespace platform {

// An exclusive lock on a file, held by this process for as long as the
// object lives. The system lets go of it when the process ends, however it
// ends, so a lock that can be had means that whoever took it before is gone.
// Locks of this kind (flock) are apart from the record locks the database
// engine takes, so a lock file never stands in the engine's way.
class FileLock {
public:
    FileLock() = default;
    ~FileLock();
    FileLock(FileLock &&other) noexcept;
    FileLock &operator=(FileLock &&other) noexcept;
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    enum class Outcome { Locked, HeldByAnother, Failed };

    // Opens the file, making it when create is set, and locks it without
    // waiting. Locked only when the lock is had on the file that the path
    // still names (another process may have removed the file meanwhile).
    // Failed: the file could not be opened or made; errno tells why.
    Outcome tryLock(const QString &path, bool create);

    // Locks a file this process already has open (a descriptor it keeps).
    static bool lockDescriptor(int fd);

    bool isLocked() const { return m_fd >= 0; }
    const QString &path() const { return m_path; }

    // Removes the file while the lock is still held, so that no other
    // process can lock the name in between, then lets go of it.
    void removeAndRelease();
    void release();

private:
    int m_fd = -1;
    QString m_path;
};

} // namespace platform
