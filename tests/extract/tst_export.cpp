// The export of the main window: the builder run from the window, the save
// dialog and the export driver, run against a tiny suite installation. What
// the builder makes of the choices is tested without a window in tst_builder.

#include "extract/DirectoryList.h"
#include "extract/Main.h"
#include "extract/rptExtracts.h"

#include "controls/DateEdit.h"
#include "controls/FormFonts.h"
#include "data/Catalogue.h"
#include "gui/Application.h"
#include "platform/Clock.h"
#include "platform/MessageHost.h"
#include "FormChild.h"
#include "LockHolder.h"
#include "LockWaitProbe.h"
#include "ModalDriver.h"
#include "RecordingExcel.h"
#include "SuiteFixture.h"
#include "SuiteRows.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>

using platform::MessageButton;
using platform::MessageKind;
using platform::ScriptedMessageHost;

namespace {

using namespace suiterows;

// Goes through the shared suiterows helper, so each test compares the rows the export built
// without reading the window's extract table itself.
QStringList extractRows(TfrmMain &w)
{
    return suiterows::extractRows(w.tbExtractTable);
}

// Acts on the save dialog as soon as it is shown.
using DialogDriver = ModalDriver<TfrmExtract>;

// Puts the dialog on a folder, types the name, picks the type and saves. A
// folder the list cannot show leaves the dialog unsaved, which the driver
// then closes, and the test fails on the file it does not find.
std::function<void(TfrmExtract &)> saveAs(const QString &folder, const QString &name, int type = -1)
{
    // The lambda captures folder, name and type by value, so they are still valid when the driver
    // runs it later, once the dialog is shown.
    return [=](TfrmExtract &d) {
        // setDirectory returns false when the list cannot show the folder; returning here leaves
        // Save unclicked, so the dialog stays open until the driver closes it.
        if (!child<TDirectoryListBox>(d, "dlbDirectory")->setDirectory(folder)) {
            qWarning("the folder list cannot show %s", qPrintable(folder));
            return;
        }
        child<QLineEdit>(d, "ebFileName")->setText(name);
        // A negative type, the default -1, leaves the combo box on whatever the dialog chose as it
        // opened; deliver relies on this to test the default type.
        if (type >= 0)
            child<QComboBox>(d, "cbFileType")->setCurrentIndex(type);
        QTest::mouseClick(child<QPushButton>(d, "btnSave"), Qt::LeftButton);
    };
}

QByteArray readAll(const QString &file)
{
    QFile f(file);
    // A file that cannot be opened reads as the marker "<missing>" rather than as empty bytes, so
    // a missing file and an empty file compare differently.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

// Every slot runs against a fresh suite installation and a fresh output folder, because init
// replaces both before each test function and before each data row.
class TestExport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void composeFileName_data();
    void composeFileName();
    void cancelDuringBuilding();
    void onlyCancelActsWhileExporting();
    void lockedGiftTable_data();
    void lockedGiftTable();
    void unstorableRowEndsExport();
    void saveDialogLayout();
    void deliver_data();
    void deliver();
    void forbiddenCharacters_data();
    void forbiddenCharacters();
    void defaultFolder();
    void writeFailures_data();
    void writeFailures();
    void cancelDuringWriting_data();
    void cancelDuringWriting();
    void sharingWhileExporting();

private:
    // Rebuilt by setUpConnected in init before every test, so rows added or tables damaged by one
    // test never reach the next.
    SuiteFixture m_suite;
    // Held by pointer so init can swap in a new empty folder; assigning the new QTemporaryDir
    // destroys the old one, which removes its folder.
    std::unique_ptr<QTemporaryDir> m_out;
};

// With today fixed on 15 March 2024, the window opens on the range 1 to 29 February, which is
// where init puts its gifts.
void TestExport::initTestCase()
{
    LoadFormFonts();
    gui::Application::setTitle(QStringLiteral("Tallyport"));
    platform::setTodayOverride(QDate(2024, 3, 15));
}

void TestExport::init()
{
    // Cleared before each test, so retry settings changed by lockedGiftTable cannot outlast it,
    // even when that test fails before it restores them.
    data::Engine::instance().setLockSettings({});
    QVERIFY(m_suite.setUpConnected(QDate(2024, 3, 15)));
    // Replacing the pointer destroys the previous test's folder along with everything written into
    // it.
    m_out = std::make_unique<QTemporaryDir>();
    QVERIFY(m_out->isValid());
    // Gifts the driver tests can count on: five in the default range.
    const DemoSuite::Person &p = m_suite.install.people.first();
    const int fund = m_suite.install.funds.first().number;
    // Amounts 1.25 to 5.25 on 1 to 5 February, all for the first person and the first fund.
    for (int day = 1; day <= 5; ++day)
        addGift(p.familyNumber, p.individualNumber, QDate(2024, 2, day), fund, QStringLiteral("%1.25").arg(day));
}

// The rows cover the type-to-extension map (0 csv, 1 txt, 2 htm, 3 xls), a name with a full stop
// kept whatever the type, the root folder, and an empty name that still takes the extension: ""
// with type 3 gives "/d/.xls".
void TestExport::composeFileName_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("expected");
    QTest::addRow("HTML") << "/home/u/Documents" << "Gifts" << 2 << "/home/u/Documents/Gifts.htm";
    QTest::addRow("CSV") << "/d" << "Gifts" << 0 << "/d/Gifts.csv";
    QTest::addRow("fixed length") << "/d" << "Gifts" << 1 << "/d/Gifts.txt";
    QTest::addRow("own extension kept") << "/d" << "Gifts.txt" << 0 << "/d/Gifts.txt";
    // "my.report" with type 3 stays "my.report": any full stop in the name counts as an extension,
    // even one that matches no file type.
    QTest::addRow("any full stop") << "/d" << "my.report" << 3 << "/d/my.report";
    // "/" joined with "Untitled" must give "/Untitled.xls", not "//Untitled.xls".
    QTest::addRow("root gives one separator") << "/" << "Untitled" << 3 << "/Untitled.xls";
    QTest::addRow("empty name") << "/d" << "" << 3 << "/d/.xls";
}

