/*
 * Tests IniFile, which reads the whole file when constructed and then answers lookups of one value
 * or of a whole section. Each case writes its bytes to ZEL_SYS.INI inside a temporary directory
 * owned by the test object, so each write replaces the same file. The rows cover the parsing
 * rules: case-insensitive and trimmed names, the first match winning, comments, quotes, line
 * endings and text encodings. status() tells a missing file apart from one that cannot be read.
 */
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using platform::IniFile;

class TestIniFile : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString write(const QByteArray &bytes)
    {
        const QString path = m_dir.filePath("ZEL_SYS.INI");
        QFile f(path);
        // Truncating makes each call replace the previous contents. A failed write aborts the
        // whole run rather than letting later checks read stale content.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write the test file");
        f.write(bytes);
        return path;
    }

private slots:
    void readString_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");   // the default is "DEF"

        // DataDirectory has blanks around the '=' and after the value. readString trims the blanks
        // but keeps the trailing backslash.
        const QByteArray sys = "[SYSTEMINFO]\r\nFormDirectory=D:\\Suite\\Forms\r\nDataDirectory = D:\\Suite\\Data\\ \r\n";
        QTest::addRow("plain, CR LF") << sys << "SYSTEMINFO" << "FormDirectory" << "D:\\Suite\\Forms";
        QTest::addRow("names ignore case") << sys << "systeminfo" << "FORMDIRECTORY" << "D:\\Suite\\Forms";
        QTest::addRow("blanks trimmed") << sys << " SystemInfo " << " DataDirectory " << "D:\\Suite\\Data\\";
        QTest::addRow("missing key") << sys << "SYSTEMINFO" << "Other" << "DEF";
        QTest::addRow("missing section") << sys << "Other" << "FormDirectory" << "DEF";
        QTest::addRow("LF only, blanks around the section name")
            << QByteArray("[ ActivePeopleDataSet ]\nZEL_DATA=ZELDATA2\n") << "ActivePeopleDataSet" << "ZEL_DATA"
            << "ZELDATA2";
        QTest::addRow("value keeps later =") << QByteArray("[s]\nk=a=b==c\n") << "s" << "k" << "a=b==c";
        QTest::addRow("no percent decoding, no list splitting")
            << QByteArray("[s]\nk=50%20off, a, b\n") << "s" << "k" << "50%20off, a, b";
        // Key lookup ignores case, so K repeats k and the earlier line's value is returned.
        QTest::addRow("first key wins") << QByteArray("[s]\nk=one\nK=two\n") << "s" << "k" << "one";
        // The second header S matches s, but lookup stays in the first section, which has no k, so
        // the default is returned.
        QTest::addRow("first section wins") << QByteArray("[s]\nx=1\n[S]\nk=two\n") << "s" << "k" << "DEF";
        // A key that is present with an empty value gives an empty string, not the default.
        QTest::addRow("empty value is not the default") << QByteArray("[s]\nk=\n") << "s" << "k" << "";
        // Lines starting with ';', even after blanks, are comments, including one that looks like
        // a section header.
        QTest::addRow("comment lines") << QByteArray("; [s]\n[s]\n;k=no\n  ; k=no\nk=yes\n") << "s" << "k" << "yes";
        QTest::addRow("enclosing quotes dropped") << QByteArray("[s]\nk=\" padded \"\n") << "s" << "k" << " padded ";
        // A key before any section header belongs to no section and cannot be found.
        QTest::addRow("keys outside sections are unreachable") << QByteArray("k=v\n[s]\n") << "s" << "k" << "DEF";
        QTest::addRow("line without = is no key") << QByteArray("[s]\nk\nk=v\n") << "s" << "k" << "v";
        QTest::addRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF[s]\nk=\xC3\xA9t\xC3\xA9\n") << "s" << "k"
                                         << QString::fromUtf8("été");
        // Without a BOM, bytes that are not UTF-8 are still read, as 8-bit text, and give the same
        // word as the UTF-8 row.
        QTest::addRow("8-bit text") << QByteArray("[s]\nk=\xE9t\xE9\n") << "s" << "k" << QString::fromUtf8("été");
        // The explicit length of 16 keeps the embedded zero bytes, which would otherwise end the
        // literal at the first NUL.
        QTest::addRow("UTF-16LE with BOM") << QByteArray("\xFF\xFE[\0s\0]\0\n\0k\0=\0v\0", 16) << "s" << "k" << "v";
        QTest::addRow("empty file") << QByteArray() << "s" << "k" << "DEF";
    }

    void readString()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const IniFile ini(write(file));
        QCOMPARE(ini.status(), IniFile::Status::Ok);
        // Every row's file exists and is readable, so status is Ok even for the empty file and
        // when the default comes back.
        QCOMPARE(ini.readString(section, key, "DEF"), expected);
    }

    void readSection()
    {
        // SystemInfo and systeminfo differ only in case. readSection returns the first section's
        // keys in file order, keeps both FormDirectory spellings, trims blanks and skips the
        // comment. Later, under the second header, is left out.
        const IniFile ini(write("[other]\na=0\n[SystemInfo]\nDataDirectory=/d\n; c\nFormDirectory = /f \nformdirectory=/g\n"
                                "[systeminfo]\nLater=1\n"));
        const QList<std::pair<QString, QString>> expected{
            {"DataDirectory", "/d"}, {"FormDirectory", "/f"}, {"formdirectory", "/g"}};
        QCOMPARE(ini.readSection("SYSTEMINFO"), expected);
        QVERIFY(ini.sectionExists("OTHER"));
        QVERIFY(ini.readSection("none").isEmpty());
    }

    void missingAndUnreadableReadEmpty()
    {
        const IniFile missing(m_dir.filePath("nothing.ini"));
        QCOMPARE(missing.status(), IniFile::Status::Missing);
        QCOMPARE(missing.readString("s", "k", "DEF"), QString("DEF"));
        QVERIFY(missing.readSection("s").isEmpty());

        // A directory named like an INI file exists but cannot be read as one, so it gives
        // Unreadable rather than Missing.
        QVERIFY(QDir(m_dir.path()).mkpath("folder.ini"));
        const IniFile folder(m_dir.filePath("folder.ini"));
        QCOMPARE(folder.status(), IniFile::Status::Unreadable);
        QCOMPARE(folder.readString("s", "k", "DEF"), QString("DEF"));

        // An empty path is reported as Missing, like a file that does not exist.
        const IniFile noName{QString()};
        QCOMPARE(noName.status(), IniFile::Status::Missing);
    }

    void readsTheFileWhenMade()
    {
        // The file is read only in the constructor, so an IniFile made before the rewrite still
        // returns old, and a new one returns new.
        const QString path = write("[s]\nk=old\n");
        const IniFile before(path);
        write("[s]\nk=new\n");
        QCOMPARE(before.readString("s", "k"), QString("old"));
        QCOMPARE(IniFile(path).readString("s", "k"), QString("new"));
    }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
