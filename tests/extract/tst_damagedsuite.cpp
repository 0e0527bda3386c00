// A suite installation with one damaged table, opened as a new user would:
// log in, look at the window, export, close. Every step either works or ends
// in the error box; nothing reports an export that could not read its data
// as complete, and the tool writes into none of the suite's files.

#include "extract/DirectoryList.h"
#include "extract/Main.h"
#include "extract/rptExtracts.h"
#include "login/login.h"

#include "controls/DateEdit.h"
#include "controls/FormFonts.h"
#include "data/Catalogue.h"
#include "gui/Application.h"
#include "platform/Clock.h"
#include "platform/MessageHost.h"
#include "DamagedSuite.h"
#include "FormChild.h"
#include "ModalDriver.h"
#include "SuiteFixture.h"
#include "SuiteRows.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

using platform::MessageKind;
using platform::ScriptedMessageHost;

namespace {

// Where each table is read: by the login, by the window as it opens, by the
// export (of the People module's gifts, or of all synods' for the
// organisations); whether the settings still reach the settings table when
// the window closes.
struct TableUse {
    const char *table;
    bool login;
    bool windowOpening;
    bool exportReads;
    bool synodsExport;
    bool settingsSaved;
};

const TableUse kTables[] = {
    {data::catalogue::kUsers, true, false, false, false, true},
    {data::catalogue::kPermissions, true, false, false, false, true},
    {data::catalogue::kOrganizations, false, true, true, true, false},
    {data::catalogue::kOrgLevels, false, true, false, false, false},
    {data::catalogue::kFieldDescriptions, false, true, false, false, false},
    {data::catalogue::kReports, false, true, false, false, false},
    {data::catalogue::kFunds, false, false, true, false, false},
    {data::catalogue::kGifts, false, false, true, false, true},
    {data::catalogue::kPeople, false, false, true, false, true},
};

struct Damage {
    const char *name;
    damage::Kind kind;
};

const Damage kDamages[] = {
    {"garbage", damage::Kind::Garbage},
    {"truncated", damage::Kind::Truncated},
    {"zero length", damage::Kind::ZeroLength},
    {"directory", damage::Kind::Directory},
    {"catalogue contradicts records", damage::Kind::CatalogueContradicts},
};

bool loginAsAdmin(bool *shown)
{
    ModalDriver<TfrmLogin> driver([](TfrmLogin &dlg) {
        child<QLineEdit>(dlg, "edtName")->setText(QStringLiteral("admin"));
        child<QLineEdit>(dlg, "edtPassword")->setText(QStringLiteral("admin"));
        QTest::mouseClick(child<QPushButton>(dlg, "btnOk"), Qt::LeftButton);
    });
    const bool loggedIn = ExecuteLogin(QStringLiteral("Login to Tallyport"));
    *shown = driver.shown() == 1;
    return loggedIn;
}

QStringList errorBoxes(const ScriptedMessageHost &host)
{
    QStringList out;
    for (const auto &box : host.boxes())
        if (box.kind == MessageKind::Error && box.title == QLatin1String("Tallyport"))
            out << box.text;
    return out;
}

} // namespace

class TestDamagedSuite : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void openedAsANewUser_data();
    void openedAsANewUser();
};

void TestDamagedSuite::initTestCase()
{
    LoadFormFonts();
    gui::Application::setTitle(QStringLiteral("Tallyport"));
    platform::setTodayOverride(QDate(2024, 3, 15));
}

void TestDamagedSuite::openedAsANewUser_data()
{
    QTest::addColumn<int>("table");
    QTest::addColumn<int>("damage");
    for (int t = 0; t < int(std::size(kTables)); ++t)
        for (int d = 0; d < int(std::size(kDamages)); ++d)
            QTest::addRow("%s %s", kTables[t].table, kDamages[d].name) << t << d;
}

