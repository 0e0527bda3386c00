#pragma once

// Folder permissions mean nothing to root, and the tests often run as root.
// A test function that needs them runs itself again, with the same data row,
// as an unprivileged user:
//
//     if (unprivileged::runAgainIfRoot())
//         return;   // the other user ran it, and its outcome was checked
//
// The program is copied to a folder that user can read, since the build
// folder may be one it cannot enter.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace unprivileged {

// The user and group "nobody".
inline constexpr int kUser = 65534;

inline bool runAgainIfRoot()
{
    if (::geteuid() != 0)
        return false;
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty()) {
        QTest::qSkip("setpriv is needed to run this as another user", __FILE__, __LINE__);
        return true;
    }
    QTemporaryDir folder;
    const QString program = folder.filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    if (!folder.isValid() || !QFile::copy(QCoreApplication::applicationFilePath(), program)) {
        QTest::qFail("cannot copy the test program for another user", __FILE__, __LINE__);
        return true;
    }
    const auto everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                          | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                          | QFileDevice::ExeOther;
    QFile::setPermissions(folder.path(), everyone);
    QFile::setPermissions(program, everyone);

    QString test = QString::fromLatin1(QTest::currentTestFunction());
    if (const char *tag = QTest::currentDataTag(); tag && *tag)
        test += u':' + QString::fromUtf8(tag);
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setWorkingDirectory(QDir::tempPath());
    child.start(setpriv, {QStringLiteral("--reuid=%1").arg(kUser), QStringLiteral("--regid=%1").arg(kUser),
                          QStringLiteral("--clear-groups"), QStringLiteral("--"), program, test});
    if (!child.waitForFinished(300000)) {
        child.kill();
        child.waitForFinished();
        QTest::qFail("the test as another user did not end", __FILE__, __LINE__);
        return true;
    }
    const QByteArray output = child.readAll();
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        QTest::qFail(qPrintable(QStringLiteral("as another user:\n") + QString::fromLocal8Bit(output)), __FILE__,
                     __LINE__);
        return true;
    }
    // A row skipped there is skipped here too: say so.
    if (output.contains("SKIP   :"))
        QTest::qSkip(qPrintable(QString::fromLocal8Bit(output.mid(output.indexOf("SKIP   :")).split('\n').first())),
                     __FILE__, __LINE__);
    return true;
}

} // namespace unprivileged
