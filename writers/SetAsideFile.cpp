#include "writers/SetAsideFile.h"

#include "platform/Error.h"
#include "platform/Paths.h"
#include "writers/FileBeside.h"

#include <QFile>

#include <unistd.h>

namespace writers {

SetAsideFile::SetAsideFile(const QString &path) : m_path(path)
{
    if (!platform::fileExists(path))
        return;
    // A name reserved beside the file, which the file then takes in one step.
    QString aside;
    const int fd = createBeside(path, 0600, &aside);
    if (fd < 0)
        return;
    ::close(fd);
    if (moveOver(path, aside, nullptr))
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
    const bool back = moveOver(m_aside, m_path, error);
    if (back)
        m_aside.clear();
    return back;
}

void SetAsideFile::finish(bool saved)
{
    if (!isSetAside())
        return;
    if (saved && platform::fileExists(m_path)) {
        // The new file is the old one's successor: same permissions, as a
        // text file written beside it gets.
        QFile::setPermissions(m_path, QFile::permissions(m_aside));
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
