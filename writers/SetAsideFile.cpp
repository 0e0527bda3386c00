#include "writers/SetAsideFile.h"

#include "platform/Error.h"
#include "platform/Paths.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

namespace writers {

namespace {

// rename(2): replaces what is at the target in one step, so a name reserved
// by an empty file can take the old file, and the old file can take the
// place of a partly written one.
bool replaceBy(const QString &from, const QString &to, QString *error)
{
    std::error_code code;
    std::filesystem::rename(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(), code);
    if (code && error)
        *error = QString::fromLocal8Bit(code.message());
    return !code;
}

} // namespace

SetAsideFile::SetAsideFile(const QString &path) : m_path(path)
{
    if (!platform::fileExists(path))
        return;
    const QFileInfo info(path);
    // Hidden beside the file, so the move stays within its file system.
    QTemporaryFile reserved(info.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(info.fileName())));
    reserved.setAutoRemove(false);
    if (!reserved.open())
        return;
    const QString aside = reserved.fileName();
    reserved.close();
    if (replaceBy(path, aside, nullptr))
        m_aside = aside;
    else
        QFile::remove(aside);
}

SetAsideFile::~SetAsideFile()
{
    if (isSetAside())
        putBack(nullptr);
}

bool SetAsideFile::putBack(QString *error)
{
    const bool back = replaceBy(m_aside, m_path, error);
    if (back)
        m_aside.clear();
    return back;
}

void SetAsideFile::finish(bool saved)
{
    if (!isSetAside())
        return;
    if (saved && platform::fileExists(m_path)) {
        QFile::remove(m_aside);
        m_aside.clear();
        return;
    }
    QString error;
    if (!putBack(&error)) {
        const QString aside = m_aside;
        m_aside.clear();   // what is there now stays as it is
        throw platform::Error(QStringLiteral("The file %1 could not be put back (%2); it was kept as %3.")
                                  .arg(m_path, error, aside));
    }
}

} // namespace writers
