// The real tallyport-export, run as a scheduled job would run it, against
// tiny suite installations: the same bytes as the window's export with the
// same choices, the refusals with their exit status, and interruptions that
// leave no file, the old file as it was and the suite untouched.

#include "extract/DirectoryList.h"
#include "extract/Main.h"
#include "extract/rptExtracts.h"

#include "controls/DateEdit.h"
#include "DamagedSuite.h"
#include "FormChild.h"
#include "LockHolder.h"
#include "ModalDriver.h"
#include "SuiteFixture.h"
#include "Unprivileged.h"
#include "platform/MessageHost.h"
#include "spreadsheet/ExcelServer.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <csignal>

using platform::ScriptedMessageHost;

namespace {

struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// As cron runs it: no terminal, no display, no platform plugin chosen.
QProcessEnvironment scheduledEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

Run runExport(const QStringList &args, const QByteArray &input = "office\n",
              const QProcessEnvironment &env = scheduledEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TALLYPORT_EXPORT), args);
    Run r;
    if (!p.waitForStarted())
        return r;
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QString typeName(int type)
{
    return QString::fromLatin1(fileTypeInfo(FileType(type)).extension + 1);
}

} // namespace

class TestExportCommand : public QObject {
    Q_OBJECT

    SuiteFixture m_suite;
    std::unique_ptr<QTemporaryDir> m_out;

    QString out(const QString &name) const { return m_out->filePath(name); }

    void writeSettings(const QString &memo)
    {
        SuiteFixture::withTable(QString::fromLatin1(data::catalogue::kReports), [&](data::Table &t) {
            if (t.findKey({TfrmMain::kSettingsId}))
                t.edit();
            else {
                t.insert();
                t.fieldByName(QStringLiteral("ID")).setAsInteger(TfrmMain::kSettingsId);
            }
            t.fieldByName(QStringLiteral("ReportInformation")).setAsString(memo);
            t.post();
        });
    }
    void removeSettings()
    {
        SuiteFixture::withTable(QString::fromLatin1(data::catalogue::kReports), [&](data::Table &t) {
            if (t.findKey({TfrmMain::kSettingsId}))
                t.deleteRecord();
        });
    }

    // The window's export with the choices it opened with, to the file.
    QByteArray windowExport(const QString &name, int type)
    {
        ScriptedMessageHost host;
        TfrmMain w;
        ModalDriver<TfrmExtract> save([&](TfrmExtract &d) {
            child<TDirectoryListBox>(d, "dlbDirectory")->setDirectory(m_out->path());
            child<QLineEdit>(d, "ebFileName")->setText(name);
            child<QComboBox>(d, "cbFileType")->setCurrentIndex(type);
            QTest::mouseClick(child<QPushButton>(d, "btnSave"), Qt::LeftButton);
        });
        QTest::mouseClick(child<QPushButton>(w, "btnExport"), Qt::LeftButton);
        // Closing would save the choices: leave the record as it was.
        w.SettingsLines.reset();
        if (host.texts() != QStringList{QStringLiteral("Extract Complete")})
            qWarning("%s", qPrintable(host.texts().join(u'\n')));
        return readAll(out(name));
    }

    QStringList extractTablesLeft() const
    {
        return QDir(m_suite.install.peopleDataDirectory)
            .entryList({QStringLiteral("ExtractTable*")}, QDir::Files | QDir::Hidden);
    }

private slots:
    void initTestCase()
    {
        // The window's workbook, as the tool's own spreadsheet makes it.
        spreadsheet::registerApplication();
        // The default range is the month before the real today: gifts up to it.
        QVERIFY(m_suite.setUp(QDate::currentDate(), 600));
        m_out = std::make_unique<QTemporaryDir>();
        QVERIFY(m_out->isValid());
    }