void TestExport::composeFileName()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(int, type);
    QFETCH(QString, expected);
    // The int is cast straight to FileType, so the test numbers follow the order of the dialog's
    // type list.
    QCOMPARE(ComposeExtractFileName(folder, name, FileType(type)), expected);
}

// Builds, by hand, the rows the first two contributors give, then runs a real export and cancels
// at the third servicing. The extract must hold exactly those rows, with no box shown and the
// progress display put away.
void TestExport::cancelDuringBuilding()
{
    ScriptedMessageHost host;
    TfrmMain w;
    w.show();
    // Each contributor's gifts, by the same code, for what the first two give.
    w.PrepareExport();
    w.tblPeople.open();
    QStringList firstTwo;
    w.tblPeople.first();
    // tblPeople is moved on after each contributor, so two turns cover the first two people in
    // table order.
    for (int i = 0; i < 2; ++i, w.tblPeople.next())
        w.AddGiftsForContributor(w.tblPeople.fieldByName("Family_Number").asString(),
                                 w.tblPeople.fieldByName("Envelope_Number").asString(),
                                 w.tblPeople.fieldByName("Individual_Number").asInteger());
    firstTwo = extractRows(w);
    QVERIFY(!firstTwo.isEmpty());

    int calls = 0;
    bool barAndCancelShown = true;
    QStringList labels;
    // The hook runs at each servicing of the window during the export; clicking Cancel on the
    // third call leaves the rows of the two contributors before it.
    w.uiHook = [&] {
        barAndCancelShown = barAndCancelShown && child<QProgressBar>(w, "pb1")->isVisible()
                            && child<QPushButton>(w, "btnCancel")->isVisible();
        labels << child<QLabel>(w, "lblSimpleText")->text();
        if (++calls == 3)
            QTest::mouseClick(child<QPushButton>(w, "btnCancel"), Qt::LeftButton);
    };
    // Rejecting the dialog is only a fallback; shown() staying 0 proves the cancelled build never
    // reached the save dialog.
    DialogDriver driver([](TfrmExtract &d) { d.reject(); });
    QTest::mouseClick(child<QPushButton>(w, "btnExport"), Qt::LeftButton);
    QCOMPARE(calls, 3);
    QVERIFY(barAndCancelShown);
    // All three calls came during building; the label never moved on to the writing stage.
    QCOMPARE(labels, QStringList(3, QStringLiteral("Building File")));
    QCOMPARE(driver.shown(), 0);
    // A cancel during building ends silently, unlike a cancel while writing, which shows "Extract
    // was Canceled.".
    QVERIFY2(host.boxes().isEmpty(), qPrintable(host.texts().join('\n')));
    QVERIFY(child<QProgressBar>(w, "pb1")->isHidden());
    QVERIFY(child<QPushButton>(w, "btnCancel")->isHidden());
    QVERIFY(child<QLabel>(w, "lblSimpleText")->text().isEmpty());
    QVERIFY(!w.exporting());
    // The rows of the two contributors before the Cancel stay.
    QCOMPARE(extractRows(w), firstTwo);

    // A set flag stops the gift loop at once.
    w.cancelFlag().set();
    // With the flag still set, the call returns before it adds any row, even for a contributor
    // known to have gifts.
    w.AddGiftsForContributor(m_suite.install.people.first().familyNumber, "X",
                             m_suite.install.people.first().individualNumber);
    QCOMPARE(extractRows(w), firstTwo);

    // The next export starts from an empty extract.
    calls = 0;
    // The first hook call cancels at once; the two rows left over are gone, so each export empties
    // the extract when it starts.
    w.uiHook = [&] { QTest::mouseClick(child<QPushButton>(w, "btnCancel"), Qt::LeftButton); };
    QTest::mouseClick(child<QPushButton>(w, "btnExport"), Qt::LeftButton);
    QVERIFY(extractRows(w).isEmpty());
    QVERIFY(host.boxes().isEmpty());
}

