/*
 * Qt Test suite that drives the TfrmMain extract window through its layout, defaults, stored
 * choices, lock waits, date formats, focus moves, pickers and export. The helpers in the anonymous
 * namespace reach the reports and organisations tables directly through SuiteFixture::withTable.
 * Tests can therefore write the settings record before a window is built and read it back once the
 * window is gone. initTestCase builds the installation once, fixes today's date and caches the
 * synods in id order, and init rebuilds a connected installation before each test. The memo
 * compared throughout has five lines: the contributor choice, synod ids, the fund choice, fund
 * numbers and the field item.
 */
#include "extract/Main.h"

#include "controls/CaptionGroupBox.h"
#include "controls/DateEdit.h"
#include "controls/FormFonts.h"
#include "controls/zeltButtons.h"
#include "data/Catalogue.h"
#include "dialogs/CustDualList.h"
#include "dialogs/DualList.h"
#include "dialogs/FundGrid.h"
#include "dialogs/FundTableModel.h"
#include "gui/Application.h"
#include "platform/Clock.h"
#include "platform/MessageHost.h"
#include "platform/Regional.h"
#include "FormChild.h"
#include "LockHolder.h"
#include "LockWaitProbe.h"
#include "ModalDriver.h"
#include "RawTableFile.h"
#include "SuiteFixture.h"
#include "SuiteRows.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScopeGuard>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using platform::MessageKind;
using platform::ScriptedMessageHost;

namespace {

// Catalogue names as QStrings, for withTable, dataFile and the case-insensitive match in anyOpen.
const QString kReports = QString::fromLatin1(data::catalogue::kReports);
const QString kOrgs = QString::fromLatin1(data::catalogue::kOrganizations);

// Snapshot of the settings record; exists stays false when no row has the key kSettingsId, so an
// absent record can be told apart from an empty memo.
struct StoredSettings {
    bool exists = false;
    qint32 level = 0;
    QString name;
    QString memo;
};

// Looks the record up by key and copies its three fields; on a miss it returns the
// default-constructed snapshot.
StoredSettings readSettings()
{
    StoredSettings r;
    SuiteFixture::withTable(kReports, [&](data::Table &t) {
        if (!t.findKey({TfrmMain::kSettingsId}))
            return;
        r.exists = true;
        r.level = t.fieldByName(QStringLiteral("Level")).asInteger();
        r.name = t.fieldByName(QStringLiteral("ReportName")).asString();
        r.memo = t.fieldByName(QStringLiteral("ReportInformation")).memoText();
    });
    return r;
}

// Upserts the settings record: edits the row that has the key, or inserts one and sets its ID
// first. The default name matches the title set in initTestCase, which is the name
// firstRunDefaults expects on a record the window writes itself.
void writeSettings(const QString &memo, qint32 level = 0, const QString &name = QStringLiteral("Tallyport"))
{
    SuiteFixture::withTable(kReports, [&](data::Table &t) {
        if (t.findKey({TfrmMain::kSettingsId})) {
            t.edit();
        } else {
            t.insert();
            // Only a new row needs the key; an existing row found by findKey already has it.
            t.fieldByName(QStringLiteral("ID")).setAsInteger(TfrmMain::kSettingsId);
        }
        t.fieldByName(QStringLiteral("Level")).setAsInteger(level);
        t.fieldByName(QStringLiteral("ReportName")).setAsString(name);
        // The memo is written as a plain string and read back through memoText in readSettings.
        t.fieldByName(QStringLiteral("ReportInformation")).setAsString(memo);
        t.post();
    });
}

// Appends an organisation with no parent (ParentID 0) at the given level, for tests that need
// names the installation lacks.
void addOrganization(qint32 id, const QString &name, qint32 level)
{
    SuiteFixture::withTable(kOrgs, [&](data::Table &t) {
        t.append();
        t.fieldByName(QStringLiteral("OrgID")).setAsInteger(id);
        t.fieldByName(QStringLiteral("Name")).setAsString(name);
        t.fieldByName(QStringLiteral("LevelID")).setAsInteger(level);
        t.fieldByName(QStringLiteral("ParentID")).setAsInteger(0);
        t.post();
    });
}

// Ids as strings in list order, ready to be joined with commas into the expected synod line of a
// memo.
QStringList ids(const QList<DemoSuite::Organization> &orgs)
{
    QStringList out;
    for (const auto &o : orgs)
        out << QString::number(o.orgId);
    return out;
}

// Names in list order, the form the window's lists expose through texts().
QStringList names(const QList<DemoSuite::Organization> &orgs)
{
    QStringList out;
    for (const auto &o : orgs)
        out << o.name;
    return out;
}

// Everything above the bottom level, in id order.
QList<DemoSuite::Organization> synodsInOrder(const DemoSuite::Installation &inst)
{
    // Copied so that sorting leaves the installation's own list untouched.
    QList<DemoSuite::Organization> list = inst.synods;
    // Ascending orgId, the order the tests expect for FOrganizations and for the default synod
    // selection.
    std::sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a.orgId < b.orgId; });
    return list;
}

// True when any named table is still open in the database under kDataAlias, with names compared
// case-insensitively; a missing database counts as nothing open.
bool anyOpen(const QStringList &tables)
{
    data::Database *db = data::Session::defaultSession().findDatabase(QString::fromLatin1(data::catalogue::kDataAlias));
    if (!db)
        return false;
    for (data::DataSet *ds : db->openTables()) {
        // Datasets that are not Tables give null here and are skipped by the check below.
        auto *t = dynamic_cast<data::Table *>(ds);
        for (const QString &name : tables)
            if (t && t->tableName().compare(name, Qt::CaseInsensitive) == 0)
                return true;
    }
    return false;
}

} // namespace

// Lets RegionalSettings serve as a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(platform::RegionalSettings)

class TestMain : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void formLayout();
    void firstRunDefaults();
    void restoreSettings_data();
    void restoreSettings();
    void saveChoices_data();
    void saveChoices();
    void namesDifferingOnlyInCase();
    void organisationNameWithQuotesAndCommas();
    void settingsTableCannotBeWritten();
    void settingsTableLockedAtClose();
    void organisationsLockedWhileOpening();
    void startUpFailureKeepsRecord();
    void levelTableWithoutRows();
    void missingFieldDescriptions();
    void radioHandlers();
    void dateEditsTodayAndFormat();
    void wholeDatesUnderEveryPattern_data();
    void wholeDatesUnderEveryPattern();
    void enterMovesFocus();
    void extractTableLifetime();
    void selectButtonsKeepLists();
    void pickedSynodBringsItsCongregations();
    void pickedFundsAloneAreExported();
    void cancelButtonSetsFlag();
    void exitClosesAndSavesOnce();

private:
    // Owns the installation that initTestCase sets up once and init rebuilds before each test.
    SuiteFixture m_suite;
    // Synods cached in id order; tests index [0]..[2], which the size check in initTestCase
    // guarantees.
    QList<DemoSuite::Organization> m_synods;
};

