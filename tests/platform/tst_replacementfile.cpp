// The new contents of a file put in place in one step: what stands at the
// path is the old file or the whole new one, whatever happens on the way (a
// failure, a full disk, a folder that takes no new files, a kill), and
// nothing else is left beside it.

#include "FileSizeLimit.h"
#include "Unprivileged.h"

#include "platform/Error.h"
#include "platform/ReplacementFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <sys/stat.h>

using platform::ReplacementFile;

namespace {

const QByteArray kOld = QByteArray("old line\r\n").repeated(2000);   // 20,000 bytes
const QByteArray kNew = QByteArray("new line, a longer one\r\n").repeated(2000);   // 48,000 bytes

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList entriesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Child mode: replaces the file in many small writes, slowly enough to be
// killed part way, then says it is done.
int replaceSlowly(const char *path)
{
    ReplacementFile file(QFile::decodeName(path));
    for (int i = 0; i < 200; ++i) {
        file.write(kNew.mid(qsizetype(i) * kNew.size() / 200, kNew.size() / 200));
        QThread::usleep(500);
    }
    file.commit();
    return 0;
}

// Replaces path through --replace-slowly in a process of its own, to the
// end: its exit code, or -1 when it did not finish.
int replaceInChild(const QString &path)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--replace-slowly"), path});
    return child.waitForFinished(30000) && child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

} // namespace

class TestReplacementFile : public QObject {
    Q_OBJECT

    // A temporary folder of this program's own: the tests that run beside it
    // write into the system's, and what is checked here is that nothing of
    // ours is left in it.
    QTemporaryDir m_temp;

private slots:
    void initTestCase()
    {
        QVERIFY(m_temp.isValid());
        // Open to everyone, as the system's is, for the rows that run again
        // as another user.
        QCOMPARE(::chmod(QFile::encodeName(m_temp.path()).constData(), 01777), 0);
        qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
    }

    void endings_data()
    {
        QTest::addColumn<bool>("readOnlyFolder");
        QTest::addColumn<bool>("oldFile");
        QTest::addColumn<QString>("ending");   // committed, abandoned, full while written, full when put in place
        QTest::addColumn<bool>("replaced");
        for (const bool readOnly : {false, true}) {
            const char *folder = readOnly ? "read-only folder" : "folder";
            QTest::addRow("%s, old file, committed", folder) << readOnly << true << "committed" << true;
            QTest::addRow("%s, old file, abandoned", folder) << readOnly << true << "abandoned" << false;
            QTest::addRow("%s, old file, full while written", folder) << readOnly << true << "full early" << false;
            QTest::addRow("%s, old file, full when put in place", folder)
                << readOnly << true << "full late" << false;
        }
        QTest::addRow("folder, new name, committed") << false << false << "committed" << true;
        QTest::addRow("folder, new name, abandoned") << false << false << "abandoned" << false;
    }
    void endings()
    {
        QFETCH(bool, readOnlyFolder);
        QFETCH(bool, oldFile);
        QFETCH(QString, ending);
        QFETCH(bool, replaced);
        if (readOnlyFolder && unprivileged::runAgainIfRoot())
            return;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("gifts.csv"));
        if (oldFile) {
            QVERIFY(writeFile(path, kOld));
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
        }
        struct stat before {};
        ::stat(QFile::encodeName(path).constData(), &before);
        if (readOnlyFolder)
            QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const auto writable = qScopeGuard([&] {
            QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        });
        const QStringList tempBefore = entriesIn(QDir::tempPath());

        QString failure;
        try {
            // A full disk early fails a write into the new file; late, the
            // new contents are whole but have no room where they must go.
            std::optional<FileSizeLimit> limit;
            if (ending == u"full early")
                limit.emplace(kNew.size() / 2);
            ReplacementFile file(path);
            file.write(kNew);
            if (ending == u"full late")
                limit.emplace(kOld.size() + 100);
            if (ending != u"abandoned")
                file.commit();
        } catch (const platform::FileError &e) {
            failure = e.message();
        }

