/*
 * Holds an exclusive flock on a file through an open descriptor. tryLock retries when the file it
 * locked is no longer the one the path names.
 */
#include "platform/FileLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

FileLock::~FileLock()
{
    release();
}

FileLock::FileLock(FileLock &&other) noexcept : m_fd(other.m_fd), m_path(std::move(other.m_path))
{
    other.m_fd = -1;
}

FileLock &FileLock::operator=(FileLock &&other) noexcept
{
    if (this != &other) {
        release();
        m_fd = other.m_fd;
        m_path = std::move(other.m_path);
        other.m_fd = -1;
    }
    return *this;
}

bool FileLock::lockDescriptor(int fd)
{
    int rc;
    // A signal arriving during flock gives EINTR, which is not a refusal, so the call is repeated.
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

FileLock::Outcome FileLock::tryLock(const QString &path, bool create)
{
    release();
    const QByteArray name = QFile::encodeName(path);
    // A file removed by its last holder between our open and our lock is
    // not the file at the path any more: try the path again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // A failed open ends at once; errno is left as open set it.
        const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0644);
        if (fd < 0)
            return Outcome::Failed;
        if (!lockDescriptor(fd)) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                return Outcome::HeldByAnother;
            errno = error;
            return Outcome::Failed;
        }
        // Two files are the same only if device and inode match. If another holder unlinked the
        // file between our open and flock, stat either fails or finds a new file, so the lock is
        // dropped and the path tried again.
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && ::stat(name.constData(), &named) == 0 && held.st_dev == named.st_dev
            && held.st_ino == named.st_ino) {
            m_fd = fd;
            m_path = path;
            return Outcome::Locked;
        }
        ::close(fd);
        // Without create there is nothing to reopen once the path no longer names the locked file,
        // so this counts as a missing file.
        if (!create) {
            errno = ENOENT;
            return Outcome::Failed;
        }
    }
    // Reached only after 100 rounds each lost the file to a removal.
    errno = EAGAIN;
    return Outcome::Failed;
}

void FileLock::removeAndRelease()
{
    if (m_fd >= 0)
        ::unlink(QFile::encodeName(m_path).constData());
    release();
}

void FileLock::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

} // namespace platform