// Today is fixed at 2024-03-15, so the default range is the previous month: 2024-02-01 to
// 2024-02-29, a leap-year February.
void TestMain::initTestCase()
{
    LoadFormFonts();
    gui::Application::setTitle(QStringLiteral("Tallyport"));
    platform::setTodayOverride(QDate(2024, 3, 15));
    // Captures every message box raised during set-up; the assertion below expects none and prints
    // their texts if any appear.
    ScriptedMessageHost host;
    QVERIFY(m_suite.setUp(QDate(2024, 3, 15)));
    QVERIFY2(host.boxes().isEmpty(), qPrintable(host.texts().join('\n')));
    m_synods = synodsInOrder(m_suite.install);
    // restoreSettings_data and saveChoices use three synods and three funds, so fewer would index
    // past the lists.
    QVERIFY(m_synods.size() >= 3);
    QVERIFY(m_suite.install.funds.size() >= 3);
}

// Every test starts from a fresh installation: they add rows and settings.
void TestMain::init()
{
    // Clears any lock settings left by a test that stopped early at a failed check before
    // resetting them itself.
    data::Engine::instance().setLockSettings({});
    QVERIFY(m_suite.setUpConnected(QDate(2024, 3, 15)));
}

// The window has a fixed 323x325 size (minimum equals maximum), can be minimised but not
// maximised, and uses an 11-pixel font.
void TestMain::formLayout()
{
    ScriptedMessageHost host;
    TfrmMain w;
    QCOMPARE(w.windowTitle(), QStringLiteral("Tallyport"));
    QCOMPARE(w.size(), QSize(323, 325));
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(w.font().pixelSize(), 11);

    struct Expect {
        const char *name;
        QRect geometry;
        QString caption;
    };
    // Geometries are relative to each widget's parent, so the radio buttons and Select buttons are
    // placed inside their group boxes and btnExport/btnExit inside pnlButtons.
    const Expect expected[] = {
        {"gbDateRange", {5, 8, 224, 51}, QStringLiteral(" Date Range ")},
        {"meFrom", {37, 19, 84, 21}, {}},
        {"meTo", {136, 19, 84, 21}, {}},
        {"gbFunds", {5, 65, 224, 65}, QStringLiteral(" Funds ")},
        {"rbAllFunds", {16, 16, 73, 17}, QStringLiteral("All Funds")},
        {"rbSelectedFunds", {16, 40, 97, 17}, QStringLiteral("Selected Funds")},
        {"btnSelectFunds", {128, 40, 48, 19}, QStringLiteral("Select")},
        {"gbSynods", {5, 137, 224, 83}, QStringLiteral(" Contributors ")},
        {"rbAllSynods", {11, 16, 73, 17}, QStringLiteral("All Synods")},
        {"rbSelectedSynods", {11, 39, 105, 17}, QStringLiteral("Selected Synods")},
        {"rbPeople", {11, 62, 185, 17}, QStringLiteral("Contributors in the People Module")},
        {"btnSelectSynods", {123, 38, 48, 19}, QStringLiteral("Select")},
        {"GroupBox1", {5, 225, 224, 49}, QStringLiteral(" VUVE Number ")},
        {"cbField", {11, 16, 193, 21}, {}},
        {"pnlButtons", {240, 8, 78, 53}, {}},
        {"btnExport", {2, 2, 75, 25}, QStringLiteral("&Export")},
        {"btnExit", {2, 27, 75, 25}, QStringLiteral("E&xit")},
        {"pb1", {116, 300, 132, 17}, {}},
        {"btnCancel", {254, 300, 63, 17}, QStringLiteral("Cancel")},
        {"lblSimpleText", {8, 300, 100, 13}, {}},
    };
    for (const Expect &e : expected) {
        QWidget *widget = child<QWidget>(w, e.name);
        QCOMPARE(widget->geometry(), e.geometry);
        // Group boxes are checked by title and buttons by text; other widgets, such as the edits,
        // the combo box, the panel, the bar and lblSimpleText, by geometry only.
        if (auto *box = qobject_cast<QGroupBox *>(widget))
            QCOMPARE(box->title(), e.caption);
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            QCOMPARE(button->text(), e.caption);
    }
    QLabel *hint = child<QLabel>(w, "Label1");
    QCOMPARE(hint->pos(), QPoint(9, 279));
    QCOMPARE(hint->text(), QStringLiteral("Choose the *.xls format when exporting"));
    QVERIFY(child<QLabel>(w, "lblSimpleText")->text().isEmpty());
    QVERIFY(child<QProgressBar>(w, "pb1")->isHidden());
    QVERIFY(child<QPushButton>(w, "btnCancel")->isHidden());
    QVERIFY(!child<QComboBox>(w, "cbField")->isEditable());
    QVERIFY(child<DateEdit>(w, "meFrom")->calendarPopup());
    QVERIFY(!(child<DateEdit>(w, "meFrom")->displayedSections() & QDateTimeEdit::TimeSections_Mask));

    // Tab order through the controls that take the focus.
    QList<QWidget *> order;
    // The expected Tab order, from the date range down to Cancel.
    for (const char *name : {"meFrom", "meTo", "rbAllFunds", "rbSelectedFunds", "btnSelectFunds", "rbAllSynods",
                             "rbSelectedSynods", "rbPeople", "btnSelectSynods", "cbField", "btnExport", "btnExit",
                             "btnCancel"})
        order << child<QWidget>(w, name);
    QList<QWidget *> chain;
    // Walks the focus chain from the window until it comes back to the window itself.
    for (QWidget *next = w.nextInFocusChain(); next != &w; next = next->nextInFocusChain()) {
        // Only what Tab stops at: not labels and frames, not the date edit's
        // own line edit, not the drop-downs (windows of their own).
        if ((next->focusPolicy() & Qt::TabFocus) && !next->focusProxy() && next->window() == &w)
            chain << next;
    }
    QCOMPARE(chain, order);

    // Caption bold in the caption colour; the controls inside stay plain.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The caption colour is the active Highlight role of the application palette.
    const QColor caption = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
    for (const char *name : {"gbDateRange", "gbFunds", "gbSynods", "GroupBox1"}) {
        const CaptionGroupBox *box = child<CaptionGroupBox>(w, name);
        QVERIFY(box->captionFont().bold());
        QCOMPARE(box->captionColor(), caption);
        QCOMPARE(box->captionFont().pixelSize(), 11);
    }
    for (const char *name : {"rbAllFunds", "cbField", "meFrom"}) {
        const QWidget *inside = child<QWidget>(w, name);
        QVERIFY(!inside->font().bold());
        QCOMPARE(inside->font().pixelSize(), 11);
        QCOMPARE(inside->palette().color(QPalette::WindowText),
                 QApplication::palette().color(QPalette::Active, QPalette::WindowText));
    }
    // The caption is drawn in its colour on the frame line.
    const QImage shot = child<CaptionGroupBox>(w, "gbFunds")->grab().toImage();
    bool captionPainted = false;
    // Scans the top strip, x 8..59 and y 0..12, where the title crosses the frame line; points are
    // scaled by devicePixelRatio because the grabbed image is in device pixels. One exactly
    // matching pixel is enough.
    for (int x = 8; x < 60 && !captionPainted; ++x)
        for (int y = 0; y < 13 && !captionPainted; ++y)
            captionPainted = shot.pixelColor(QPoint(x, y) * shot.devicePixelRatio()) == caption;
    QVERIFY(captionPainted);

    // Assistive technology can name every control.
    QCOMPARE(child<QLabel>(w, "lblFrom")->buddy(), child<DateEdit>(w, "meFrom"));
    QCOMPARE(child<QLabel>(w, "lblTo")->buddy(), child<DateEdit>(w, "meTo"));
    // Every named widget of this window, skipping Qt's internal qt_ children and widgets in other
    // windows.
    for (QWidget *c : w.findChildren<QWidget *>()) {
        if (c->objectName().isEmpty() || c->objectName().startsWith(QLatin1String("qt_"))
            || c->window() != &w)
            continue;
        // A label with text names itself, so only empty labels need an accessible name.
        if (qobject_cast<QLabel *>(c) && !qobject_cast<QLabel *>(c)->text().isEmpty())
            continue;
        // The line of a lock wait is heard as the table it names, during a wait.
        if (c->objectName() == QLatin1String("lblLockWait"))
            continue;
        // The object name is the failure message, so the control without a name is identified.
        QVERIFY2(!c->accessibleName().isEmpty(), qPrintable(c->objectName()));
    }
    w.close();
}