        const bool fails = ending.startsWith(u"full");
        if (fails && !readOnlyFolder && ending == u"full late") {
            // Beside the file, the new contents were already whole: renaming
            // needs no room, so only a folder that takes no files can fail late.
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            QCOMPARE(readAll(path), kNew);
            return;
        }
        QCOMPARE(failure.isEmpty(), !fails);
        if (fails) {
            QVERIFY2(failure.startsWith(QStringLiteral("Cannot write to the file ") + path), qPrintable(failure));
            QVERIFY2(failure.contains(u"File too large"), qPrintable(failure));
        }
        QCOMPARE(readAll(path), replaced ? kNew : (oldFile ? kOld : QByteArray("<missing>")));
        QCOMPARE(entriesIn(dir.path()), oldFile || replaced ? QStringList{QStringLiteral("gifts.csv")} : QStringList{});
        if (oldFile) {
            struct stat after {};
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
            QCOMPARE(after.st_mode & 07777, before.st_mode & 07777);
        }
        // Nothing of ours left in the temporary folder either.
        QStringList tempAfter = entriesIn(QDir::tempPath());
        for (const QString &name : tempBefore)
            tempAfter.removeOne(name);
        QCOMPARE(tempAfter.filter(QStringLiteral("tallyport")), QStringList{});
    }

    // Killed at any moment: the old file or the whole new one, and nothing beside it.
    void killedAtAnyMoment()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("gifts.csv"));
        QElapsedTimer whole;
        whole.start();
        QCOMPARE(replaceInChild(path), 0);
        const int duration = int(whole.elapsed());
        QCOMPARE(readAll(path), kNew);
        int sawOld = 0, sawNew = 0, sawStaged = 0;
        for (int round = 0; round < 12; ++round) {
            QVERIFY(writeFile(path, kOld));
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--replace-slowly"), path});
            QVERIFY(child.waitForStarted());
            QThread::msleep(QRandomGenerator::global()->bounded(duration + 20));
            ::kill(pid_t(child.processId()), SIGKILL);
            QVERIFY(child.waitForFinished());
            const QByteArray now = readAll(path);
            QVERIFY2(now == kOld || now == kNew, qPrintable(QStringLiteral("round %1: %2 bytes").arg(round).arg(now.size())));
            (now == kOld ? sawOld : sawNew) += 1;
            // Killed between naming the whole new file and putting it in
            // place (a busy disk can hold the rename up): it stays beside
            // the old file under a hidden name of ours, and the next file
            // written into the folder removes it.
            const QStringList entries = entriesIn(dir.path());
            if (now == kOld && entries.size() == 2 && entries.first().startsWith(QLatin1String(ReplacementFile::kStagedPrefix))) {
                QCOMPARE(readAll(dir.filePath(entries.first())), kNew);
                ++sawStaged;
                QCOMPARE(replaceInChild(path), 0);
                QCOMPARE(readAll(path), kNew);
            }
            QCOMPARE(entriesIn(dir.path()), QStringList{QStringLiteral("gifts.csv")});
        }
        qInfo("killed %d times before the new file was in place (%d of them once it was named), %d times after",
              sawOld, sawStaged, sawNew);
    }

    // A hidden new file left by a writer that died is removed by the next
    // file written into the folder; one a running writer holds stays.
    void abandonedFilesRemoved()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString dead = dir.filePath(QStringLiteral(".tallyport-Ab12Cd"));
        const QString held = dir.filePath(QStringLiteral(".tallyport-Ef34Gh"));
        const QString other = dir.filePath(QStringLiteral(".gifts.xls.Ij56Kl"));   // not ours
        QVERIFY(writeFile(dead, "half a file"));
        QVERIFY(writeFile(held, "being written"));
        QVERIFY(writeFile(other, "someone else's"));
        QProcess holder;
        holder.start(QStringLiteral("flock"), {held, QStringLiteral("sleep"), QStringLiteral("30")});
        QVERIFY(holder.waitForStarted());
        const auto stop = qScopeGuard([&] {
            holder.kill();
            holder.waitForFinished();
        });
        QTRY_VERIFY(QProcess::execute(QStringLiteral("flock"), {QStringLiteral("-n"), held, QStringLiteral("true")}) != 0);

        ReplacementFile file(dir.filePath(QStringLiteral("gifts.csv")));
        file.write("new");
        file.commit();
        QCOMPARE(entriesIn(dir.path()), (QStringList{QStringLiteral(".gifts.xls.Ij56Kl"), QStringLiteral(".tallyport-Ef34Gh"),
                                                     QStringLiteral("gifts.csv")}));
    }

    // Nothing to write to: an error naming the path, and nothing made.
    void cannotCreate_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::addRow("a folder in the way") << "folder" << "Is a directory";
        QTest::addRow("missing folder") << "missing/gifts.csv" << "No such file or directory";
    }
    void cannotCreate()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        const QString path = dir.filePath(name);
        try {
            ReplacementFile file(path);
            QFAIL("no error");
        } catch (const platform::FileError &e) {
            QCOMPARE(e.message(), QStringLiteral("Cannot create the file %1: %2").arg(path, reason));
            QCOMPARE(e.reason(), reason);
        }
        QCOMPARE(entriesIn(dir.path()), QStringList{QStringLiteral("folder")});
    }

    // A folder and file that take nothing: refused before a byte is written.
    void readOnlyFolderAndFile()
    {
        if (unprivileged::runAgainIfRoot())
            return;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("gifts.csv"));
        QVERIFY(writeFile(path, kOld));
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const auto writable = qScopeGuard([&] {
            QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        });
        QVERIFY_THROWS_EXCEPTION(platform::FileError, ReplacementFile{path});
        QCOMPARE(readAll(path), kOld);
    }
};

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--replace-slowly") == 0)
        return replaceSlowly(argv[2]);
    QCoreApplication app(argc, argv);
    TestReplacementFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_replacementfile.moc"
