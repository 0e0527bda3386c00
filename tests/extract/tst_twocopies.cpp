// Several copies of the tool on one installation: the window of this process
// and other copies in processes of their own (export_peer). Each export holds
// exactly the rows of its own choices, in its own order, whatever the others
// do meanwhile: build, write, close or die.

#include "extract/DirectoryList.h"
#include "job/ExtractClaim.h"
#include "extract/Main.h"
#include "extract/rptExtracts.h"

#include "controls/DateEdit.h"
#include "platform/MessageHost.h"
#include "FormChild.h"
#include "ModalDriver.h"
#include "SuiteFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <csignal>
#include <memory>

using platform::ScriptedMessageHost;

namespace {

const QDate kFromA(2023, 1, 1), kToA(2023, 12, 31);
const QDate kFromB(2023, 7, 1), kToB(2024, 3, 14);

QByteArray readAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Another copy of the tool, exporting every person's gifts of a range.
class Peer {
public:
    Peer(const QDate &from, const QDate &to, const QString &output, bool pause)
    {
        QStringList args{from.toString(Qt::ISODate), to.toString(Qt::ISODate), output};
        if (pause)
            args << QStringLiteral("--pause");
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(TALLYPORT_EXPORT_PEER), args);
    }
    ~Peer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // The next line the copy says, or empty when it says none in time.
    QString next()
    {
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(30000))
                return {};
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    void goOn() { m_process.write("\n"); }
    bool finished()
    {
        m_process.closeWriteChannel();
        return m_process.waitForFinished(60000) && m_process.exitStatus() == QProcess::NormalExit
               && m_process.exitCode() == 0;
    }
    void kill()
    {
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
};

// Runs a whole export in another copy and keeps its file.
QByteArray peerExport(const QDate &from, const QDate &to, const QString &output)
{
    Peer peer(from, to, output, false);
    if (!peer.finished())
        return "<failed>";
    return readAll(output);
}

} // namespace

class TestTwoCopies : public QObject {
    Q_OBJECT

    SuiteFixture m_suite;
    std::unique_ptr<QTemporaryDir> m_out;
    QByteArray m_aloneA, m_aloneB;   // each range exported by a copy alone

    QString out(const QString &name) const { return m_out->filePath(name); }
    QString tableFile(const QString &table) const { return m_suite.dataFile(table); }

    // The window's export of range A into the file, with `whileDialogOpen`
    // run while the save dialog waits for the user.
    QByteArray windowExport(TfrmMain &w, const QString &name, const std::function<void()> &whileDialogOpen = {})
    {
        child<DateEdit>(w, "meFrom")->setDate(kFromA);
        child<DateEdit>(w, "meTo")->setDate(kToA);
        ModalDriver<TfrmExtract> save([&](TfrmExtract &d) {
            if (whileDialogOpen)
                whileDialogOpen();
            child<TDirectoryListBox>(d, "dlbDirectory")->setDirectory(m_out->path());
            child<QLineEdit>(d, "ebFileName")->setText(name);
            child<QComboBox>(d, "cbFileType")->setCurrentIndex(0);
            QTest::mouseClick(child<QPushButton>(d, "btnSave"), Qt::LeftButton);
        }, ModalDriver<TfrmExtract>::LeftOpen::Reject, 120000);
        QTest::mouseClick(child<QPushButton>(w, "btnExport"), Qt::LeftButton);
        return readAll(out(name));
    }

private slots:
    void initTestCase()
    {
        // Enough gifts that a build and a write take a while.
        QVERIFY(m_suite.setUp(QDate(2024, 3, 15), 4000));
        m_out = std::make_unique<QTemporaryDir>();
        QVERIFY(m_out->isValid());
        ScriptedMessageHost host;
        {
            TfrmMain w;
            m_aloneA = windowExport(w, QStringLiteral("aloneA.csv"));
            w.close();
        }
        m_aloneB = peerExport(kFromB, kToB, out(QStringLiteral("aloneB.csv")));
        QVERIFY(m_aloneA.count("\r\n") > 500);
        QVERIFY(m_aloneB.count("\r\n") > 500);
        QVERIFY(m_aloneA != m_aloneB);
        QCOMPARE(host.texts(), QStringList{QStringLiteral("Extract Complete")});
    }

    // Two copies open; one leaves its save dialog open while the other
    // exports another range to the end.
    void otherCopyExportsWhileDialogOpen()
    {
        ScriptedMessageHost host;
        TfrmMain w;
        Peer peer(kFromB, kToB, out(QStringLiteral("b.csv")), true);
        QCOMPARE(peer.next(), QStringLiteral("claimed ExtractTable2"));
        QStringList said;
        const QByteArray a = windowExport(w, QStringLiteral("a.csv"), [&] {
            peer.goOn();
            said << peer.next();
            peer.goOn();
            said << peer.next();
        });
        QCOMPARE(said, (QStringList{QStringLiteral("built"), QStringLiteral("written")}));
        QVERIFY(peer.finished());
        QCOMPARE(a, m_aloneA);
        QCOMPARE(readAll(out(QStringLiteral("b.csv"))), m_aloneB);
        QCOMPARE(host.texts(), QStringList{QStringLiteral("Extract Complete")});
        w.close();
    }