// Defaults when the window is first opened: People, All Funds, no field item and every synod
// selected. Closing writes the record.
void TestMain::firstRunDefaults()
{
    ScriptedMessageHost host;
    // Held by pointer so the window can be destroyed before the record is read back.
    auto w = std::make_unique<TfrmMain>();
    QVERIFY2(host.boxes().isEmpty(), qPrintable(host.texts().join('\n')));
    QCOMPARE(child<DateEdit>(*w, "meFrom")->date(), QDate(2024, 2, 1));
    QCOMPARE(child<DateEdit>(*w, "meTo")->date(), QDate(2024, 2, 29));
    QVERIFY(child<QRadioButton>(*w, "rbAllFunds")->isChecked());
    QVERIFY(child<QRadioButton>(*w, "rbPeople")->isChecked());
    QVERIFY(child<QComboBox>(*w, "cbField")->isEnabled());
    // The combo box is enabled but has no current item, which is stored as -1.
    QCOMPARE(child<QComboBox>(*w, "cbField")->currentIndex(), -1);
    QCOMPARE(child<QComboBox>(*w, "cbField")->count(), 7);
    const QStringList items = {"PIN", "Envelope Number", "VUVE Number", "Parish Code", "District",
                               "Treasurer ID", "Old PIN"};
    for (int i = 0; i < 7; ++i)
        QCOMPARE(child<QComboBox>(*w, "cbField")->itemText(i), items[i]);
    QVERIFY(!child<QPushButton>(*w, "btnSelectFunds")->isEnabled());
    QVERIFY(!child<QPushButton>(*w, "btnSelectSynods")->isEnabled());
    // FOrganizations lists the synods in id order, each paired with a TTypeRecord carrying its
    // OrgID and Name.
    QCOMPARE(w->FOrganizations.texts(), names(m_synods));
    for (int i = 0; i < w->FOrganizations.count(); ++i) {
        auto *rec = dynamic_cast<TTypeRecord *>(w->FOrganizations.objects(i));
        QVERIFY(rec);
        QCOMPARE(rec->OrgID, m_synods[i].orgId);
        QCOMPARE(rec->Name, m_synods[i].name);
    }
    QCOMPARE(w->FSelectedSynods.texts(), names(m_synods));
    QVERIFY(w->FSelectedFunds.isEmpty());

    w->close();
    w.reset();
    QVERIFY(host.boxes().isEmpty());
    const StoredSettings saved = readSettings();
    QVERIFY(saved.exists);
    QCOMPARE(saved.level, 0);
    QCOMPARE(saved.name, QStringLiteral("Tallyport"));
    // Traced: "2" for People, all synod ids, "1" for All Funds, an empty fund line and "-1" for no
    // item, each line ending in CRLF.
    QCOMPARE(saved.memo, QStringLiteral("2\r\n%1\r\n1\r\n\r\n-1\r\n").arg(ids(m_synods).join(',')));
}

// Rows pair a stored memo with the state the window should show after reading it.
void TestMain::restoreSettings_data()
{
    QTest::addColumn<QString>("memo");
    QTest::addColumn<int>("contributors");   // 0 all synods, 1 selected, 2 people
    QTest::addColumn<QStringList>("synods");
    QTest::addColumn<bool>("allFunds");
    QTest::addColumn<QStringList>("funds");
    QTest::addColumn<int>("item");
    QTest::addColumn<bool>("fieldEnabled");

    // s and f alias the cached synods and the installation's funds; s01 is "id0,id1".
    const auto &s = m_synods;
    const auto &f = m_suite.install.funds;
    const QString s01 = QStringLiteral("%1,%2").arg(s[0].orgId).arg(s[1].orgId);
    // The synod line is restored as names even when All Synods is chosen, and fund numbers become
    // descriptions.
    QTest::addRow("all synods, selected funds, field 3")
        << QStringLiteral("0\r\n%1\r\n2\r\n%2\r\n3\r\n").arg(s01).arg(f[0].number) << 0
        << QStringList{s[0].name, s[1].name} << false << QStringList{f[0].description} << 3 << true;
    // Missing lines fall back to All Funds and item 0.
    QTest::addRow("record with two lines")
        << QStringLiteral("1\r\n%1\r\n").arg(s[2].orgId) << 1 << QStringList{s[2].name} << true
        << QStringList{} << 0 << true;
    // An item outside 0..6, -1 or a non-number all give item 0 when People is not chosen.
    QTest::addRow("line 4 reads 7") << QStringLiteral("1\r\n\r\n1\r\n\r\n7\r\n") << 1 << QStringList{}
                                    << true << QStringList{} << 0 << true;
    QTest::addRow("line 4 reads -1") << QStringLiteral("0\r\n\r\n1\r\n\r\n-1\r\n") << 0 << QStringList{}
                                     << true << QStringList{} << 0 << true;
    QTest::addRow("line 4 reads a word") << QStringLiteral("0\r\n\r\n1\r\n\r\nDistrict\r\n") << 0
                                         << QStringList{} << true << QStringList{} << 0 << true;
    // With People chosen the item is 1 and the combo box disabled, whatever the record holds (5
    // here).
    QTest::addRow("people with selected funds")
        << QStringLiteral("2\r\n%1\r\n2\r\n%2,%3\r\n5\r\n").arg(s01).arg(f[1].number).arg(f[2].number) << 2
        << QStringList{s[0].name, s[1].name} << false << QStringList{f[1].description, f[2].description}
        << 1 << false;
    // Entries that are not plain numbers ("abc", "x<id>", empty) or ids that don't exist (999999,
    // 88888) are dropped; the rest keep their order.
    QTest::addRow("ids that are not numbers or no longer exist")
        << QStringLiteral("1\r\n%1,abc,999999,,%2\r\n2\r\nx%3,%3, 88888\r\n6\r\n")
               .arg(s[0].orgId).arg(s[2].orgId).arg(f[0].number)
        << 1 << QStringList{s[0].name, s[2].name} << false << QStringList{f[0].description} << 6 << true;
    // Unreadable lines give People and item 1, and the fund line "\x01" gives Selected Funds, not
    // All Funds.
    QTest::addRow("garbage lines") << QStringLiteral("zzz\r\n\"unclosed, 1\r\n\x01\r\n,,\r\n\r\n") << 2
                                   << QStringList{} << false << QStringList{} << 1 << false;
    // An empty memo gives People, All Funds, item 1 and a disabled combo box.
    QTest::addRow("empty memo") << QString() << 2 << QStringList{} << true << QStringList{} << 1 << false;
    // Bare LF line ends and blank-separated ids are read too, in stored order: s[1] before s[0].
    QTest::addRow("blank-separated ids, LF only")
        << QStringLiteral("1\n%1 %2\n1\n").arg(s[1].orgId).arg(s[0].orgId) << 1
        << QStringList{s[1].name, s[0].name} << true << QStringList{} << 0 << true;
}

