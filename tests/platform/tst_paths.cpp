/*
 * Tests the path helpers: adding and dropping one trailing '/', joining two parts, turning Windows
 * paths into POSIX ones, checking whether a file or directory exists, and creating a chain of
 * directories. Tests that touch the disk build what they need inside their own temporary
 * directory.
 */
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace platform;

class TestPaths : public QObject {
    Q_OBJECT
private slots:
    void delimiters_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("included");
        QTest::addColumn<QString>("excluded");
        QTest::addRow("empty") << "" << "/" << "";
        // An empty path gains a lone '/', yet the root keeps its only '/' when a delimiter is
        // dropped.
        QTest::addRow("root") << "/" << "/" << "/";
        QTest::addRow("plain") << "/srv/data" << "/srv/data/" << "/srv/data";
        QTest::addRow("trailing") << "/srv/data/" << "/srv/data/" << "/srv/data";
        // Only one delimiter is removed, so /srv// becomes /srv/.
        QTest::addRow("only one is dropped") << "/srv//" << "/srv//" << "/srv/";
        QTest::addRow("relative") << "Zelvane" << "Zelvane/" << "Zelvane";
    }

    void delimiters()
    {
        QFETCH(QString, path);
        QFETCH(QString, included);
        QFETCH(QString, excluded);
        QCOMPARE(includeTrailingDelimiter(path), included);
        QCOMPARE(excludeTrailingDelimiter(path), excluded);
    }

    void joinPath_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("expected");
        QTest::addRow("plain") << "/srv" << "Zelvane" << "/srv/Zelvane";
        QTest::addRow("a ends in delimiter") << "/srv/" << "Zelvane" << "/srv/Zelvane";
        // Leading delimiters of b are dropped, so exactly one '/' separates the parts.
        QTest::addRow("b starts with delimiters") << "/srv/" << "//Zelvane/x.ini" << "/srv/Zelvane/x.ini";
        // When one part is empty, the other comes back alone with no '/' added.
        QTest::addRow("empty a") << "" << "apppath.ini" << "apppath.ini";
        QTest::addRow("empty b") << "/srv" << "" << "/srv";
        QTest::addRow("root") << "/" << "etc" << "/etc";
    }

    void joinPath()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(QString, expected);
        QCOMPARE(platform::joinPath(a, b), expected);
    }

    void fromWindowsPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // The drive letter and colon are removed and backslashes become '/', so c:\dedidu\zeldata
        // becomes /dedidu/zeldata. A bare drive maps to the root, and a drive-relative path
        // becomes absolute.
        QTest::addRow("drive root") << "C:\\" << "/";
        QTest::addRow("default data directory") << "c:\\dedidu\\zeldata" << "/dedidu/zeldata";
        QTest::addRow("bare drive") << "D:" << "/";
        QTest::addRow("drive-relative") << "D:Suite" << "/Suite";
        QTest::addRow("no drive") << "Zelvane\\ZEL_SYS.INI" << "Zelvane/ZEL_SYS.INI";
        QTest::addRow("already native") << "/srv/data" << "/srv/data";
        QTest::addRow("empty") << "" << "";
    }

    void fromWindowsPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(platform::fromWindowsPath(path), expected);
    }

    void existenceTests()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath("a.txt");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(directoryExists(dir.path()));
        // A trailing delimiter does not change the answer, and the empty path is neither a file
        // nor a directory.
        QVERIFY(directoryExists(includeTrailingDelimiter(dir.path())));
        QVERIFY(!directoryExists(file));
        QVERIFY(!directoryExists(dir.filePath("none")));
        QVERIFY(!directoryExists(""));
        QVERIFY(fileExists(file));
        QVERIFY(!fileExists(dir.path()));
        QVERIFY(!fileExists(dir.filePath("none")));
        QVERIFY(!fileExists(""));
    }

    void forceDirectories()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString deep = dir.filePath("a/b/c/");
        // Every missing level is created, and a second call on a path that already exists still
        // returns true.
        QVERIFY(platform::forceDirectories(deep));
        QVERIFY(directoryExists(dir.filePath("a/b/c")));
        QVERIFY(platform::forceDirectories(deep));   // already there

        QVERIFY(!platform::forceDirectories(""));

        // A file in the way of a parent.
        QFile blocker(dir.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // A file where a directory is needed makes the call fail, whether it stands as a parent or
        // as the final component.
        QVERIFY(!platform::forceDirectories(dir.filePath("file/sub")));
        QVERIFY(!platform::forceDirectories(dir.filePath("file")));

        // Root ignores permission bits, so the read-only directory check runs only for other
        // users.
        if (geteuid() != 0) {
            QVERIFY(QDir().mkpath(dir.filePath("locked")));
            QFile::setPermissions(dir.filePath("locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            QVERIFY(!platform::forceDirectories(dir.filePath("locked/x/y")));
            // Write permission is restored so the temporary directory can be removed afterward.
            QFile::setPermissions(dir.filePath("locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                              QFileDevice::ExeOwner);
        }
    }
};

QTEST_GUILESS_MAIN(TestPaths)
#include "tst_paths.moc"
