#pragma once

// The demo installation of one day and gift count, written once a program
// into a folder of its own and copied for each fixture that asks for it:
// writing takes far longer than copying, and it comes out the same each time
// (the data depend only on the seed, the size and the day). The copy names
// its own folder wherever the installation names where it is.

#include "DemoSuite.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <utility>

class PristineSuite {
public:
    // The one installation of this day and gift count (-1: the tiny size's).
    static const PristineSuite &of(const QDate &today, int gifts)
    {
        static std::map<std::pair<qint64, int>, std::unique_ptr<PristineSuite>> written;
        std::unique_ptr<PristineSuite> &found = written[{today.toJulianDay(), gifts}];
        if (!found)
            found.reset(new PristineSuite(today, gifts));
        return *found;
    }

    // A copy in root, which must be missing or empty, as write() would have
    // made it there. Raises platform::Error on failure.
    DemoSuite::Installation copyTo(const QString &dir) const
    {
        const QString root = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
        const QString from = m_install.root;
        const QByteArray fromName = QFile::encodeName(from);
        const QByteArray rootName = QFile::encodeName(root);
        if (!QDir().mkpath(root))
            throw platform::Error(QStringLiteral("Cannot make %1").arg(root));
        QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString source = it.next();
            const QFileInfo info = it.fileInfo();
            const QString target = root + source.mid(from.size());
            if (info.isDir()) {
                if (!QDir().mkpath(target))
                    throw platform::Error(QStringLiteral("Cannot make %1").arg(target));
                continue;
            }
            QFile in(source);
            if (!in.open(QIODevice::ReadOnly))
                throw platform::Error(QStringLiteral("Cannot read %1").arg(source));
            QByteArray bytes = in.readAll();
            if (bytes.contains(fromName)) {
                // Settings name the folder; a table never does.
                if (bytes.startsWith(QByteArrayLiteral("SQLite format 3")))
                    throw platform::Error(QStringLiteral("%1 names its folder").arg(source));
                bytes.replace(fromName, rootName);
            }
            QFile out(target);
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush()
                || !out.setPermissions(info.permissions()))
                throw platform::Error(QStringLiteral("Cannot write %1").arg(target));
        }
        DemoSuite::Installation copy = m_install;
        const auto moved = [&](QString &path) {
            if (path == from || path.startsWith(from + QLatin1Char('/')))
                path = root + path.mid(from.size());
        };
        for (QString *path : {&copy.root, &copy.xdgConfigDirs, &copy.xdgConfigHome, &copy.appData, &copy.machineHive,
                              &copy.userHive, &copy.commonAppData, &copy.systemIni, &copy.appPathIni,
                              &copy.formDirectoryValue, &copy.dataDirectoryValue, &copy.formDirectory,
                              &copy.privateDirectory, &copy.systemDataDirectory, &copy.peopleDataDirectory,
                              &copy.documentsDirectory, &copy.desktopDirectory})
            moved(*path);
        return copy;
    }

private:
    PristineSuite(const QDate &today, int gifts)
    {
        if (!m_dir.isValid())
            throw platform::Error(QStringLiteral("No temporary folder for the demo installation"));
        DemoSuite::Options options;
        options.size = DemoSuite::Size::Tiny;
        options.today = today;
        options.gifts = gifts;
        m_install = DemoSuite::write(m_dir.filePath(QStringLiteral("suite")), options);
    }

    QTemporaryDir m_dir;
    DemoSuite::Installation m_install;
};