    // The command line beside the window: a scheduled export runs to its end
    // while the window's save dialog waits, and each file holds its own rows.
    void commandLineWhileDialogOpen()
    {
        ScriptedMessageHost host;
        TfrmMain w;
        int status = -1;
        const QString b = out(QStringLiteral("b-cli.csv"));
        const QByteArray a = windowExport(w, QStringLiteral("a-cli.csv"), [&] {
            QProcess cli;
            cli.start(QStringLiteral(TALLYPORT_EXPORT),
                      {"-u", "office", "-o", b, "--from", kFromB.toString(Qt::ISODate), "--to",
                       kToB.toString(Qt::ISODate), "--contributors", "people", "--funds", "all", "-q"});
            cli.write("office\n");
            cli.closeWriteChannel();
            cli.waitForFinished(60000);
            status = cli.exitCode();
        });
        QCOMPARE(status, 0);
        QCOMPARE(a, m_aloneA);
        QCOMPARE(readAll(b), m_aloneB);
        w.close();
    }

    // Both build at once: the other copy's build runs while the window's does.
    void bothBuildAtOnce()
    {
        ScriptedMessageHost host;
        TfrmMain w;
        Peer peer(kFromB, kToB, out(QStringLiteral("b2.csv")), true);
        QCOMPARE(peer.next(), QStringLiteral("claimed ExtractTable2"));
        peer.goOn();
        peer.goOn();
        peer.goOn();
        const QByteArray a = windowExport(w, QStringLiteral("a2.csv"));
        QVERIFY(peer.finished());
        QCOMPARE(a, m_aloneA);
        QCOMPARE(readAll(out(QStringLiteral("b2.csv"))), m_aloneB);
        w.close();
    }

    // A window that closes deletes its own extract, not the other copy's.
    void closingOneCopyLeavesTheOther()
    {
        ScriptedMessageHost host;
        auto w = std::make_unique<TfrmMain>();
        QCOMPARE(w->tbExtractTable.tableName(), QStringLiteral("ExtractTable"));
        Peer peer(kFromB, kToB, out(QStringLiteral("b3.csv")), true);
        QCOMPARE(peer.next(), QStringLiteral("claimed ExtractTable2"));
        peer.goOn();
        QCOMPARE(peer.next(), QStringLiteral("built"));
        w->close();
        w.reset();
        QVERIFY(!QFile::exists(tableFile(QStringLiteral("ExtractTable"))));
        QVERIFY(QFile::exists(tableFile(QStringLiteral("ExtractTable2"))));
        peer.goOn();
        QCOMPARE(peer.next(), QStringLiteral("written"));
        QVERIFY(peer.finished());
        QCOMPARE(readAll(out(QStringLiteral("b3.csv"))), m_aloneB);
        QVERIFY(!QFile::exists(tableFile(QStringLiteral("ExtractTable2"))));
        QVERIFY(!QFile::exists(tableFile(QStringLiteral("ExtractTable2")).replace(".zeldat", ".lck")));
    }

    // Copies that died leave their tables; the next copy removes them and
    // takes the first free one, and never touches a running copy's table.
    void deadCopiesCleanedUp()
    {
        ScriptedMessageHost host;
        auto w = std::make_unique<TfrmMain>();   // ExtractTable
        Peer dies2(kFromB, kToB, out(QStringLiteral("x2.csv")), true);
        QCOMPARE(dies2.next(), QStringLiteral("claimed ExtractTable2"));
        dies2.goOn();
        QCOMPARE(dies2.next(), QStringLiteral("built"));
        Peer dies3(kFromB, kToB, out(QStringLiteral("x3.csv")), true);
        QCOMPARE(dies3.next(), QStringLiteral("claimed ExtractTable3"));
        dies3.goOn();
        QCOMPARE(dies3.next(), QStringLiteral("built"));
        Peer lives(kFromB, kToB, out(QStringLiteral("b4.csv")), true);
        QCOMPARE(lives.next(), QStringLiteral("claimed ExtractTable4"));
        lives.goOn();
        QCOMPARE(lives.next(), QStringLiteral("built"));
        dies2.kill();
        dies3.kill();
        QVERIFY(QFile::exists(tableFile(QStringLiteral("ExtractTable3"))));

        // A new copy takes the first free name and clears the other dead one.
        auto next = std::make_unique<TfrmMain>();
        QCOMPARE(next->tbExtractTable.tableName(), QStringLiteral("ExtractTable2"));
        QVERIFY(!QFile::exists(tableFile(QStringLiteral("ExtractTable3"))));
        QVERIFY(!QFile::exists(tableFile(QStringLiteral("ExtractTable3")).replace(".zeldat", ".lck")));
        QVERIFY(QFile::exists(tableFile(QStringLiteral("ExtractTable4"))));
        QVERIFY(!QFile::exists(out(QStringLiteral("x2.csv"))));

        lives.goOn();
        QCOMPARE(lives.next(), QStringLiteral("written"));
        QVERIFY(lives.finished());
        QCOMPARE(readAll(out(QStringLiteral("b4.csv"))), m_aloneB);
        QCOMPARE(windowExport(*next, QStringLiteral("a4.csv")), m_aloneA);
        next->close();
        w->close();
        next.reset();
        w.reset();
        QVERIFY(!QFile::exists(tableFile(QStringLiteral("ExtractTable2"))));
        QVERIFY(!QFile::exists(tableFile(QStringLiteral("ExtractTable"))));
    }
};

QTEST_MAIN(TestTwoCopies)
#include "tst_twocopies.moc"