void TestDamagedSuite::openedAsANewUser()
{
    QFETCH(int, table);
    QFETCH(int, damage);
    const TableUse &use = kTables[table];
    const QString tableName = QString::fromLatin1(use.table);
    SuiteFixture suite;
    QVERIFY(suite.setUpConnected(QDate(2024, 3, 15)));
    // Five gifts in the default range, for an export that can read them.
    const DemoSuite::Person &person = suite.install.people.first();
    for (int day = 1; day <= 5; ++day)
        suiterows::addGift(person.familyNumber, person.individualNumber, QDate(2024, 2, day),
                           suite.install.funds.first().number, QStringLiteral("%1.25").arg(day));
    const QString damaged = suite.dataFile(tableName);
    const QString failed = damage::apply(damaged, kDamages[damage].kind);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    const auto before = damage::fingerprint(suite.install.root, QString::fromLatin1(data::catalogue::kExtractTable));
    QTemporaryDir out;
    QVERIFY(out.isValid());
    ScriptedMessageHost host;

    // Login: refused with the engine's message only when it reads the table.
    bool shown = false;
    const bool loggedIn = loginAsAdmin(&shown);
    QVERIFY(shown);
    QCOMPARE(loggedIn, !use.login);
    QCOMPARE(errorBoxes(host).size(), use.login ? 1 : 0);
    host.clear();

    {
        // The window: its default range and Select buttons that follow its
        // choices, whatever failed while it opened.
        TfrmMain w;
        w.show();
        QCOMPARE(errorBoxes(host).size(), use.windowOpening ? 1 : 0);
        QCOMPARE(child<DateEdit>(w, "meFrom")->date(), QDate(2024, 2, 1));
        QCOMPARE(child<DateEdit>(w, "meTo")->date(), QDate(2024, 2, 29));
        const auto checked = [&w](const char *radio) { return child<QRadioButton>(w, radio)->isChecked(); };
        QCOMPARE(child<QPushButton>(w, "btnSelectFunds")->isEnabled(), checked("rbSelectedFunds"));
        QCOMPARE(child<QPushButton>(w, "btnSelectSynods")->isEnabled(), checked("rbSelectedSynods"));
        QCOMPARE(int(checked("rbAllSynods")) + int(checked("rbSelectedSynods")) + int(checked("rbPeople")), 1);
        QVERIFY(checked("rbPeople"));
        if (use.synodsExport)
            QTest::mouseClick(child<QRadioButton>(w, "rbAllSynods"), Qt::LeftButton);
        host.clear();

        // Export: complete only when it could read what it needs.
        ModalDriver<TfrmExtract> save([&](TfrmExtract &d) {
            child<TDirectoryListBox>(d, "dlbDirectory")->setDirectory(out.path());
            child<QLineEdit>(d, "ebFileName")->setText(QStringLiteral("gifts"));
            child<QComboBox>(d, "cbFileType")->setCurrentIndex(0);
            QTest::mouseClick(child<QPushButton>(d, "btnSave"), Qt::LeftButton);
        });
        QTest::mouseClick(child<QPushButton>(w, "btnExport"), Qt::LeftButton);
        QFile file(out.filePath(QStringLiteral("gifts.csv")));
        if (use.exportReads) {
            QCOMPARE(errorBoxes(host).size(), 1);
            QVERIFY2(!host.texts().contains(QStringLiteral("Extract Complete")), qPrintable(host.texts().join('\n')));
        } else {
            QCOMPARE(host.texts(), QStringList{QStringLiteral("Extract Complete")});
            QVERIFY(file.open(QIODevice::ReadOnly));
            // At least the five gifts added above.
            QVERIFY(file.readAll().count("\r\n") >= 5);
        }
        host.clear();
        w.close();
    }

    // Not a byte of the suite changed, the settings record apart when the
    // window could save it.
    const QStringList changed =
        damage::changes(before, damage::fingerprint(suite.install.root, QString::fromLatin1(data::catalogue::kExtractTable)));
    const QString reports = QDir(suite.install.root).relativeFilePath(suite.dataFile(QString::fromLatin1(data::catalogue::kReports)));
    QCOMPARE(changed, use.settingsSaved ? QStringList{reports} : QStringList{});
}

QTEST_MAIN(TestDamagedSuite)
#include "tst_damagedsuite.moc"