// Writes the row's memo before the window is built, so the constructor reads it.
void TestMain::restoreSettings()
{
    QFETCH(QString, memo);
    QFETCH(int, contributors);
    QFETCH(QStringList, synods);
    QFETCH(bool, allFunds);
    QFETCH(QStringList, funds);
    QFETCH(int, item);
    QFETCH(bool, fieldEnabled);

    writeSettings(memo);
    ScriptedMessageHost host;
    TfrmMain w;
    QVERIFY2(host.boxes().isEmpty(), qPrintable(host.texts().join('\n')));
    QCOMPARE(child<QRadioButton>(w, "rbAllSynods")->isChecked(), contributors == 0);
    QCOMPARE(child<QRadioButton>(w, "rbSelectedSynods")->isChecked(), contributors == 1);
    QCOMPARE(child<QRadioButton>(w, "rbPeople")->isChecked(), contributors == 2);
    QCOMPARE(w.FSelectedSynods.texts(), synods);
    QCOMPARE(child<QRadioButton>(w, "rbAllFunds")->isChecked(), allFunds);
    QCOMPARE(child<QRadioButton>(w, "rbSelectedFunds")->isChecked(), !allFunds);
    QCOMPARE(w.FSelectedFunds.texts(), funds);
    QCOMPARE(child<QComboBox>(w, "cbField")->currentIndex(), item);
    QCOMPARE(child<QComboBox>(w, "cbField")->isEnabled(), fieldEnabled);
    QCOMPARE(child<QPushButton>(w, "btnSelectFunds")->isEnabled(), !allFunds);
    // Each Select button is enabled only while its Selected radio is checked.
    QCOMPARE(child<QPushButton>(w, "btnSelectSynods")->isEnabled(), contributors == 1);
    // The organisation list itself never depends on the record.
    QCOMPARE(w.FOrganizations.texts(), names(m_synods));
}

// The People row picks item 5 but expects "1", because choosing People resets the combo box to
// item 1.
void TestMain::saveChoices_data()
{
    QTest::addColumn<int>("contributors");
    QTest::addColumn<bool>("allFunds");
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("expectedFirstLine");
    QTest::addColumn<QString>("expectedLastLine");
    QTest::addRow("selected synods, field 4") << 1 << false << 4 << "1" << "4";
    QTest::addRow("all synods, PIN") << 0 << true << 0 << "0" << "0";
    QTest::addRow("people writes item 1") << 2 << false << 5 << "2" << "1";
}

void TestMain::saveChoices()
{
    QFETCH(int, contributors);
    QFETCH(bool, allFunds);
    QFETCH(int, item);
    QFETCH(QString, expectedFirstLine);
    QFETCH(QString, expectedLastLine);

    // An existing record keeps its level and name; only the memo changes.
    writeSettings(QStringLiteral("0\r\n\r\n1\r\n\r\n0\r\n"), 7, QStringLiteral("Kept Name"));
    const auto &f = m_suite.install.funds;
    ScriptedMessageHost host;
    {
        TfrmMain w;
        w.show();
        // The fund radio is clicked first, and the item is set before the contributor radio, so
        // that clicking People overrides item 5 (see radioHandlers).
        QTest::mouseClick(child<QRadioButton>(w, allFunds ? "rbAllFunds" : "rbSelectedFunds"), Qt::LeftButton);
        child<QComboBox>(w, "cbField")->setCurrentIndex(item);
        QRadioButton *rb = child<QRadioButton>(w, contributors == 0   ? "rbAllSynods"
                                                  : contributors == 1 ? "rbSelectedSynods"
                                                                      : "rbPeople");
        QTest::mouseClick(rb, Qt::LeftButton);
        QVERIFY(rb->isChecked());
        // What a picker would leave: names and descriptions, in the user's order and case.
        w.FSelectedSynods.setTexts({m_synods[2].name.toUpper(), m_synods[0].name, QStringLiteral("Gone Synod")});
        // A lower-cased description still maps to its fund number.
        w.FSelectedFunds.setTexts({f[2].description, f[0].description.toLower()});
        w.close();
    }
    QVERIFY(host.boxes().isEmpty());
    const StoredSettings saved = readSettings();
    QCOMPARE(saved.level, 7);
    QCOMPARE(saved.name, QStringLiteral("Kept Name"));
    // Names map to ids ignoring case and keep the user's order, and the unknown "Gone Synod" is
    // dropped. Traced for the first row: "1", s2,s0, "2", f2,f0, "4". Both id lines are written
    // even when All Synods or All Funds is chosen.
    QCOMPARE(saved.memo, QStringLiteral("%1\r\n%2,%3\r\n%4\r\n%5,%6\r\n%7\r\n")
                             .arg(expectedFirstLine)
                             .arg(m_synods[2].orgId)
                             .arg(m_synods[0].orgId)
                             .arg(allFunds ? "1" : "2")
                             .arg(f[2].number)
                             .arg(f[0].number)
                             .arg(expectedLastLine));
}

