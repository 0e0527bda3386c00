#include "platform/ReplacementFile.h"

#include "platform/Error.h"
#include "platform/FileLock.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray randomName(const char *prefix)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray name(prefix);
    for (int i = 0; i < 6; ++i)
        name += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)];
    return name;
}

// A new file of a unique name in the folder; -1 with errno when none can be made.
int createUnique(int folder, const char *prefix, unsigned mode, QByteArray *name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = randomName(prefix);
        const int fd = ::openat(folder, name->constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode_t(mode));
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;   // errno is still EEXIST
}

// Whole writes at an offset; false with errno on failure.
bool writeAll(int fd, const char *data, size_t size, off_t at)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        size -= size_t(n);
        at += n;
    }
    return true;
}

// Copies the first size bytes of one file over the start of another.
bool copyContents(int from, int to, off_t size)
{
    static constexpr size_t kChunk = size_t(1) << 20;
    const auto buffer = std::make_unique<char[]>(kChunk);
    for (off_t at = 0; at < size;) {
        const ssize_t n = ::pread(from, buffer.get(), size_t(std::min<off_t>(off_t(kChunk), size - at)), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        if (!writeAll(to, buffer.get(), size_t(n), at))
            return false;
        at += n;
    }
    return true;
}

bool unnamedFilesLinkable()
{
    return ::access("/proc/self/fd", X_OK) == 0;
}

// A staged file left by a process that died holds no lock any more.
void removeAbandonedStaged(const QString &folder)
{
    const QStringList names = QDir(folder).entryList({QString::fromLatin1(ReplacementFile::kStagedPrefix) + u'*'},
                                                     QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        FileLock lock;
        if (lock.tryLock(QDir(folder).filePath(name), false) == FileLock::Outcome::Locked)
            lock.removeAndRelease();
    }
}

} // namespace

ReplacementFile::ReplacementFile(const QString &path) : m_path(path)
{
    // The file a link names is the one to replace, not the link.
    const QFileInfo link(path);
    m_target = link.isSymLink() && link.exists() ? link.canonicalFilePath() : path;

    struct stat old {};
    const bool exists = ::stat(QFile::encodeName(m_target).constData(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode))
        failCreate(EISDIR);
    if (exists && !S_ISREG(old.st_mode)) {
        // A device or a pipe has no folder entry to replace.
        m_mode = Mode::Direct;
        m_file.setFileName(m_target);
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            throw FileError(QStringLiteral("Cannot create the file %1: %2")
                                .arg(QDir::toNativeSeparators(m_path), m_file.errorString()),
                            m_file.errorString());
        return;
    }

    const QString folder = QFileInfo(m_target).absolutePath();
    m_folder = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folder < 0)
        failCreate(errno);
    removeAbandonedStaged(folder);

    // Private until it has the old file's permissions.
    if (stageIn(folder, exists ? 0600 : 0666, true)) {
        if (exists) {
            // Taking the old owner needs root; without it the file stays ours.
            [[maybe_unused]] const int owned = ::fchown(m_file.handle(), old.st_uid, old.st_gid);
            ::fchmod(m_file.handle(), old.st_mode & 07777);
        }
        return;
    }
    const int error = errno;
    if (!exists || (error != EACCES && error != EPERM && error != EROFS))
        failCreate(error);

    // Nothing can be made beside the file, but the file itself may be written.
    m_mode = Mode::Elsewhere;
    m_targetFd = ::open(QFile::encodeName(m_target).constData(), O_WRONLY | O_CLOEXEC);
    if (m_targetFd < 0)
        failCreate(errno);
    if (!stageIn(QDir::tempPath(), 0600, false))
        failCreate(errno);
}

ReplacementFile::~ReplacementFile()
{
    m_file.close();
    if (!m_committed && !m_stagedName.isEmpty())
        ::unlinkat(m_folder, QFile::encodeName(m_stagedName).constData(), 0);
    if (m_folder >= 0)
        ::close(m_folder);
    if (m_targetFd >= 0)
        ::close(m_targetFd);
}

bool ReplacementFile::stageIn(const QString &folder, unsigned mode, bool keepName)
{
    const QByteArray encoded = QFile::encodeName(folder);
    int fd = -1;
    if (!keepName || unnamedFilesLinkable()) {
        fd = ::open(encoded.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode_t(mode));
        // Only a file system without unnamed files is worth a second try.
        if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return false;
    }
    if (fd < 0) {
        const int dir = keepName ? m_folder : ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0)
            return false;
        QByteArray name;
        fd = createUnique(dir, kStagedPrefix, mode, &name);
        const int error = errno;
        if (fd >= 0) {
            if (keepName)
                m_stagedName = QFile::decodeName(name);
            else
                ::unlinkat(dir, name.constData(), 0);   // open, it needs no name
        }
        if (!keepName)
            ::close(dir);
        if (fd < 0) {
            errno = error;
            return false;
        }
    }
    // Held while the file is ours: a name with no lock on it is abandoned.
    FileLock::lockDescriptor(fd);
    if (!m_file.open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        errno = EIO;
        return false;
    }
    return true;
}

