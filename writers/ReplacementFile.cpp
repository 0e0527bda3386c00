#include "writers/ReplacementFile.h"

#include "platform/Error.h"
#include "writers/FileBeside.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace writers {

namespace {

QString displayName(const QString &fileName)
{
    return QDir::toNativeSeparators(fileName);
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void failCreate(const QString &path, const QString &reason)
{
    throw platform::Error(QStringLiteral("Cannot create the file %1: %2").arg(displayName(path), reason));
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
        failCreate(path, systemReason(EISDIR));

    if (!exists || S_ISREG(old.st_mode)) {
        // Private until it has the old file's permissions.
        const int fd = createBeside(m_target, exists ? 0600 : 0666, &m_staged);
        if (fd >= 0) {
            if (exists) {
                // Taking the old owner needs root; without it the file stays ours.
                [[maybe_unused]] const int owned = ::fchown(fd, old.st_uid, old.st_gid);
                ::fchmod(fd, old.st_mode & 07777);
            }
            if (!m_file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
                ::close(fd);
                QFile::remove(m_staged);
                failCreate(path, m_file.errorString());
            }
            return;
        }
        const int error = errno;
        m_staged.clear();
        if (!exists || (error != EACCES && error != EPERM))
            failCreate(path, systemReason(error));
    }

    // Unbuffered: the caller's stream does the buffering.
    m_file.setFileName(m_target);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        failCreate(path, m_file.errorString());
}

ReplacementFile::~ReplacementFile()
{
    m_file.close();
    if (!m_committed && !m_staged.isEmpty())
        ::unlink(QFile::encodeName(m_staged).constData());
}

void ReplacementFile::failWrite(const QString &reason)
{
    throw platform::Error(QStringLiteral("Cannot write to the file %1: %2").arg(displayName(m_path), reason));
}

void ReplacementFile::commit()
{
    if (inPlace()) {
        m_file.close();
        if (m_file.error() != QFileDevice::NoError)
            failWrite(m_file.errorString());
        m_committed = true;
        return;
    }
    // Some file systems tell of a full disk only when the bytes go to it.
    if (::fsync(m_file.handle()) != 0)
        failWrite(systemReason(errno));
    m_file.close();
    if (m_file.error() != QFileDevice::NoError)
        failWrite(m_file.errorString());
    QString reason;
    if (!moveOver(m_staged, m_target, &reason))
        failWrite(reason);
    m_committed = true;
}

} // namespace writers