// Two organisations whose names differ only in case: 9001 "Grace Chapel" and 9002 "GRACE CHAPEL".
void TestMain::namesDifferingOnlyInCase()
{
    addOrganization(9001, QStringLiteral("Grace Chapel"), 2);
    addOrganization(9002, QStringLiteral("GRACE CHAPEL"), 2);
    ScriptedMessageHost host;
    {
        TfrmMain w;
        QVERIFY(w.FOrganizations.texts().contains(QStringLiteral("GRACE CHAPEL")));
        QTest::mouseClick(child<QRadioButton>(w, "rbSelectedSynods"), Qt::LeftButton);
        w.FSelectedSynods.setTexts({QStringLiteral("GRACE CHAPEL"), QStringLiteral("Grace Chapel")});
        w.close();
    }
    // Both picked names resolve to 9001, the lower id, and the duplicate is written twice.
    QCOMPARE(readSettings().memo, QStringLiteral("1\r\n9001,9001\r\n1\r\n\r\n-1\r\n"));
}

void TestMain::organisationNameWithQuotesAndCommas()
{
    // A name holding a comma and quotes, which must not split the comma-separated synod line.
    const QString name = QStringLiteral("St. John's, \"Upper\" Parish");
    addOrganization(9003, name, 1);
    ScriptedMessageHost host;
    {
        TfrmMain w;
        QVERIFY(w.FOrganizations.texts().contains(name));
        QTest::mouseClick(child<QRadioButton>(w, "rbSelectedSynods"), Qt::LeftButton);
        w.FSelectedSynods.setTexts({name});
        w.close();
    }
    // The record stores only the id, 9003, so the punctuation never reaches the memo.
    QCOMPARE(readSettings().memo, QStringLiteral("1\r\n9003\r\n1\r\n\r\n-1\r\n"));
    TfrmMain again;
    // Reopening maps the stored id back to the full name.
    QCOMPARE(again.FSelectedSynods.texts(), QStringList{name});
    again.close();
    QVERIFY(host.boxes().isEmpty());
}

// Closing while the reports table's file is locked: the window still closes, shows one message and
// leaves the record as it was.
void TestMain::settingsTableCannotBeWritten()
{
    const QString before = QStringLiteral("0\r\n%1\r\n1\r\n\r\n2\r\n").arg(m_synods[0].orgId);
    writeSettings(before);
    ScriptedMessageHost host;
    data::Engine::instance().setLockSettings({1, 3});
    auto w = std::make_unique<TfrmMain>();
    w->show();
    // A change from the stored "0", so the window has something new to save.
    QTest::mouseClick(child<QRadioButton>(*w, "rbPeople"), Qt::LeftButton);
    {
        FileLock lock(m_suite.dataFile(kReports));
        QVERIFY(lock.locked());
        // The lock is held only while close() runs; close still returns true.
        QVERIFY(w->close());
    }
    QVERIFY(!w->isVisible());
    w.reset();
    data::Engine::instance().setLockSettings({});
    // Exactly one plain box with only an Ok button, with this exact text.
    QCOMPARE(host.texts(), QStringList{QStringLiteral("Cound Not Save Report.")});
    QCOMPARE(host.boxes().at(0).kind, MessageKind::Plain);
    QCOMPARE(host.boxes().at(0).buttons, platform::MessageButtons(platform::MessageButton::Ok));
    QCOMPARE(readSettings().memo, before);
    // The reports table is not left open after the failed save.
    QVERIFY(!anyOpen({kReports}));
}

// Another program holds the settings table's write lock when the window
// closes: the window stays alive through the wait and takes no other input.
void TestMain::settingsTableLockedAtClose()
{
    // The record before close; the locked write must leave it unchanged.
    const QString before = QStringLiteral("0\r\n%1\r\n1\r\n\r\n2\r\n").arg(m_synods[0].orgId);
    writeSettings(before);
    ScriptedMessageHost host;
    data::Engine::instance().setLockSettings({3, 400});
    auto w = std::make_unique<TfrmMain>();
    w->show();
    // Holds the reports file across close(), so the window has to wait on it.
    LockHolder holder(m_suite.dataFile(kReports));
    QVERIFY(holder.locked());
    bool exportStarted = false;
    // Runs during the wait: clicks Export, and counts an export as started if the window reports
    // exporting or the cancel flag was cleared.
    LockWaitProbe probe(w->lockWait(), [&] {
        QTest::mouseClick(child<QPushButton>(*w, "btnExport"), Qt::LeftButton);
        exportStarted = w->exporting() || !w->cancelFlag().isSet();
    });
    // Set beforehand so that a cleared flag shows an export began.
    w->cancelFlag().set();   // an export would clear it
    QVERIFY(w->close());
    data::Engine::instance().setLockSettings({});
    QVERIFY(!w->isVisible());
    const LockWaitProbe::Seen seen = probe.seen();
    // During the wait the line was shown, the busy cursor was up and the window repainted at least
    // once; the override cursor is gone afterwards.
    QVERIFY(seen.shown);
    QVERIFY(seen.busyCursor);
    QVERIFY2(seen.line.contains(QLatin1String("awgerpt")), qPrintable(seen.line));
    QVERIFY(seen.paints > 0);
    QVERIFY(!exportStarted);
    QVERIFY(!QApplication::overrideCursor());
    // When the tries run out: the message as before, the record as it was.
    QCOMPARE(host.texts(), QStringList{QStringLiteral("Cound Not Save Report.")});
    // Released before the window is destroyed, so the record can be read back.
    holder.release();
    w.reset();
    QCOMPARE(readSettings().memo, before);
}

// The window is not shown yet while it opens: the line of the wait shows in
// a small window of its own.
void TestMain::organisationsLockedWhileOpening()
{
    // The organisations file is locked before construction, so the wait happens inside the
    // constructor.
    ScriptedMessageHost host;
    data::Engine::instance().setLockSettings({3, 400});
    LockHolder holder(m_suite.dataFile(kOrgs));
    QVERIFY(holder.locked());
    // A probe with no action, which only records what the wait showed.
    LockWaitProbe probe{std::function<void()>()};
    auto w = std::make_unique<TfrmMain>();
    data::Engine::instance().setLockSettings({});
    const LockWaitProbe::Seen seen = probe.seen();
    QVERIFY(seen.shown);
    // The line showed in a window of its own and named the organisations table.
    QVERIFY(seen.ownWindow);
    QVERIFY(seen.lineVisible);
    QVERIFY2(seen.line.contains(kOrgs), qPrintable(seen.line));
    QVERIFY(seen.busyCursor);
    QVERIFY(seen.paints > 0);
    QVERIFY(!QApplication::overrideCursor());
    // No top-level label window is left visible after the wait.
    for (QWidget *top : QApplication::topLevelWidgets())
        QVERIFY(!(qobject_cast<QLabel *>(top) && top->isVisible()));
    // The engine's error once the tries ran out, and the window's defaults.
    QCOMPARE(host.boxes().size(), 1);
    // One box once the wait gave up, mentioning the lock; the dates still take their defaults.
    QVERIFY2(host.boxes().at(0).text.contains(QLatin1String("locked")), qPrintable(host.texts().join('\n')));
    QCOMPARE(child<DateEdit>(*w, "meFrom")->date(), QDate(2024, 2, 1));
    QCOMPARE(child<DateEdit>(*w, "meTo")->date(), QDate(2024, 2, 29));
    holder.release();
    // Shown and closed only after the lock is released.
    w->show();
    w->close();
}