// At the second servicing during an export, every other kind of input is tried: a context menu,
// Export, Exit, a radio click, Select Funds, an arrow key, a keyboard shortcut and a close. None
// may act; only the Cancel clicked last ends the export.
void TestExport::onlyCancelActsWhileExporting()
{
    ScriptedMessageHost host;
    TfrmMain w;
    w.show();
    int calls = 0;
    int nested = 0;
    bool exportingThen = false;
    bool visibleAfterClose = false;
    bool peopleStillChecked = false;
    QString labelThen;
    // A screen reader is told the window is busy; a context menu is input too.
    const auto busy = [&w] { return QAccessible::queryAccessibleInterface(&w)->state().busy; };
    QRadioButton *allSynods = child<QRadioButton>(w, "rbAllSynods");
    // A custom policy makes each context menu request emit a signal, which menus counts.
    allSynods->setContextMenuPolicy(Qt::CustomContextMenu);
    int menus = 0;
    connect(allSynods, &QWidget::customContextMenuRequested, this, [&menus] { ++menus; });
    const auto askMenu = [allSynods] {
        // A keyboard-reason event, sent directly to the radio button, so the count does not depend
        // on mouse handling.
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(2, 2), allSynods->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(allSynods, &event);
    };
    bool busyThen = false;
    QVERIFY(!busy());
    w.uiHook = [&] {
        ++calls;
        // A call showing the writing stage's label would mean an export got past building; nested
        // staying 0 shows that none did, nested or not.
        if (child<QLabel>(w, "lblSimpleText")->text() == QLatin1String("Creating Extract File"))
            ++nested;
        // The first call lets the export get under way; all the input happens on the second.
        if (calls != 2)
            return;
        exportingThen = w.exporting();
        busyThen = busy();
        askMenu();
        QTest::mouseClick(child<QPushButton>(w, "btnExport"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(w, "btnExit"), Qt::LeftButton);
        QTest::mouseClick(child<QRadioButton>(w, "rbAllSynods"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(w, "btnSelectFunds"), Qt::LeftButton);
        // Up on an auto-exclusive radio button would move the check to its neighbour;
        // peopleStillChecked shows it stayed.
        QTest::keyClick(child<QRadioButton>(w, "rbPeople"), Qt::Key_Up);
        QTest::keyClick(&w, Qt::Key_X, Qt::AltModifier);
        // Closing has to be refused while exporting; visibleAfterClose records that the window
        // stayed.
        w.close();
        visibleAfterClose = w.isVisible();
        peopleStillChecked = child<QRadioButton>(w, "rbPeople")->isChecked();
        labelThen = child<QLabel>(w, "lblSimpleText")->text();
        // Cancel is the one input that must act: it ends the export, so calls stops at 2.
        QTest::mouseClick(child<QPushButton>(w, "btnCancel"), Qt::LeftButton);
    };
    DialogDriver driver([](TfrmExtract &d) { d.reject(); });
    QTest::mouseClick(child<QPushButton>(w, "btnExport"), Qt::LeftButton);
    QCOMPARE(calls, 2);
    QVERIFY(exportingThen);
    QVERIFY(busyThen);
    QCOMPARE(menus, 0);
    // The busy state is cleared once the export has ended.
    QVERIFY(!busy());
    QVERIFY(visibleAfterClose);
    QVERIFY(peopleStillChecked);
    QCOMPARE(labelThen, QStringLiteral("Building File"));
    QCOMPARE(nested, 0);
    QCOMPARE(driver.shown(), 0);
    QVERIFY(host.boxes().isEmpty());
    // Afterwards the window takes input again.
    askMenu();
    QCOMPARE(menus, 1);
    QTest::mouseClick(child<QRadioButton>(w, "rbAllSynods"), Qt::LeftButton);
    QVERIFY(child<QRadioButton>(w, "rbAllSynods")->isChecked());
    QTest::mouseClick(child<QPushButton>(w, "btnExit"), Qt::LeftButton);
    QVERIFY(!w.isVisible());
}

void TestExport::lockedGiftTable_data()
{
    // Whether Cancel ends the wait, or the tries run out.
    QTest::addColumn<bool>("cancel");
    // With Cancel, the wait ends on the user's click; without it, the limited tries end it as a
    // lock error.
    QTest::addRow("Cancel") << true;
    QTest::addRow("tries run out") << false;
}

// Another program holds the gifts' write lock when the export starts.
void TestExport::lockedGiftTable()
{
    QFETCH(bool, cancel);
    ScriptedMessageHost host;
    TfrmMain w;
    w.show();
    // The settings bound the number of tries so the wait ends by itself; the Cancel row keeps the
    // settings init cleared.
    if (!cancel)
        data::Engine::instance().setLockSettings({3, 400});
    // Takes the gifts file's write lock as another program would and keeps it until release.
    LockHolder holder(m_suite.dataFile(QString::fromLatin1(data::catalogue::kGifts)));
    QVERIFY(holder.locked());
    bool progressShown = false;
    bool hintHidden = false;
    bool visibleAfterClose = false;
    bool peopleStillChecked = false;
    // The callback runs while the window waits for the lock: it checks the progress display, tries
    // other input and, in the Cancel row, clicks Cancel.
    LockWaitProbe probe(w.lockWait(), [&] {
        progressShown = child<QProgressBar>(w, "pb1")->isVisible() && child<QPushButton>(w, "btnCancel")->isVisible()
                        && child<QLabel>(w, "lblSimpleText")->text() == QLatin1String("Building File");
        // The hint label gives way to the wait line while the wait lasts; it must be visible again
        // afterwards.
        hintHidden = child<QLabel>(w, "Label1")->isHidden();
        // Nothing else starts while the wait lasts.
        QTest::mouseClick(child<QPushButton>(w, "btnExport"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(w, "btnExit"), Qt::LeftButton);
        QTest::mouseClick(child<QRadioButton>(w, "rbAllSynods"), Qt::LeftButton);
        w.close();
        visibleAfterClose = w.isVisible();
        peopleStillChecked = child<QRadioButton>(w, "rbPeople")->isChecked();
        if (cancel)
            QTest::mouseClick(child<QPushButton>(w, "btnCancel"), Qt::LeftButton);
    });
    // On the heap so it can be dropped before the second export, which sets up its own driver.
    auto driver = std::make_unique<DialogDriver>([](TfrmExtract &d) { d.reject(); });
    QTest::mouseClick(child<QPushButton>(w, "btnExport"), Qt::LeftButton);
    // Restored straight after the export so the second export below runs under the cleared
    // settings.
    data::Engine::instance().setLockSettings({});
    const LockWaitProbe::Seen seen = probe.seen();
    QVERIFY(seen.shown);
    QVERIFY(seen.busyCursor);
    QVERIFY(seen.lineVisible);
    QVERIFY2(seen.line.contains(QLatin1String("AWCBDET1")), qPrintable(seen.line));
    QVERIFY(seen.paints > 0);
    QVERIFY(progressShown);
    QVERIFY(hintHidden);
    QVERIFY(visibleAfterClose);
    QVERIFY(peopleStillChecked);
    QCOMPARE(driver->shown(), 0);
    driver.reset();
    if (cancel) {
        // A cancelled wait ends as a cancelled export, with no error box.
        QCOMPARE(host.texts(), QStringList{QStringLiteral("Extract was Canceled.")});
    } else {
        // Running out of tries gives one error box, and only one, that mentions the lock.
        QCOMPARE(host.boxes().size(), 1);
        QCOMPARE(host.boxes().at(0).kind, MessageKind::Error);
        QVERIFY2(host.boxes().at(0).text.contains(QLatin1String("locked")), qPrintable(host.texts().join('\n')));
    }
    // The window as before the export, the hint back in its place.
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(child<QLabel>(w, "lblLockWait")->isHidden());
    QVERIFY(child<QLabel>(w, "Label1")->isVisible());
    QVERIFY(child<QProgressBar>(w, "pb1")->isHidden());
    QVERIFY(child<QPushButton>(w, "btnCancel")->isHidden());
    QVERIFY(!w.exporting());
    // With the lock given back, the next export runs to its end.
    holder.release();
    host.clear();
    DialogDriver again(saveAs(m_out->path(), QStringLiteral("after"), 0));
    QTest::mouseClick(child<QPushButton>(w, "btnExport"), Qt::LeftButton);
    QCOMPARE(host.texts(), QStringList{QStringLiteral("Extract Complete")});
    QVERIFY(QFile::exists(m_out->filePath(QStringLiteral("after.csv"))));
}

// A gift row the extract refuses is reported, not dropped.
void TestExport::unstorableRowEndsExport()
{
    ScriptedMessageHost host;
    TfrmMain w;
    // The extract's data file in the people data directory, changed directly here so inserts into
    // it can fail.
    const QString file = QDir(m_suite.install.peopleDataDirectory).filePath("ExtractTable.zeldat");
    QVERIFY(QFile::exists(file));
    // The trigger aborts any insert that carries a gift date once the table holds two records, so
    // the third gift row fails and the export has to stop with the engine's message.
    const QString failure =
        execOnFile(file, "CREATE TRIGGER refuse BEFORE INSERT ON records "
                         "WHEN NEW.\"Gift Date\" IS NOT NULL AND (SELECT count(*) FROM records) >= 2 "
                         "BEGIN SELECT RAISE(ABORT, 'the extract refused the row'); END");
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    DialogDriver driver([](TfrmExtract &d) { d.reject(); });
    QTest::mouseClick(child<QPushButton>(w, "btnExport"), Qt::LeftButton);
    // The failure ends the export before the save dialog would show.
    QCOMPARE(driver.shown(), 0);
    QCOMPARE(host.boxes().size(), 1);
    QCOMPARE(host.boxes().first().kind, MessageKind::Error);
    QCOMPARE(host.boxes().first().title, QStringLiteral("Tallyport"));
    QVERIFY2(host.boxes().first().text.contains("the extract refused the row"),
             qPrintable(host.boxes().first().text));
    QVERIFY(child<QProgressBar>(w, "pb1")->isHidden());
    QVERIFY(!w.exporting());
    // The table is back in Browse, not left in the middle of the insert that failed.
    QVERIFY(w.tbExtractTable.state() == data::TableState::Browse);
}

// Checks the dialog as built: title, fixed size, no minimise or maximise buttons, widget places,
// default name, type list, tab order, and how the drive and folder lists move the process's
// current directory.
void TestExport::saveDialogLayout()
{
    TfrmExtract d;
    QCOMPARE(d.windowTitle(), QStringLiteral("Save Extract File As"));
    QCOMPARE(d.size(), QSize(263, 219));
    QVERIFY(!(d.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    TDriveComboBox *drives = child<TDriveComboBox>(d, "DriveComboBox1");
    TDirectoryListBox *folders = child<TDirectoryListBox>(d, "dlbDirectory");
    QLineEdit *name = child<QLineEdit>(d, "ebFileName");
    QComboBox *type = child<QComboBox>(d, "cbFileType");
    QPushButton *save = child<QPushButton>(d, "btnSave");
    QPushButton *cancel = child<QPushButton>(d, "btnCancel");
    const std::pair<QWidget *, QRect> expected[] = {
        {drives, {8, 8, 169, 19}}, {folders, {8, 32, 169, 105}},  {name, {8, 156, 169, 21}},
        {save, {184, 8, 75, 25}},  {cancel, {184, 32, 75, 25}},
    };
    for (const auto &[widget, geometry] : expected)
        QCOMPARE(widget->geometry(), geometry);
    QCOMPARE(name->text(), QStringLiteral("Untitled"));
    QCOMPARE(child<QLabel>(d, "Label2")->text(), QStringLiteral("File Type"));
    QStringList types;
    for (int i = 0; i < type->count(); ++i)
        types << type->itemText(i);
    QCOMPARE(types, (QStringList{"Comma Delimited (*.csv)", "Fixed Length (*.txt)", "HTML (*.htm)",
                                 "Microsoft Excel 97 (*.xls)"}));
    QVERIFY(!type->isEditable());
    // Tab order: name, Save, Cancel, type, folders, drives.
    QList<QWidget *> order{name, save, cancel, type, folders, drives};
    // Walks the focus chain from each widget, skipping NoFocus widgets such as labels; the next
    // focusable widget must be the following entry in the list.
    for (int i = 0; i + 1 < order.size(); ++i) {
        QWidget *next = order[i]->nextInFocusChain();
        while (next->focusPolicy() == Qt::NoFocus)
            next = next->nextInFocusChain();
        QCOMPARE(next, order[i + 1]);
    }
    // The drive list holds the root; the folder list follows the current directory.
    QCOMPARE(drives->itemData(0).toString(), QDir::rootPath());
    // Setting the folder list also makes that folder the process's current directory, and Label1
    // shows it.
    QVERIFY(folders->setDirectory(m_out->path()));
    QCOMPARE(QDir(QDir::currentPath()).canonicalPath(), QDir(m_out->path()).canonicalPath());
    QCOMPARE(child<QLabel>(d, "Label1")->text(), folders->directory());
    QVERIFY(QDir().mkdir(m_out->filePath("sub")));
    QVERIFY(folders->setDirectory(m_out->filePath("sub")));
    QCOMPARE(QDir(QDir::currentPath()).canonicalPath(), QDir(m_out->filePath("sub")).canonicalPath());
    // Choosing the root on the drive list moves the folder list there.
    drives->setCurrentIndex(0);
    // activated is emitted by hand because setCurrentIndex alone does not emit it; the emit stands
    // in for a user's choice.
    emit drives->activated(0);
    QCOMPARE(folders->directory(), QDir::rootPath());
    QCOMPARE(QDir::currentPath(), QDir::rootPath());
}

// Each row gives what is typed and done in the dialog, the old file and the answer to the
// overwrite question, whether a spreadsheet application is registered, and the boxes and file
// content expected.
void TestExport::deliver_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");          // -1: leave the default (Excel)
    QTest::addColumn<int>("action");        // 0 Save, 1 Cancel button, 2 close box
    QTest::addColumn<QString>("existing");  // old content of the file, if any
    QTest::addColumn<int>("answer");        // to the overwrite question: 0 none, 1 Yes, 2 No
    QTest::addColumn<bool>("server");       // a spreadsheet application is registered
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("boxes"); // "!" for the error box of the missing application; %1 is the full file name
    QTest::addColumn<QString>("kind");      // csv, txt, htm, xls, or "old"/"none"

    const QStringList complete{"Extract Complete"};
    const QStringList canceled{"Extract was Canceled."};
    const QStringList notSaved{"File not saved.", "Extract was Canceled."};
    const QString question = QStringLiteral("Overwrite existing file: %1");
    QTest::addRow("HTML") << "Gifts" << 2 << 0 << "" << 0 << false << "Gifts.htm" << complete << "htm";
    QTest::addRow("CSV under its own extension") << "Gifts.txt" << 0 << 0 << "" << 0 << false << "Gifts.txt" << complete << "csv";
    QTest::addRow("fixed length") << "Gifts" << 1 << 0 << "" << 0 << false << "Gifts.txt" << complete << "txt";
    // An empty name still takes the extension, giving the hidden file ".csv".
    QTest::addRow("empty name") << "" << 0 << 0 << "" << 0 << false << ".csv" << complete << "csv";
    // Type -1 leaves the dialog's default type, Excel, and the registered application writes the
    // file.
    QTest::addRow("Excel, the default type") << "Untitled" << -1 << 0 << "" << 0 << true << "Untitled.xls" << complete << "xls";
    // A name with a full stop is kept as typed; answering Yes replaces "old" with the bytes the
    // application saves.
    QTest::addRow("Excel replaces an old file") << "my.report" << 3 << 0 << "old" << 1 << true << "my.report"
                                                << QStringList{question, "Extract Complete"} << "xls";
    QTest::addRow("Excel, overwrite: No") << "Gifts" << 3 << 0 << "old" << 2 << true << "Gifts.xls"
                                          << QStringList{question, "Extract was Canceled."} << "old";
    QTest::addRow("Excel missing: no file") << "Untitled" << -1 << 0 << "" << 0 << false << "Untitled.xls" << QStringList{"!"} << "none";
    // Yes is answered, but with no application the old file is still there, so it is not removed
    // before the application writes.
    QTest::addRow("Excel missing: the old file kept") << "my.report" << 3 << 0 << "old" << 1 << false << "my.report"
                                                      << QStringList{question, "!"} << "old";
    // Cancel without saving gives "File not saved." and then the cancelled message, and no file.
    QTest::addRow("Cancel button") << "Gifts" << 0 << 1 << "" << 0 << false << "Gifts.csv" << notSaved << "none";
    // Closing the dialog acts like Cancel; with no save there is no overwrite question, so the old
    // file stays.
    QTest::addRow("close box") << "Gifts" << 0 << 2 << "old" << 0 << false << "Gifts.csv" << notSaved << "old";
    QTest::addRow("overwrite: No") << "Gifts" << 0 << 0 << "old" << 2 << false << "Gifts.csv"
                                   << QStringList{question, "Extract was Canceled."} << "old";
    QTest::addRow("overwrite: Yes") << "Gifts" << 0 << 0 << "old" << 1 << false << "Gifts.csv"
                                    << QStringList{question, "Extract Complete"} << "csv";
}

void TestExport::deliver()
{
    QFETCH(QString, name);
    QFETCH(int, type);
    QFETCH(int, action);
    QFETCH(QString, existing);
    QFETCH(int, answer);
    QFETCH(bool, server);
    QFETCH(QString, file);
    QFETCH(QStringList, boxes);
    QFETCH(QString, kind);

    const QString folder = m_out->path();
    const QString path = QDir(folder).filePath(file);
    // The old content is written before the export, so that saving over it asks the overwrite
    // question.
    if (!existing.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(existing.toLatin1());
    }
    ScriptedMessageHost host;
    // Queued for the overwrite question; rows with no old file get no answer and are asked
    // nothing.
    if (answer)
        host.addAnswer(answer == 1 ? MessageButton::Yes : MessageButton::No);
    // The recording application logs every call; it is reachable only while registration holds it,
    // so rows without a server export with no application present.
    auto excel = std::make_shared<recording::Excel>();
    std::optional<recording::Registration> registration;
    if (server)
        registration.emplace(excel);
    TfrmMain w;
    w.show();
    QString openedOn, openedName;
    int openedType = -1;
    // What the dialog opened on is read first, before the row's action changes it.
    DialogDriver driver([&](TfrmExtract &d) {
        openedOn = child<TDirectoryListBox>(d, "dlbDirectory")->directory();
        openedType = child<QComboBox>(d, "cbFileType")->currentIndex();
        openedName = child<QLineEdit>(d, "ebFileName")->text();
        if (action == 0)
            saveAs(folder, name, type)(d);
        else if (action == 1)
            QTest::mouseClick(child<QPushButton>(d, "btnCancel"), Qt::LeftButton);
        else
            d.close();
    });
    QTest::mouseClick(child<QPushButton>(w, "btnExport"), Qt::LeftButton);
    QCOMPARE(driver.shown(), 1);
    // cleanPath normalises separators and trailing slashes, so the folder compares equal to what
    // the list reports.
    const QString documents = QDir::cleanPath(m_suite.install.documentsDirectory);
    QCOMPARE(openedOn, documents);
    // The dialog opens with Excel, index 3, chosen.
    QCOMPARE(openedType, 3);
    QCOMPARE(openedName, QStringLiteral("Untitled"));
    // The process's directory goes back to the folder the dialog opened on.
    QCOMPARE(QDir::currentPath(), documents);

    // The missing application: Excel is asked for its version all the same,
    // and that failure is the one shown.
    QStringList texts = host.texts();
    QCOMPARE(texts.size(), boxes.size());
    // A "!" entry is checked by kind, title and fixed text; any other entry is compared as text,
    // with %1 replaced by the full path.
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        if (boxes[i] == u"!") {
            QCOMPARE(host.boxes()[i].kind, MessageKind::Error);
            QCOMPARE(host.boxes()[i].title, QStringLiteral("Tallyport"));
            QCOMPARE(texts[i], QStringLiteral("Variant does not reference an automation object."));
        } else {
            QCOMPARE(texts[i], boxes[i].contains(u"%1") ? boxes[i].arg(path) : boxes[i]);
        }
    }
    // "<missing>" from readAll is what the "none" rows expect.
    const QByteArray content = readAll(path);
    if (kind == "none")
        QCOMPARE(content, QByteArray("<missing>"));
    else if (kind == "old")
        QCOMPARE(content, QByteArray("old"));
    else if (kind == "csv")
        QVERIFY2(content.startsWith("\"") && content.count("\r\n") == extractRows(w).size(), content.constData());
    else if (kind == "txt")
        QVERIFY2(content.indexOf("\r\n") == 87 && content.count("\r\n") == extractRows(w).size(), content.constData());
    else if (kind == "htm")
        QVERIFY2(content.contains("<table") || content.contains("<TABLE"), content.constData());
    else if (kind == "xls")
        QCOMPARE(content, recording::kSavedBytes);
    // One cell a column of each record, the save at the path, and every
    // object of the application let go.
    QCOMPARE(excel->calls("Cells"), kind == "xls" ? 4 * int(extractRows(w).size()) : 0);
    // The log line must name this exact path followed by a comma, so a SaveAs to another file does
    // not count.
    QCOMPARE(excel->log.filter(QStringLiteral(" SaveAs 1 (16392:") + path + u',').size(), kind == "xls" ? 1 : 0);
    // Zero means every object the export obtained from the application was released.
    QCOMPARE(excel->alive(), 0);
    // Nothing set aside is left in the folder.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(file).size(), kind == "none" ? 0 : 1);
    // The extract stays filled after delivery, with at least the five gifts from init.
    QVERIFY(extractRows(w).size() >= 5);
    QVERIFY(child<QProgressBar>(w, "pb1")->isHidden());
    QVERIFY(child<QLabel>(w, "lblSimpleText")->text().isEmpty());
    QVERIFY(w.tbExtractTable.active());
}

void TestExport::forbiddenCharacters_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("cleaned");
    QTest::addRow("some") << "a/b?c" << "abc";
    QTest::addRow("all nine") << "x\\/:*?\"<>|y" << "xy";
    // A name made only of forbidden characters cleans to "", which then saves as ".csv".
    QTest::addRow("nothing but them") << "?*|" << "";
}

void TestExport::forbiddenCharacters()
{
    QFETCH(QString, typed);
    QFETCH(QString, cleaned);
    ScriptedMessageHost host;
    TfrmMain w;
    QString afterFirst;
    int boxesAfterFirst = -1;
    bool folderSet = false, openAfterFirst = false;
    // The first Save has to be refused with an error box and a cleaned name, leaving the dialog
    // open; the second Save then goes through with the cleaned name.
    DialogDriver driver([&](TfrmExtract &d) {
        folderSet = child<TDirectoryListBox>(d, "dlbDirectory")->setDirectory(m_out->path());
        child<QLineEdit>(d, "ebFileName")->setText(typed);
        child<QComboBox>(d, "cbFileType")->setCurrentIndex(0);
        QTest::mouseClick(child<QPushButton>(d, "btnSave"), Qt::LeftButton);
        afterFirst = child<QLineEdit>(d, "ebFileName")->text();
        boxesAfterFirst = int(host.boxes().size());
        openAfterFirst = d.isVisible();
        if (openAfterFirst)
            QTest::mouseClick(child<QPushButton>(d, "btnSave"), Qt::LeftButton);
    });
    QTest::mouseClick(child<QPushButton>(w, "btnExport"), Qt::LeftButton);
    QCOMPARE(driver.shown(), 1);
    QVERIFY(folderSet);
    QVERIFY(openAfterFirst);
    QCOMPARE(afterFirst, cleaned);
    QCOMPARE(boxesAfterFirst, 1);
    QCOMPARE(host.boxes().first().kind, MessageKind::Error);
    QCOMPARE(host.boxes().first().text,
             QStringLiteral("A filename cannot contain any of the following characters:\r\\ / : * ? \" < > |"));
    QCOMPARE(host.texts().mid(1), QStringList{"Extract Complete"});
    // The file is saved under the cleaned name, for example "abc.csv" for "a/b?c".
    QVERIFY(QFile::exists(QDir(m_out->path()).filePath(cleaned + ".csv")));
}

// The default folder is read from the user hive's "Personal" value; once that value is no longer
// text, the desktop folder is used instead.
void TestExport::defaultFolder()
{
    const DemoSuite::Installation &inst = m_suite.install;
    QCOMPARE(GetDefaultFolder(), inst.documentsDirectory);
    // A "Personal" that cannot be read as text counts as missing: "Desktop" then.
    QFile hive(inst.userHive);
    QVERIFY(hive.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(hive.readAll());
    hive.close();
    const qsizetype at = text.indexOf(QStringLiteral("\"Personal\"="));
    QVERIFY(at >= 0);
    const qsizetype end = text.indexOf(u'\n', at);
    // Replaces the whole line from the key to the line end, keeping the rest of the hive intact.
    text.replace(at, end - at, QStringLiteral("\"Personal\"=dword:00000001"));
    QVERIFY(hive.open(QIODevice::WriteOnly | QIODevice::Truncate));
    hive.write(text.toUtf8());
    hive.close();
    QCOMPARE(GetDefaultFolder(), inst.desktopDirectory);
}

// Each row makes the write fail in a different way, and every one has to end in an error box,
// never in a complete or cancelled export.
void TestExport::writeFailures_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addRow("folder gone") << "gone";
    QTest::addRow("read-only folder") << "readonly";
    QTest::addRow("disk full") << "full";
    QTest::addRow("directory in place of the file") << "directory";
    QTest::addRow("locked file") << "locked";
}

void TestExport::writeFailures()
{
    QFETCH(QString, failure);
    const QString folder = m_out->path();
    QString target = folder;
    // Writes through the link go to /dev/full, so the save fails with no space left.
    if (failure == "full") {
        QVERIFY(QFile::exists("/dev/full"));
        QVERIFY(QFile::link("/dev/full", QDir(folder).filePath("Gifts.csv")));
    } else if (failure == "directory") {
        QVERIFY(QDir(folder).mkdir("Gifts.csv"));
    } else if (failure == "locked") {
        QFile old(QDir(folder).filePath("Gifts.csv"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        // Immutable: not even its owner may write to it.
        if (QProcess::execute("chattr", {"+i", old.fileName()}) != 0)
            QSKIP("chattr +i is not available here");
    } else if (failure == "gone") {
        target = QDir(folder).filePath("gone");
        QVERIFY(QDir().mkdir(target));
    } else {
        // The read-only row saves into /proc, where no file can be created.
        target = QStringLiteral("/proc");
    }
    ScriptedMessageHost host;
    // Answers the overwrite question in the rows where a Gifts.csv is already in place.
    host.addAnswer(MessageButton::Yes);   // replace what is there
    TfrmMain w;
    // folderRemoved starts true so that only the "gone" row can fail on it.
    bool folderSet = false, folderRemoved = true;
    DialogDriver driver([&](TfrmExtract &d) {
        folderSet = child<TDirectoryListBox>(d, "dlbDirectory")->setDirectory(target);
        if (failure == "gone") {
            // setDirectory made the target the current directory; moving back to the parent keeps
            // the process out of the folder before it is removed.
            QDir::setCurrent(folder);
            folderRemoved = QDir(target).removeRecursively();
        }
        child<QLineEdit>(d, "ebFileName")->setText("Gifts");
        child<QComboBox>(d, "cbFileType")->setCurrentIndex(0);
        QTest::mouseClick(child<QPushButton>(d, "btnSave"), Qt::LeftButton);
    });
    QTest::mouseClick(child<QPushButton>(w, "btnExport"), Qt::LeftButton);
    QCOMPARE(driver.shown(), 1);
    QVERIFY(folderSet);
    QVERIFY(folderRemoved);
    const QList<ScriptedMessageHost::Box> &boxes = host.boxes();
    QVERIFY(!boxes.isEmpty());
    // Only the last box has to be the error; an overwrite question may come before it.
    QCOMPARE(boxes.last().kind, MessageKind::Error);
    QCOMPARE(boxes.last().title, QStringLiteral("Tallyport"));
    QVERIFY(!boxes.last().text.isEmpty());
    QVERIFY(!host.texts().contains("Extract Complete"));
    QVERIFY(!host.texts().contains("Extract was Canceled."));
    QVERIFY(child<QProgressBar>(w, "pb1")->isHidden());
    QVERIFY(!w.exporting());
    if (failure == "directory")
        QVERIFY(QFileInfo(QDir(folder).filePath("Gifts.csv")).isDir());
    if (failure == "locked") {
        // The immutable flag is lifted so the old content can be checked and the temporary folder
        // removed.
        QProcess::execute("chattr", {"-i", QDir(folder).filePath("Gifts.csv")});
        QCOMPARE(readAll(QDir(folder).filePath("Gifts.csv")), QByteArray("old"));
    }
}

void TestExport::cancelDuringWriting_data()
{
    QTest::addColumn<int>("type");
    QTest::addRow("comma delimited") << 0;
    QTest::addRow("Excel") << 3;
}

// The writer of either type runs the window's hook before each record.
void TestExport::cancelDuringWriting()
{
    // 0 is comma delimited and 3 is Excel; both writers have to stop at the same record.
    QFETCH(int, type);
    ScriptedMessageHost host;
    auto excel = std::make_shared<recording::Excel>();
    // Registered for both rows, so in the CSV row the log shows the application was not used.
    recording::Registration registration(excel);
    TfrmMain w;
    w.show();
    int writing = 0;
    // Counts only hook calls from the writing stage and cancels on the third, before the third
    // record is written.
    w.uiHook = [&] {
        if (child<QLabel>(w, "lblSimpleText")->text() == QLatin1String("Creating Extract File") && ++writing == 3)
            QTest::mouseClick(child<QPushButton>(w, "btnCancel"), Qt::LeftButton);
    };
    DialogDriver driver(saveAs(m_out->path(), "Gifts", type));
    QTest::mouseClick(child<QPushButton>(w, "btnExport"), Qt::LeftButton);
    QCOMPARE(writing, 3);
    QCOMPARE(host.texts(), QStringList{"Extract was Canceled."});
    // Two records were written before the third one saw the flag.
    if (type == 0) {
        QCOMPARE(readAll(QDir(m_out->path()).filePath("Gifts.csv")).count("\r\n"), 2);
    } else {
        // The two rows saved unformatted, and Excel told to quit.
        QCOMPARE(excel->calls("Cells"), 8);
        QCOMPARE(excel->calls("Autofit"), 0);
        QCOMPARE(excel->calls("SaveAs"), 1);
        QCOMPARE(excel->calls("Quit"), 1);
        QCOMPARE(readAll(QDir(m_out->path()).filePath("Gifts.xls")), recording::kSavedBytes);
    }
    // The flag stays set after the cancelled export.
    QVERIFY(w.cancelFlag().isSet());
    QVERIFY(child<QProgressBar>(w, "pb1")->isHidden());
}

// The builder keeps its read lock on the gifts from one servicing of the
// window to the next only; the writers keep the extract's for the whole pass.
void TestExport::sharingWhileExporting()
{
    ScriptedMessageHost host;
    TfrmMain w;
    w.show();
    // The contributor whose gifts are read last.
    DemoSuite::Person last = m_suite.install.people.first();
    // Picks the person with the highest individual number, whose gifts are read last, so a gift
    // added mid-build is still ahead of the reader.
    for (const DemoSuite::Person &p : std::as_const(m_suite.install.people))
        if (p.individualNumber > last.individualNumber)
            last = p;
    const int fund = m_suite.install.funds.first().number;
    auto addLastGift = [&] { addGift(last.familyNumber, last.individualNumber, QDate(2024, 2, 20), fund, "7.77"); };
    auto emptyExtract = [] { SuiteFixture::withTable(QString::fromLatin1(data::catalogue::kExtractTable),
                                                     [](data::Table &t) { t.emptyTable(); }); };

    int building = 0, writing = 0;
    bool heldWhileBuilding = false, freeAtService = false, heldWhileWriting = false;
    w.uiHook = [&] {
        // At the third building call, another program's write must fail while the builder holds
        // its read lock, then succeed once serviceWindow has let the lock go.
        if (child<QLabel>(w, "lblSimpleText")->text() == QLatin1String("Building File") && ++building == 3) {
            heldWhileBuilding = !otherProgramWrites(addLastGift);
            w.serviceWindow();
            freeAtService = otherProgramWrites(addLastGift);
        }
        // At the second writing call, emptying the extract must fail, because the writer keeps its
        // lock for the whole pass.
        if (child<QLabel>(w, "lblSimpleText")->text() == QLatin1String("Creating Extract File") && ++writing == 2)
            heldWhileWriting = !otherProgramWrites(emptyExtract);
    };
    DialogDriver driver(saveAs(m_out->path(), "Gifts", 0));
    QTest::mouseClick(child<QPushButton>(w, "btnExport"), Qt::LeftButton);
    QCOMPARE(host.texts(), QStringList{"Extract Complete"});
    QVERIFY(heldWhileBuilding);
    QVERIFY(freeAtService);
    QVERIFY(heldWhileWriting);
    // The gift written while the window was serviced is in the file: the
    // builder read on with a fresh look at the table.
    const QByteArray csv = readAll(QDir(m_out->path()).filePath("Gifts.csv"));
    // Exactly one 7.77 row: the attempt blocked by the lock added nothing, while the one during
    // the servicing was read by the builder.
    QCOMPARE(csv.count("\"7.77\""), 1);
    // One line for each extract row, the added gift included.
    QCOMPARE(csv.count("\r\n"), extractRows(w).size());
    // Both locks are given back at the end.
    QVERIFY(otherProgramWrites(addLastGift));
    QVERIFY(otherProgramWrites(emptyExtract));
}

// QTEST_MAIN creates the application object and runs every private slot in declaration order, each
// with its data rows.
QTEST_MAIN(TestExport)
#include "tst_export.moc"