    // With no choices given, the saved ones: the window's export, byte for byte.
    void sameAsTheWindow_data()
    {
        QTest::addColumn<QString>("memo");   // %S1 %S2 synod ids, %F1 %F2 fund numbers; "none": no record
        QTest::addColumn<int>("type");
        const QStringList memos{
            QStringLiteral("none"),
            QStringLiteral("0\r\n\r\n1\r\n\r\n0\r\n"),                     // all synods, all funds, PIN
            QStringLiteral("1\r\n%S1,%S2\r\n2\r\n%F1,%F2\r\n3\r\n"),       // picked synods and funds, Field2
            QStringLiteral("2\r\n\r\n2\r\n%F1\r\n-1\r\n"),                  // people, one fund
            QStringLiteral("1\r\n%S2\r\n1\r\n\r\n1\r\n"),                   // one synod, envelope number
        };
        const char *names[] = {"no settings record", "all synods", "picked synods and funds", "people, one fund",
                               "one synod"};
        for (int m = 0; m < memos.size(); ++m)
            for (int type = 0; type < 4; ++type)
                QTest::addRow("%s, %s", names[m], qPrintable(typeName(type))) << memos[m] << type;
    }
    void sameAsTheWindow()
    {
        QFETCH(QString, memo);
        QFETCH(int, type);
        if (memo == u"none") {
            removeSettings();
        } else {
            const auto &synods = m_suite.install.synods;
            const auto &funds = m_suite.install.funds;
            writeSettings(QString(memo)
                              .replace(QStringLiteral("%S1"), QString::number(synods.at(0).orgId))
                              .replace(QStringLiteral("%S2"), QString::number(synods.at(1).orgId))
                              .replace(QStringLiteral("%F1"), QString::number(funds.at(0).number))
                              .replace(QStringLiteral("%F2"), QString::number(funds.at(3).number)));
        }
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression(QStringLiteral("\\W")), QStringLiteral("_"));
        const QByteArray window = windowExport(QStringLiteral("window-") + tag + u'.' + typeName(type), type);
        const QString cliFile = out(QStringLiteral("cli-") + tag + u'.' + typeName(type));
        const Run r = runExport({QStringLiteral("--user"), QStringLiteral("office"), QStringLiteral("--output"), cliFile});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QVERIFY(window != "<missing>");
        QCOMPARE(readAll(cliFile), window);
        // One summary line, nothing on standard error when it is no terminal.
        QCOMPARE(r.out.count('\n'), 1);
        QVERIFY2(r.out.contains(cliFile.toUtf8()), r.out.constData());
        QCOMPARE(r.err, QByteArray());
        QCOMPARE(extractTablesLeft(), QStringList());
    }

    // Options override the saved choices one by one.
    void optionsOverride()
    {
        removeSettings();
        const QString all = out(QStringLiteral("all.csv"));
        QCOMPARE(runExport({"-u", "office", "-o", all, "--from", "2000-01-01", "--to", "2100-12-31", "--quiet"}).exitCode, 0);
        const QString one = out(QStringLiteral("one.csv"));
        const qint32 fund = m_suite.install.funds.at(0).number;
        const Run r = runExport({"-u", "office", "-o", one, "--from", "2000-01-01", "--to", "2100-12-31", "--funds",
                                 QString::number(fund), "-q"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QByteArray());
        const QList<QByteArray> allLines = readAll(all).split('\n');
        const QList<QByteArray> oneLines = readAll(one).split('\n');
        QVERIFY(oneLines.size() > 1);
        QVERIFY(oneLines.size() < allLines.size());
        // Every line of the one fund is among all lines, in the same order.
        qsizetype at = 0;
        for (const QByteArray &line : oneLines) {
            at = allLines.indexOf(line, at);
            QVERIFY2(at >= 0, line.constData());
        }
        // A month, and the year and month in the name.
        const Run month = runExport({"-u", "office", "-o", out(QStringLiteral("m-%Y-%m.htm")), "--month", "2001-02"});
        QCOMPARE(month.exitCode, 0);
        QVERIFY(QFile::exists(out(QStringLiteral("m-2001-02.htm"))));
    }

    void refused_data()
    {
        QTest::addColumn<QStringList>("args");      // %OUT for the output file
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");
        const QStringList office{"--user", "office", "--output", "%OUT"};
        QTest::addRow("wrong password") << office << QByteArray("wrong\n") << 2 << "Incorrect Password!";
        QTest::addRow("unknown user") << QStringList{"-u", "nobody", "-o", "%OUT"} << QByteArray("x\n") << 2
                                      << "Invalid Username!";
        QTest::addRow("no permission 307") << QStringList{"-u", "visitor", "-o", "%OUT"} << QByteArray("visitor\n") << 2
                                           << "User doesn't have required permissions. Login cancelled";
        QTest::addRow("permission 307 refused") << QStringList{"-u", "treasurer", "-o", "%OUT"}
                                                << QByteArray("treasurer\n") << 2
                                                << "User doesn't have required permissions. Login cancelled";
        QTest::addRow("password on the command line") << office + QStringList{"--password", "office"} << QByteArray()
                                                       << 1 << "never taken on the command line";
        QTest::addRow("no password on standard input") << office << QByteArray() << 1 << "no password";
        QTest::addRow("unknown fund") << office + QStringList{"--funds", "999999"} << QByteArray("office\n") << 1
                                      << "999999";
        QTest::addRow("unknown synod") << office + QStringList{"--contributors", "synods:424242"}
                                       << QByteArray("office\n") << 1 << "424242";
        QTest::addRow("unknown option") << office + QStringList{"--everything"} << QByteArray("office\n") << 1
                                        << "--everything";
        QTest::addRow("folder missing") << QStringList{"-u", "office", "-o", "%DIR/none/g.csv"} << QByteArray("office\n")
                                        << 4 << "does not exist";
    }
    void refused()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(int, status);
        QFETCH(QString, said);
        const QString file = out(QStringLiteral("refused.csv"));
        QFile::remove(file);
        args.replaceInStrings(QStringLiteral("%OUT"), file).replaceInStrings(QStringLiteral("%DIR"), m_out->path());
        const auto before = damage::fingerprint(m_suite.install.root);
        const Run r = runExport(args, input);
        QCOMPARE(r.exitCode, status);
        QVERIFY2(QString::fromUtf8(r.err).contains(said), r.err.constData());
        QVERIFY(!QFile::exists(file));
        QCOMPARE(r.out, QByteArray());
        QCOMPARE(damage::changes(before, damage::fingerprint(m_suite.install.root)), QStringList());
    }

    // An existing file stays without --force, and is replaced with it.
    void existingFile()
    {
        const QString file = out(QStringLiteral("existing.csv"));
        QVERIFY(writeFile(file, "old contents\r\n"));
        const Run refused = runExport({"-u", "office", "-o", file});
        QCOMPARE(refused.exitCode, 4);
        QVERIFY2(refused.err.contains("--force"), refused.err.constData());
        QCOMPARE(readAll(file), QByteArray("old contents\r\n"));
        const Run forced = runExport({"-u", "office", "-o", file, "--force", "--from", "2000-01-01", "--to", "2100-01-01"});
        QCOMPARE(forced.exitCode, 0);
        QVERIFY(readAll(file).startsWith("\""));
    }

    // The password from a file only its owner may read.
    void passwordFile()
    {
        const QString secret = out(QStringLiteral("secret"));
        QVERIFY(writeFile(secret, "OFFICE\n"));   // the suite's case rule: lowered
        QVERIFY(QFile::setPermissions(secret, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
        const QString file = out(QStringLiteral("viafile.csv"));
        const Run open = runExport({"-u", "OFFICE", "-o", file, "--password-file", secret}, QByteArray());
        QCOMPARE(open.exitCode, 1);
        QVERIFY2(open.err.contains("chmod 600"), open.err.constData());
        QVERIFY(QFile::setPermissions(secret, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        const Run ok = runExport({"-u", "OFFICE", "-o", file, "--password-file", secret}, QByteArray());
        QVERIFY2(ok.exitCode == 0, ok.err.constData());
        QVERIFY(QFile::exists(file));
    }

    // No installation where the environment points, or a damaged gift table.
    void installationErrors()
    {
        QTemporaryDir empty;
        QProcessEnvironment env = scheduledEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), empty.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), empty.path());
        env.insert(QStringLiteral("APPDATA"), empty.path());
        const Run none = runExport({"-u", "office", "-o", out(QStringLiteral("none.csv"))}, "office\n", env);
        QCOMPARE(none.exitCode, 3);
        QVERIFY(!none.err.isEmpty());

        SuiteFixture damaged;
        QVERIFY(damaged.setUp(QDate::currentDate()));
        QCOMPARE(damage::apply(damaged.dataFile(QString::fromLatin1(data::catalogue::kGifts)), damage::Kind::Garbage),
                 QString());
        const Run broken = runExport({"-u", "office", "-o", out(QStringLiteral("broken.csv"))});
        QCOMPARE(broken.exitCode, 3);
        QVERIFY2(broken.err.contains("AWCBDET1"), broken.err.constData());
        QVERIFY(!QFile::exists(out(QStringLiteral("broken.csv"))));
        m_suite.install.applyEnvironment();
    }

    // Waiting for a table another program of the suite has locked: told on
    // standard error; Ctrl+C or SIGTERM gives it up, with nothing written.
    void lockWaitInterrupted_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addRow("Ctrl+C") << int(SIGINT);
        QTest::addRow("SIGTERM") << int(SIGTERM);
    }
    void lockWaitInterrupted()
    {
        QFETCH(int, signal);
        const QString file = out(QStringLiteral("waited.csv"));
        QVERIFY(writeFile(file, "old\r\n"));
        const auto before = damage::fingerprint(m_suite.install.root);
        LockHolder holder(m_suite.dataFile(QString::fromLatin1(data::catalogue::kGifts)));
        QVERIFY(holder.locked());
        QProcess p;
        p.setProcessEnvironment(scheduledEnvironment());
        p.start(QStringLiteral(TALLYPORT_EXPORT), {"-u", "office", "-o", file, "--force"});
        p.write("office\n");
        p.closeWriteChannel();
        QByteArray err;
        QTRY_VERIFY_WITH_TIMEOUT((err += p.readAllStandardError()).contains("waiting for table AWCBDET1"), 20000);
        ::kill(pid_t(p.processId()), signal);
        QVERIFY(p.waitForFinished(20000));
        err += p.readAllStandardError();
        QCOMPARE(p.exitCode(), 130);
        QVERIFY2(err.contains("interrupted"), err.constData());
        QCOMPARE(readAll(file), QByteArray("old\r\n"));
        holder.release();
        QCOMPARE(extractTablesLeft(), QStringList());
        QCOMPARE(damage::changes(before, damage::fingerprint(m_suite.install.root)), QStringList());
    }

    // Ctrl+C at any moment of a run: the whole new file, or the old one and
    // nothing beside it; the extract table gone either way.
    void interruptedAtAnyMoment_data()
    {
        QTest::addColumn<int>("type");
        for (int type = 0; type < 4; ++type)
            QTest::addRow("%s", qPrintable(typeName(type))) << type;
    }
    void interruptedAtAnyMoment()
    {
        QFETCH(int, type);
        SuiteFixture bigger;
        QVERIFY(bigger.setUp(QDate::currentDate(), 20000));
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("gifts.") + typeName(type));
        const QStringList args{"-u", "office", "-o", file, "--force", "--from", "2000-01-01", "--to", "2100-01-01",
                               "--contributors", "people", "--funds", "all", "-q"};
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(runExport(args).exitCode, 0);
        const int duration = int(clock.elapsed());
        const QByteArray whole = readAll(file);
        int interrupted = 0;
        for (int round = 0; round < 6; ++round) {
            QVERIFY(writeFile(file, "old\r\n"));
            QProcess p;
            p.setProcessEnvironment(scheduledEnvironment());
            p.start(QStringLiteral(TALLYPORT_EXPORT), args);
            QVERIFY(p.waitForStarted());
            p.write("office\n");
            p.waitForBytesWritten();
            p.closeWriteChannel();
            // Now and then late enough for the run to end first.
            QThread::msleep(QRandomGenerator::global()->bounded(duration * 3 / 2 + 1));
            ::kill(pid_t(p.processId()), SIGINT);
            QVERIFY(p.waitForFinished(60000));
            const QByteArray now = readAll(file);
            // Killed by the signal before it could catch it: as good as 130.
            if (p.exitStatus() == QProcess::CrashExit || p.exitCode() == 130) {
                ++interrupted;
                QCOMPARE(now, QByteArray("old\r\n"));
            } else {
                QCOMPARE(p.exitCode(), 0);
                if (type != 3)   // a workbook's bytes are its own each time it is made
                    QCOMPARE(now, whole);
            }
            QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList{QFileInfo(file).fileName()});
            QCOMPARE(QDir(bigger.install.peopleDataDirectory).entryList({QStringLiteral("ExtractTable*")}, QDir::Files),
                     QStringList());
        }
        qInfo("interrupted %d of 6 runs of %d ms", interrupted, duration);
        m_suite.install.applyEnvironment();
    }

    // A workbook holds 65,536 rows: more is refused before anything is written.
    void tooManyRowsForAWorkbook()
    {
        SuiteFixture big;
        QVERIFY(big.setUp(QDate::currentDate(), 70000));
        const QString file = out(QStringLiteral("big.xls"));
        QVERIFY(writeFile(file, "old\r\n"));
        const Run r = runExport({"-u", "office", "-o", file, "--force", "--from", "2000-01-01", "--to", "2100-01-01",
                                 "--contributors", "people", "--funds", "all"});
        QCOMPARE(r.exitCode, 4);
        QVERIFY2(r.err.contains("65,536"), r.err.constData());
        QCOMPARE(readAll(file), QByteArray("old\r\n"));
        m_suite.install.applyEnvironment();
    }

    // A writable file in a folder that takes no new files is replaced; a
    // read-only one is refused with the cause.
    void readOnlyFolder()
    {
        if (unprivileged::runAgainIfRoot())
            return;
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("gifts.csv"));
        QVERIFY(writeFile(file, "old\r\n"));
        QVERIFY(QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const auto writable = qScopeGuard([&] {
            QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        });
        const Run r = runExport({"-u", "office", "-o", file, "--force", "--from", "2000-01-01", "--to", "2100-01-01"});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QVERIFY(readAll(file).startsWith("\""));
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner));
        const Run refused = runExport({"-u", "office", "-o", file, "--force", "--from", "2000-01-01", "--to", "2100-01-01"});
        QCOMPARE(refused.exitCode, 4);
        QVERIFY2(refused.err.contains("Permission denied"), refused.err.constData());
    }
};

QTEST_MAIN(TestExportCommand)
#include "tst_exportcommand.moc"