void TestMain::startUpFailureKeepsRecord()
{
    // Without the organisation table the window opens with the engine's
    // message; closing it must not overwrite the saved choices with defaults.
    const QString before = QStringLiteral("1\r\n%1\r\n2\r\n%2\r\n3\r\n")
                               .arg(m_synods[1].orgId)
                               .arg(m_suite.install.funds[0].number);
    // The record before start-up; it must survive a close after a failed start.
    writeSettings(before);
    const QString file = m_suite.dataFile(kOrgs);
    // Moving the organisations file aside makes the window's start-up fail.
    QVERIFY(QFile::rename(file, file + QStringLiteral(".aside")));
    ScriptedMessageHost host;
    {
        TfrmMain w;
        // The start-up failure shows one error box titled with the application title.
        QCOMPARE(host.boxes().size(), 1);
        QCOMPARE(host.boxes().at(0).kind, MessageKind::Error);
        QCOMPARE(host.boxes().at(0).title, QStringLiteral("Tallyport"));
        w.show();
        // Close still succeeds after the failed start.
        QVERIFY(w.close());
    }
    // The file is moved back before the checks below.
    QVERIFY(QFile::rename(file + QStringLiteral(".aside"), file));
    // The second box is the save failure, and the memo is unchanged rather than replaced by
    // defaults.
    QCOMPARE(host.boxes().size(), 2);
    QCOMPARE(host.boxes().at(1).text, QStringLiteral("Cound Not Save Report."));
    QCOMPARE(readSettings().memo, before);
}

void TestMain::levelTableWithoutRows()
{
    // Empties the organisation levels table before the window opens.
    data::Table levels;
    data::catalogue::bindToData(levels, data::catalogue::kOrgLevels);
    levels.emptyTable();
    ScriptedMessageHost host;
    TfrmMain w;
    QVERIFY2(host.boxes().isEmpty(), qPrintable(host.texts().join('\n')));
    // No bottom level: every organisation is listed.
    QCOMPARE(w.FOrganizations.count(), m_suite.install.synods.size() + m_suite.install.congregations.size());
    w.close();
}

void TestMain::missingFieldDescriptions()
{
    // A key that is missing still adds an item (the row the table stands on).
    data::Table fields;
    // Empties the field description table; the combo box still has seven items with the usual
    // first texts.
    data::catalogue::bindToData(fields, data::catalogue::kFieldDescriptions);
    fields.emptyTable();
    ScriptedMessageHost host;
    TfrmMain w;
    QCOMPARE(child<QComboBox>(w, "cbField")->count(), 7);
    QCOMPARE(child<QComboBox>(w, "cbField")->itemText(0), QStringLiteral("PIN"));
    QCOMPARE(child<QComboBox>(w, "cbField")->itemText(1), QStringLiteral("Envelope Number"));
    w.close();
}

// Radio handlers: each Select button follows its Selected radio, and People disables the field
// list.
void TestMain::radioHandlers()
{
    ScriptedMessageHost host;
    TfrmMain w;
    w.show();
    const auto click = [&w](const char *radio) { QTest::mouseClick(child<QRadioButton>(w, radio), Qt::LeftButton); };
    const QPushButton *selectFunds = child<QPushButton>(w, "btnSelectFunds");
    const QPushButton *selectSynods = child<QPushButton>(w, "btnSelectSynods");
    QComboBox *field = child<QComboBox>(w, "cbField");
    click("rbSelectedFunds");
    QVERIFY(selectFunds->isEnabled());
    click("rbAllFunds");
    QVERIFY(!selectFunds->isEnabled());

    click("rbAllSynods");
    QVERIFY(field->isEnabled());
    QVERIFY(!selectSynods->isEnabled());
    // Item 4 is chosen before People, to show People resets it.
    field->setCurrentIndex(4);
    click("rbPeople");
    QVERIFY(!field->isEnabled());
    // People moves the combo box to item 1.
    QCOMPARE(field->currentIndex(), 1);
    click("rbSelectedSynods");
    QVERIFY(selectSynods->isEnabled());
    QVERIFY(field->isEnabled());
    QCOMPARE(field->currentIndex(), 1);   // keeps its item
    w.close();
}

// Under United States settings the dates show as M/d/yyyy, e.g. 2/1/2024 for 2024-02-01.
void TestMain::dateEditsTodayAndFormat()
{
    ScriptedMessageHost host;
    platform::setRegionalOverride(platform::RegionalSettings::unitedStates());
    TfrmMain w;
    w.show();
    DateEdit *from = child<DateEdit>(w, "meFrom");
    DateEdit *to = child<DateEdit>(w, "meTo");
    QCOMPARE(from->date(), QDate(2024, 2, 1));
    QCOMPARE(from->text(), QStringLiteral("2/1/2024"));
    QCOMPARE(to->text(), QStringLiteral("2/29/2024"));
    // The drop-down calendar's Today button picks the (fixed) current date.
    TodayCalendar *calendar = from->todayCalendar();
    QVERIFY(calendar);
    QCOMPARE(from->calendarWidget(), calendar);
    QCOMPARE(calendar->todayButton()->text(), QStringLiteral("Today"));
    QVERIFY(!calendar->todayButton()->accessibleName().isEmpty());
    calendar->todayButton()->click();
    // Today sets only meFrom, to the fixed date 2024-03-15; meTo keeps 2024-02-29.
    QCOMPARE(from->date(), QDate(2024, 3, 15));
    QCOMPARE(to->date(), QDate(2024, 2, 29));
    // Resets the regional settings so later tests use the default pattern.
    platform::setRegionalOverride(std::nullopt);
    w.close();
}

// Each date edit shows the whole date, whatever the pattern in force; the
// window grows only for a pattern longer than the form was drawn for, and
// nothing overlaps then.
void TestMain::wholeDatesUnderEveryPattern_data()
{
    // Rows pair a date pattern with whether the window must widen beyond 323 pixels.
    QTest::addColumn<platform::RegionalSettings>("settings");
    QTest::addColumn<bool>("grows");
    QTest::addRow("United States") << platform::RegionalSettings::unitedStates() << false;
    QTest::addRow("German") << platform::RegionalSettings::commaDecimal() << false;
    QTest::addRow("C") << platform::RegionalSettings::fromLocale(QLocale::c()) << false;
    QTest::addRow("Hungarian") << platform::RegionalSettings::fromLocale(QLocale("hu_HU")) << true;
    QTest::addRow("Bulgarian") << platform::RegionalSettings::fromLocale(QLocale("bg_BG")) << true;
    // A pattern with full day and month names, longer than any locale row.
    platform::RegionalSettings names = platform::RegionalSettings::unitedStates();
    names.shortDateFormat = QStringLiteral("dddd d MMMM yyyy");
    QTest::addRow("day and month names") << names << true;
}