void ReplacementFile::failCreate(int error)
{
    const QString reason = systemReason(error);
    const QString message = QStringLiteral("Cannot create the file %1: %2").arg(QDir::toNativeSeparators(m_path), reason);
    // The destructor does not run for a constructor that throws.
    m_file.close();
    if (!m_stagedName.isEmpty())
        ::unlinkat(m_folder, QFile::encodeName(m_stagedName).constData(), 0);
    m_stagedName.clear();
    if (m_folder >= 0)
        ::close(m_folder);
    if (m_targetFd >= 0)
        ::close(m_targetFd);
    m_folder = m_targetFd = -1;
    throw FileError(message, reason);
}

void ReplacementFile::failWrite(const QString &reason)
{
    throw FileError(QStringLiteral("Cannot write to the file %1: %2").arg(QDir::toNativeSeparators(m_path), reason),
                    reason);
}

void ReplacementFile::write(const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(m_file.handle(), data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            failWrite(systemReason(n < 0 ? errno : EIO));
        data += n;
        left -= n;
    }
}

void ReplacementFile::commit()
{
    switch (m_mode) {
    case Mode::Direct:
        m_file.close();
        if (m_file.error() != QFileDevice::NoError)
            failWrite(m_file.errorString());
        break;
    case Mode::Beside:
        commitBeside();
        break;
    case Mode::Elsewhere:
        commitElsewhere();
        break;
    }
    m_committed = true;
}

void ReplacementFile::commitBeside()
{
    const int fd = m_file.handle();
    // Its bytes on the disk before its name goes to the path; some file
    // systems tell of a full disk only now.
    if (::fsync(fd) != 0)
        failWrite(systemReason(errno));
    if (m_stagedName.isEmpty()) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        QByteArray name;
        int rc = -1;
        for (int attempt = 0; attempt < 100 && rc != 0; ++attempt) {
            name = randomName(kStagedPrefix);
            rc = ::linkat(AT_FDCWD, self.constData(), m_folder, name.constData(), AT_SYMLINK_FOLLOW);
            if (rc != 0 && errno != EEXIST)
                break;
        }
        if (rc != 0)
            failWrite(systemReason(errno));
        m_stagedName = QFile::decodeName(name);
    }
    const QByteArray target = QFile::encodeName(QFileInfo(m_target).fileName());
    if (::renameat(m_folder, QFile::encodeName(m_stagedName).constData(), m_folder, target.constData()) != 0)
        failWrite(systemReason(errno));   // the destructor removes the staged name
    m_stagedName.clear();
    // The rename itself on the disk.
    ::fsync(m_folder);
    m_file.close();
}

void ReplacementFile::commitElsewhere()
{
    const int staged = m_file.handle();
    struct stat now {}, old {};
    if (::fstat(staged, &now) != 0 || ::fstat(m_targetFd, &old) != 0)
        failWrite(systemReason(errno));
    // Room for the new contents first: without it nothing of the old file changes.
    if (now.st_size > old.st_size && ::fallocate(m_targetFd, FALLOC_FL_KEEP_SIZE, 0, now.st_size) != 0
        && errno != EOPNOTSUPP && errno != ENOSYS)
        failWrite(systemReason(errno));

    // The old contents, kept where they survive until the new ones are in place.
    const int tmp = ::open(QFile::encodeName(QDir::tempPath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tmp < 0)
        failWrite(systemReason(errno));
    QByteArray backupName;
    const int backup = createUnique(tmp, "tallyport-backup-", 0600, &backupName);
    const int backupError = errno;
    const QString backupPath = QDir(QDir::tempPath()).filePath(QFile::decodeName(backupName));
    auto dropBackup = [&] {
        if (backup >= 0) {
            ::close(backup);
            ::unlinkat(tmp, backupName.constData(), 0);
        }
        ::close(tmp);
    };
    const int readable = ::open(QFile::encodeName(m_target).constData(), O_RDONLY | O_CLOEXEC);
    if (backup < 0 || readable < 0 || !copyContents(readable, backup, old.st_size) || ::fsync(backup) != 0) {
        const int error = backup < 0 ? backupError : errno;
        if (readable >= 0)
            ::close(readable);
        dropBackup();
        failWrite(systemReason(error));
    }
    ::close(readable);

    if (copyContents(staged, m_targetFd, now.st_size) && ::ftruncate(m_targetFd, now.st_size) == 0
        && ::fsync(m_targetFd) == 0) {
        dropBackup();
        m_file.close();
        return;
    }
    const int error = errno;
    if (copyContents(backup, m_targetFd, old.st_size) && ::ftruncate(m_targetFd, old.st_size) == 0
        && ::fsync(m_targetFd) == 0) {
        dropBackup();
        failWrite(systemReason(error));
    }
    ::close(backup);
    ::close(tmp);
    failWrite(QStringLiteral("%1; its old contents are kept in %2").arg(systemReason(error), QDir::toNativeSeparators(backupPath)));
}

} // namespace platform
