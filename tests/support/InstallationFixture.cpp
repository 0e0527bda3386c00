/*
 * Builds a suite installation inside a temporary folder and points XDG_CONFIG_DIRS,
 * XDG_CONFIG_HOME and APPDATA at it for the fixture's lifetime. The constructor saves and
 * overrides those variables, and the destructor restores them. The write helpers each lay down one
 * piece of the installation, and makeComplete calls them together. Failures are recorded through
 * QtTest macros.
 */
#include "InstallationFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

InstallationFixture::InstallationFixture()
{
    // Records whether each variable was set, not just its value, so an unset variable can be told
    // from an empty one.
    for (const char *name : {"XDG_CONFIG_DIRS", "XDG_CONFIG_HOME", "APPDATA"})
        m_saved.append({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
    qputenv("XDG_CONFIG_DIRS", path(QStringLiteral("xdg")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", path(QStringLiteral("config-home")).toLocal8Bit());
    qputenv("APPDATA", appData().toLocal8Bit());
}

InstallationFixture::~InstallationFixture()
{
    for (const SavedVariable &saved : m_saved) {
        // A variable that was unset before is unset again rather than left set to an empty value.
        if (saved.set)
            qputenv(saved.name, saved.value);
        else
            qunsetenv(saved.name);
    }
}

QString InstallationFixture::path(const QString &relative) const
{
    return m_dir.path() + QLatin1Char('/') + relative;
}

void InstallationFixture::makeComplete()
{
    // The hive names commonAppData, and the system INI is written under that same folder, so both
    // agree.
    setCommonAppData(commonAppData());
    setSystemInfo(formDirectory(), dataDirectory());
    makeDirectory(formDirectory());
    makeDirectory(dataDirectory() + QStringLiteral("/ZELSYS"));
    makeDirectory(dataDirectory() + QStringLiteral("/ZELDATA"));
}

void InstallationFixture::writeMachineHive(const QByteArray &text)
{
    writeFile(machineHivePath(), text);
}

void InstallationFixture::setCommonAppData(const QString &folder)
{
    writeMachineHive("Windows Registry Editor Version 5.00\r\n\r\n"
                     "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders]\r\n"
                     "\"Common AppData\"=\"" + folder.toUtf8() + "\"\r\n");
}

void InstallationFixture::writeSystemIni(const QByteArray &text)
{
    writeFile(systemIniPath(), text);
}

void InstallationFixture::setSystemInfo(const QString &formDirectory, const QString &dataDirectory)
{
    writeSystemIni("[SYSTEMINFO]\r\nFormDirectory=" + formDirectory.toUtf8()
                   + "\r\nDataDirectory=" + dataDirectory.toUtf8() + "\r\n");
}

void InstallationFixture::writeUserIni(const QByteArray &text)
{
    writeFile(appData() + QStringLiteral("/Zelvane/apppath.ini"), text);
}

void InstallationFixture::makeDirectory(const QString &path)
{
    // QVERIFY2 fails the test but returns only from this helper, so the caller carries on.
    QVERIFY2(QDir().mkpath(path), qPrintable(path));
}

void InstallationFixture::setAppData(const std::optional<QByteArray> &value)
{
    if (value)
        qputenv("APPDATA", *value);
    else
        qunsetenv("APPDATA");
}

void InstallationFixture::writeFile(const QString &path, const QByteArray &text)
{
    // A folder that cannot be made shows up as the open below failing.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(text), text.size());
}