void TestMain::wholeDatesUnderEveryPattern()
{
    QFETCH(platform::RegionalSettings, settings);
    QFETCH(bool, grows);
    ScriptedMessageHost host;
    platform::setRegionalOverride(settings);
    // Clears the override even when a failed check ends the test early.
    const auto restore = qScopeGuard([] { platform::setRegionalOverride(std::nullopt); });
    TfrmMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    DateEdit *from = child<DateEdit>(w, "meFrom");
    DateEdit *to = child<DateEdit>(w, "meTo");
    QCOMPARE(from->displayFormat(), settings.shortDateFormat);
    for (DateEdit *edit : {from, to}) {
        auto *line = edit->findChild<QLineEdit *>();
        QVERIFY(line);
        // Usable width: the line edit's contents width less its text margins and a 4-pixel
        // allowance.
        const int room = line->contentsRect().width() - line->textMargins().left() - line->textMargins().right() - 4;
        for (int month = 1; month <= 12; ++month) {
            // Days 22..28 are seven days in a row, so across twelve months every weekday and every
            // month name is measured with two-digit days.
            for (int day = 22; day <= 28; ++day) {
                const QString text = edit->locale().toString(QDate(2026, month, day), settings.shortDateFormat);
                QVERIFY2(line->fontMetrics().horizontalAdvance(text) <= room, qPrintable(text));
            }
        }
    }
    const QLabel *between = child<QLabel>(w, "lblTo");
    const CaptionGroupBox *range = child<CaptionGroupBox>(w, "gbDateRange");
    const QFrame *buttons = child<QFrame>(w, "pnlButtons");
    // The label between the edits and the edits themselves must not overlap, and meTo must end
    // more than 4 pixels inside the box.
    QVERIFY(from->geometry().right() < between->geometry().left());
    QVERIFY(between->geometry().right() < to->geometry().left());
    QVERIFY(to->geometry().right() < range->width() - 4);
    // Gaps the form was drawn with: range box right edge 5+224-1=228 and panel at 240 give 12;
    // panel right 240+78-1=317 in a 323 window gives 6.
    QCOMPARE(buttons->x() - range->geometry().right(), 12);
    QCOMPARE(w.width() - buttons->geometry().right(), 6);
    QCOMPARE(child<CaptionGroupBox>(w, "gbFunds")->width(), range->width());
    // The window widens exactly when the row says it should.
    QCOMPARE(w.width() > 323, grows);
    w.close();
}

// Enter moves the focus on instead of acting: Return from meFrom goes to meTo, keypad Enter from
// meTo goes to rbAllFunds.
void TestMain::enterMovesFocus()
{
    ScriptedMessageHost host;
    TfrmMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    DateEdit *to = child<DateEdit>(w, "meTo");
    QComboBox *field = child<QComboBox>(w, "cbField");
    child<DateEdit>(w, "meFrom")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), to);
    const QDate before = to->date();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    QCOMPARE(QApplication::focusWidget(), child<QRadioButton>(w, "rbAllFunds"));
    // Moving on does not change the date.
    QCOMPARE(to->date(), before);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    // Return in the field list lands on Export, and the window stays open.
    QCOMPARE(QApplication::focusWidget(), child<QPushButton>(w, "btnExport"));
    QVERIFY(w.isVisible());
    w.close();
}

// A leftover extract table with one row is replaced by an empty five-field table while the window
// is open.
void TestMain::extractTableLifetime()
{
    // A table left behind by an earlier run is replaced by an empty one.
    data::Table stale;
    data::catalogue::bindToData(stale, data::catalogue::kExtractTable);
    stale.createTable(data::catalogue::extractTable());
    stale.open();
    stale.append();
    stale.fieldByName(QStringLiteral("Congregation ID")).setAsString(QStringLiteral("left over"));
    stale.post();
    // Closed so the window can replace the table.
    stale.close();

    ScriptedMessageHost host;
    auto w = std::make_unique<TfrmMain>();
    QVERIFY(w->tbExtractTable.active());
    QCOMPARE(w->tbExtractTable.recordCount(), 0);
    QCOMPARE(w->tbExtractTable.fieldCount(), 5);
    QVERIFY(QFile::exists(m_suite.dataFile(QStringLiteral("ExtractTable"))));
    w->close();
    w.reset();
    QVERIFY(host.boxes().isEmpty());
    // After destruction the extract table no longer exists, and none of the four tables is left
    // open.
    QVERIFY(!stale.exists());
    QVERIFY(!anyOpen({kOrgs, QString::fromLatin1(data::catalogue::kFunds), kReports,
                      QString::fromLatin1(data::catalogue::kExtractTable)}));
}

// Closing either picker without choices leaves both lists as they were.
void TestMain::selectButtonsKeepLists()
{
    // Selected Synods and Selected Funds are both stored, so both Select buttons are enabled.
    writeSettings(QStringLiteral("1\r\n%1\r\n2\r\n%2\r\n0\r\n").arg(m_synods[0].orgId).arg(m_suite.install.funds[0].number));
    ScriptedMessageHost host;
    TfrmMain w;
    w.show();
    const QStringList synods = w.FSelectedSynods.texts();
    const QStringList funds = w.FSelectedFunds.texts();
    for (const char *select : {"btnSelectSynods", "btnSelectFunds"}) {
        // Closes each dialog as soon as it shows; shown() counts it.
        ModalDriver<QDialog> driver([](QDialog &dlg) { dlg.close(); });
        QTest::mouseClick(child<QPushButton>(w, select), Qt::LeftButton);
        QCOMPARE(driver.shown(), 1);
    }
    QCOMPARE(w.FSelectedSynods.texts(), synods);
    QCOMPARE(w.FSelectedFunds.texts(), funds);
    w.close();
}

