/*
 * Creates hidden sibling files beside a path and renames one file over another, through raw POSIX
 * calls, so errno carries the reason to callers.
 */
#include "writers/FileBeside.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace writers {

int createBeside(const QString &path, unsigned mode, QString *created)
{
    const QFileInfo info(path);
    // E.g. /data/out.csv gives /data/.out.csv. followed by six characters drawn from the 62
    // letters and digits.
    const QString prefix = info.absoluteDir().filePath(QLatin1Char('.') + info.fileName() + QLatin1Char('.'));
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = prefix;
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)]);
        // O_EXCL turns a name already taken into EEXIST instead of opening someone else's file.
        const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                              mode_t(mode));
        if (fd >= 0) {
            *created = name;
            return fd;
        }
        // Only a clash is retried; any other error ends at once with errno kept.
        if (errno != EEXIST)
            return -1;
    }
    return -1;   // errno is still EEXIST
}

bool moveOver(const QString &from, const QString &to, QString *error)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

} // namespace writers