void TestMain::pickedSynodBringsItsCongregations()
{
    // One synod picked in the real picker: the export takes that synod and
    // the organisations whose parent it is, nothing else, and the choice
    // survives a restart.
    const DemoSuite::Installation &inst = m_suite.install;
    // The first synod that is parent to at least one congregation.
    const DemoSuite::Organization *picked = nullptr;
    for (const DemoSuite::Organization &s : inst.synods)
        for (const DemoSuite::Organization &c : inst.congregations)
            if (c.parentId == s.orgId && !picked)
                picked = &s;
    QVERIFY(picked);
    // A gift for every organisation in the default range (February).
    const int fund = inst.funds.first().number;
    // Expected pins: the picked synod and each organisation whose parent it is.
    QSet<QString> expected{picked->pin};
    for (const auto *list : {&inst.synods, &inst.congregations}) {
        for (const DemoSuite::Organization &o : *list) {
            // Every organisation gets a gift on 2024-02-10, inside the default February range, so
            // only the synod choice limits the export.
            suiterows::addGift(o.familyNumber, 1, QDate(2024, 2, 10), fund, QStringLiteral("7.00"));
            if (o.parentId == picked->orgId)
                expected.insert(o.pin);
        }
    }
    // The picked synod must bring at least one congregation.
    QVERIFY(expected.size() > 1);

    ScriptedMessageHost host;
    auto w = std::make_unique<TfrmMain>();
    w->show();
    QTest::mouseClick(child<QRadioButton>(*w, "rbSelectedSynods"), Qt::LeftButton);
    QVERIFY(child<QPushButton>(*w, "btnSelectSynods")->isEnabled());
    ModalDriver<TfrmSelection> driver([&](TfrmSelection &f) {
        // Clears the picker's selection, selects the picked name in the source list, adds it and
        // closes.
        QTest::mouseClick(child<TzeltButton>(f, "btnRemoveAllRec"), Qt::LeftButton);
        QListView *list = child<QListView>(f, "lbSource");
        const EntryList &source = f.sourceEntries();
        for (int row = 0; row < source.count(); ++row) {
            if (source.text(row) == picked->name) {
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(source.index(row)).center());
                break;
            }
        }
        QTest::mouseClick(child<TzeltButton>(f, "btnAddRec"), Qt::LeftButton);
        QTest::mouseClick(child<TzeltButton>(f, "btnClose"), Qt::LeftButton);
    });
    QTest::mouseClick(child<QPushButton>(*w, "btnSelectSynods"), Qt::LeftButton);
    QCOMPARE(driver.shown(), 1);
    QCOMPARE(w->FSelectedSynods.texts(), QStringList{picked->name});

    // The first '|'-separated field of each extract row is the pin.
    w->BuildExtract();
    QSet<QString> exported;
    for (const QString &row : suiterows::extractRows(w->tbExtractTable))
        exported.insert(row.section(QLatin1Char('|'), 0, 0));
    QCOMPARE(exported, expected);

    w->close();
    w.reset();
    // A new window restores Selected Synods and the picked name.
    TfrmMain again;
    QVERIFY(child<QRadioButton>(again, "rbSelectedSynods")->isChecked());
    QCOMPARE(again.FSelectedSynods.texts(), QStringList{picked->name});
    again.close();
    QVERIFY(host.boxes().isEmpty());
}

void TestMain::pickedFundsAloneAreExported()
{
    using namespace suiterows;
    // Only these three funds, one person and three gifts exist.
    emptyTable(kGifts);
    emptyTable(kPeople);
    emptyTable(kFunds);
    addFund(901, QStringLiteral("100"), QStringLiteral("Building Fund - 42"));
    addFund(902, QStringLiteral("200"), QStringLiteral("Missions - 1234567"));
    addFund(903, QStringLiteral("AB"), QStringLiteral("Anything"));
    addPerson(QStringLiteral("FAM1"), 1, QStringLiteral("E1"));
    addGift(QStringLiteral("FAM1"), 1, QDate(2024, 2, 5), 901, QStringLiteral("10"));
    addGift(QStringLiteral("FAM1"), 1, QDate(2024, 2, 6), 902, QStringLiteral("20"));
    addGift(QStringLiteral("FAM1"), 1, QDate(2024, 2, 7), 903, QStringLiteral("30"));

    ScriptedMessageHost host;
    QStringList picked;
    {
        TfrmMain w;
        w.show();
        QTest::mouseClick(child<QRadioButton>(w, "rbPeople"), Qt::LeftButton);
        QTest::mouseClick(child<QRadioButton>(w, "rbSelectedFunds"), Qt::LeftButton);
        // In the grid, Code order: 100, 200, AB. Pick AB, then 100.
        ModalDriver<TfrmFundSelection> driver([&](TfrmFundSelection &dlg) {
            FundGrid *grid = child<FundGrid>(dlg, "dxFund");
            grid->clearSelection();
            // Row 2 (AB, "Anything") and then row 0 ("Building Fund - 42"), Ctrl-clicked so both
            // stay selected; descriptions are recorded in pick order.
            for (int row : {2, 0}) {
                picked << dlg.dsFund->description(row);
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier,
                                  grid->visualRect(dlg.dsFund->index(row, 0)).center());
            }
            QTest::mouseClick(child<QToolButton>(dlg, "btnAddRec"), Qt::LeftButton);
            QTest::mouseClick(child<QPushButton>(dlg, "btnClose"), Qt::LeftButton);
        });
        QTest::mouseClick(child<QPushButton>(w, "btnSelectFunds"), Qt::LeftButton);
        QCOMPARE(driver.shown(), 1);
        QCOMPARE(picked, (QStringList{QStringLiteral("Anything"), QStringLiteral("Building Fund - 42")}));
        QCOMPARE(w.FSelectedFunds.texts(), picked);
        w.BuildExtract();
        // Only the gifts to funds 901 and 903 appear, in date order; the 2024-02-06 gift to 902 is
        // left out.
        QCOMPARE(extractRows(w.tbExtractTable),
                 (QStringList{QStringLiteral("E1|42|2024-02-05|10"), QStringLiteral("E1|AB|2024-02-07|30")}));
        w.close();
    }
    // The fourth memo line holds the fund numbers in pick order: 903 then 901.
    QCOMPARE(readSettings().memo.split(QStringLiteral("\r\n")).value(3), QStringLiteral("903,901"));
    TfrmMain again;
    QVERIFY(child<QRadioButton>(again, "rbSelectedFunds")->isChecked());
    QCOMPARE(again.FSelectedFunds.texts(), picked);
    again.close();
    QVERIFY2(host.boxes().isEmpty(), qPrintable(host.texts().join('\n')));
}

// btnCancel starts hidden, so it is shown before the click; the click sets the cancel flag.
void TestMain::cancelButtonSetsFlag()
{
    ScriptedMessageHost host;
    TfrmMain w;
    w.show();
    child<QPushButton>(w, "btnCancel")->show();
    QVERIFY(!w.cancelFlag().isSet());
    QTest::mouseClick(child<QPushButton>(w, "btnCancel"), Qt::LeftButton);
    QVERIFY(w.cancelFlag().isSet());
    w.close();
}

// Exit hides the window and saves once; a later close leaves the record alone.
void TestMain::exitClosesAndSavesOnce()
{
    ScriptedMessageHost host;
    auto w = std::make_unique<TfrmMain>();
    w->show();
    QTest::mouseClick(child<QRadioButton>(*w, "rbAllSynods"), Qt::LeftButton);
    w->FSelectedSynods.setTexts({m_synods[1].name});
    QTest::mouseClick(child<QPushButton>(*w, "btnExit"), Qt::LeftButton);
    QVERIFY(!w->isVisible());
    const QString first = readSettings().memo;
    // "0" for All Synods, then the id of the one selected name.
    QCOMPARE(first, QStringLiteral("0\r\n%1\r\n1\r\n\r\n-1\r\n").arg(m_synods[1].orgId));
    // A second close must not read the saved ids as names.
    w->close();
    w.reset();
    // The record after the second close equals the first save.
    QCOMPARE(readSettings().memo, first);
    QVERIFY(host.boxes().isEmpty());
}

// Creates the application object the widgets need and runs every slot of TestMain.
QTEST_MAIN(TestMain)
#include "tst_main.moc"
