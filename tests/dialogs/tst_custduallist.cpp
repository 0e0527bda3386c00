/*
 * Drives the fund-selection dialog with scripted mouse and key input, then checks what it showed
 * and what it wrote back. In picking(), fillFunds() loads the Funds table, which may then be
 * renamed aside or locked. The callback given to ModalDriver runs against the dialog that
 * ShowFundSelection opens: it plays the steps through runStep(), records a Seen, and closes the
 * dialog through closeDialog(). Once the call returns, the test compares the Seen, the edited
 * StringList and the message boxes caught by ScriptedMessageHost. The remaining tests open the
 * dialog directly and check accessible names, Tab order, sorting by keys and accessible actions,
 * and the grid's accessible table.
 */
#include "dialogs/CustDualList.h"

#include "data/Catalogue.h"
#include "data/Engine.h"
#include "dialogs/FundGrid.h"
#include "dialogs/FundGridAccessible.h"
#include "dialogs/FundTableModel.h"
#include "platform/ErrorHandler.h"
#include "platform/MessageHost.h"
#include "FormChild.h"
#include "ModalDriver.h"
#include "RawTableFile.h"
#include "SuiteFixture.h"
#include "SuiteRows.h"

#include <QAccessible>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

#include <optional>

using platform::ScriptedMessageHost;

namespace {

// One Funds record; fillFunds() writes each through suiterows::addFund.
struct FundRow {
    qint32 number;
    QString code;
    QString description;
};
using FundRows = QList<FundRow>;

// Missing renames the table file aside; Locked holds a FileLock on it while the dialog runs.
enum class TableState { Readable, Missing, Locked };

// What the dialog showed once the steps were done.
struct Seen {
    // Filled inside the dialog callback, while the dialog is still open; selectedRows stays -1 if
    // it is never read.
    QStringList gridCodes;
    int selectedRows = -1;
    bool add = false;
    bool addAll = false;
    bool remove = false;
    bool removeAll = false;
};

// Press, release, double-click and release, as the window system delivers
// a double-click.
void doubleClick(QWidget *w, const QPoint &at)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, at);
    QTest::mouseDClick(w, Qt::LeftButton, {}, at);
    QTest::mouseRelease(w, Qt::LeftButton, {}, at);
}

QPoint cellCentre(QAbstractItemView *view, int row, int column)
{
    // Centre of the cell in viewport coordinates, which is where the clicks below are delivered.
    return view->visualRect(view->model()->index(row, column)).center();
}

// One step of a script: "select 3 0" (rows clicked with Ctrl, in that order),
// "click row column", "dblclick row", "type text", "sort column",
// "shiftsort column", "pick row" and "dbldest row" (the destination list),
// "add", "addall", "remove", "removeall".
void runStep(TfrmFundSelection &dlg, const QString &step)
{
    // Words are split on single spaces, so a "type" step sends only its first word; arg(i) parses
    // word i as a number.
    const QStringList words = step.split(QLatin1Char(' '));
    const QString &verb = words.first();
    const auto arg = [&](int i) { return words.at(i).toInt(); };
    FundGrid *fundGrid = child<FundGrid>(dlg, "dxFund");
    QListWidget *destination = child<QListWidget>(dlg, "lbDestination");
    // Item views take mouse input on their viewports, not on the views themselves.
    QWidget *grid = fundGrid->viewport();
    QWidget *list = destination->viewport();
    if (verb == QLatin1String("select")) {
        // The selection is cleared, then each row is Ctrl+clicked in the script's order. For
        // example, "select 3 0 2" in Code order picks Building, Youth and Missions, the order the
        // "add" row expects written.
        fundGrid->clearSelection();
        for (int i = 1; i < words.size(); ++i)
            QTest::mouseClick(grid, Qt::LeftButton, Qt::ControlModifier, cellCentre(fundGrid, arg(i), 0));
    } else if (verb == QLatin1String("click")) {
        QTest::mouseClick(grid, Qt::LeftButton, {}, cellCentre(fundGrid, arg(1), arg(2)));
    } else if (verb == QLatin1String("dblclick")) {
        doubleClick(grid, cellCentre(fundGrid, arg(1), 0));
    } else if (verb == QLatin1String("type")) {
        QTest::keyClicks(fundGrid, words.at(1));
    } else if (verb == QLatin1String("sort") || verb == QLatin1String("shiftsort")) {
        QHeaderView *header = fundGrid->horizontalHeader();
        // Aims at the middle of the column's header section, in header viewport coordinates.
        const QPoint at(header->sectionViewportPosition(arg(1)) + header->sectionSize(arg(1)) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton,
                          verb == QLatin1String("sort") ? Qt::NoModifier : Qt::ShiftModifier, at);
    } else if (verb == QLatin1String("pick")) {
        QTest::mouseClick(list, Qt::LeftButton, {}, destination->visualItemRect(destination->item(arg(1))).center());
    } else if (verb == QLatin1String("dbldest")) {
        doubleClick(list, destination->visualItemRect(destination->item(arg(1))).center());
    } else {
        // Any verb not matched above presses Remove all.
        const char *button = verb == QLatin1String("add")      ? "btnAddRec"
                             : verb == QLatin1String("addall") ? "btnAddAllRec"
                             : verb == QLatin1String("remove") ? "btnRemoveRec"
                                                               : "btnRemoveAllRec";
        QTest::mouseClick(child<QToolButton>(dlg, button), Qt::LeftButton);
    }
}

void closeDialog(TfrmFundSelection &dlg, const QString &how)
{
    // "return" clicks the Return button, "escape" sends Escape, and anything else, such as
    // "closebox", calls close().
    if (how == QLatin1String("return"))
        QTest::mouseClick(child<QPushButton>(dlg, "btnClose"), Qt::LeftButton);
    else if (how == QLatin1String("escape"))
        QTest::keyClick(&dlg, Qt::Key_Escape);
    else
        dlg.close();
}

// Codes do not follow fund numbers (050 is fund 5), so the Code order differs from insertion
// order; the lower-case "alms" tests case in sorting.
const FundRows kFunds{{1, QStringLiteral("100"), QStringLiteral("General")},
                      {2, QStringLiteral("200"), QStringLiteral("Missions - 1234567")},
                      {3, QStringLiteral("300"), QStringLiteral("Building Fund - 42")},
                      {4, QStringLiteral("400"), QStringLiteral("alms")},
                      {5, QStringLiteral("050"), QStringLiteral("Youth")}};
// In Code order: Youth, General, Missions, Building, alms.
const QStringList kCodes{QStringLiteral("050"), QStringLiteral("100"), QStringLiteral("200"),
                         QStringLiteral("300"), QStringLiteral("400")};

} // namespace

// Lets the data table columns carry these types.
Q_DECLARE_METATYPE(FundRows)
Q_DECLARE_METATYPE(TableState)

class TestCustDualList : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void picking_data();
    void picking();
    void formNamesAndTabOrder();
    void sortingWithoutTheMouse_data();
    void sortingWithoutTheMouse();
    void gridAsAccessibleTable();

private:
    void fillFunds(const FundRows &rows);
    SuiteFixture m_suite;
};

void TestCustDualList::initTestCase()
{
    // Every test uses the suite's data files, so set-up must succeed first.
    QVERIFY(m_suite.setUp());
}

void TestCustDualList::cleanupTestCase()
{
    // Clears lock settings that the Locked row may have changed.
    data::Engine::instance().setLockSettings({});
}

void TestCustDualList::fillFunds(const FundRows &rows)
{
    // Emptying first means each row sees exactly the funds it lists.
    suiterows::emptyTable(suiterows::kFunds);
    for (const FundRow &row : rows)
        suiterows::addFund(row.number, row.code, row.description);
}

void TestCustDualList::picking_data()
{
    QTest::addColumn<FundRows>("funds");
    QTest::addColumn<TableState>("state");
    // The rows with -1 add all five funds, so -1 sets no cap in these cases.
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("passed");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("close");
    QTest::addColumn<QStringList>("gridCodes");    // after the steps
    QTest::addColumn<int>("selectedRows");          // after the steps
    // For example, "1100" has Add and Add all enabled and both Remove buttons disabled, as when
    // the list is empty.
    QTest::addColumn<QString>("buttons");           // Add, Add all, Remove, Remove all: 1 enabled
    QTest::addColumn<QStringList>("written");       // Funds after the call
    QTest::addColumn<bool>("errorBox");

    const QString ret = QStringLiteral("return");
    const auto R = TableState::Readable;
    const QStringList none;

    // The dialog opens with one selected row; both remove buttons are off because nothing is
    // passed.
    QTest::newRow("opens on the first row, Code ascending")
        << kFunds << R << -1 << none << none << ret << kCodes << 1 << QStringLiteral("1100") << none << false;
    QTest::newRow("three rows added in the order selected")
        << kFunds << R << -1 << none << QStringList{QStringLiteral("select 3 0 2"), QStringLiteral("add")} << ret
        << kCodes << 0 << QStringLiteral("1111")
        << QStringList{QStringLiteral("Building Fund - 42"), QStringLiteral("Youth"), QStringLiteral("Missions - 1234567")}
        << false;
    // "GENERAL" is already in the list, and row 1 is General; the match ignores case, so nothing
    // is added.
    QTest::newRow("double-click on a chosen row adds nothing")
        << kFunds << R << -1 << QStringList{QStringLiteral("GENERAL")} << QStringList{QStringLiteral("dblclick 1")}
        << ret << kCodes << 0 << QStringLiteral("1111") << QStringList{QStringLiteral("GENERAL")} << false;
    QTest::newRow("double-click adds the row")
        << kFunds << R << -1 << none << QStringList{QStringLiteral("dblclick 4")} << ret << kCodes << 0
        << QStringLiteral("1111") << QStringList{QStringLiteral("alms")} << false;
    // ALMS matches Alms without regard to case, so Add all writes only the first of the two.
    QTest::newRow("descriptions differing in case: the first one only")
        << FundRows{{1, QStringLiteral("10"), QStringLiteral("Alms")}, {2, QStringLiteral("20"), QStringLiteral("ALMS")},
                    {3, QStringLiteral("30"), QStringLiteral("Camp")}}
        << R << -1 << none << QStringList{QStringLiteral("addall")} << ret
        << QStringList{QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30")} << 0 << QStringLiteral("1111")
        << QStringList{QStringLiteral("Alms"), QStringLiteral("Camp")} << false;
    // "pick 1" selects "b" in the destination list, and Remove drops it.
    QTest::newRow("remove takes the selected entry")
        << kFunds << R << -1 << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}
        << QStringList{QStringLiteral("pick 1"), QStringLiteral("remove")} << ret << kCodes << 1
        << QStringLiteral("1111") << QStringList{QStringLiteral("a"), QStringLiteral("c")} << false;
    QTest::newRow("remove without a selection does nothing")
        << kFunds << R << -1 << QStringList{QStringLiteral("a"), QStringLiteral("b")} << QStringList{QStringLiteral("remove")}
        << ret << kCodes << 1 << QStringLiteral("1111") << QStringList{QStringLiteral("a"), QStringLiteral("b")} << false;
    QTest::newRow("double-click in the list removes that entry")
        << kFunds << R << -1 << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}
        << QStringList{QStringLiteral("dbldest 0")} << ret << kCodes << 1 << QStringLiteral("1111")
        << QStringList{QStringLiteral("b"), QStringLiteral("c")} << false;
    // After Remove all the list is empty, so the buttons read "1100".
    QTest::newRow("remove all")
        << kFunds << R << -1 << QStringList{QStringLiteral("a"), QStringLiteral("General")}
        << QStringList{QStringLiteral("removeall")} << ret << kCodes << 1 << QStringLiteral("1100") << none << false;
    // The Description sort ignores case: alms, Building, General, Missions, Youth, giving codes
    // 400, 300, 100, 200, 050; Add all writes that order.
    QTest::newRow("add all after sorting by Description")
        << kFunds << R << -1 << none << QStringList{QStringLiteral("sort 1"), QStringLiteral("addall")} << ret
        << QStringList{QStringLiteral("400"), QStringLiteral("300"), QStringLiteral("100"), QStringLiteral("200"), QStringLiteral("050")}
        << 0 << QStringLiteral("0011")
        << QStringList{QStringLiteral("alms"), QStringLiteral("Building Fund - 42"), QStringLiteral("General"),
                       QStringLiteral("Missions - 1234567"), QStringLiteral("Youth")}
        << false;
    // The grid already sorts by Code ascending, so one click on Code turns it descending.
    QTest::newRow("second click turns the order")
        << kFunds << R << -1 << none << QStringList{QStringLiteral("sort 0"), QStringLiteral("addall")} << ret
        << QStringList{QStringLiteral("400"), QStringLiteral("300"), QStringLiteral("200"), QStringLiteral("100"), QStringLiteral("050")}
        << 0 << QStringLiteral("0011")
        << QStringList{QStringLiteral("alms"), QStringLiteral("Building Fund - 42"), QStringLiteral("Missions - 1234567"),
                       QStringLiteral("General"), QStringLiteral("Youth")}
        << false;
    // Description ascending ties the two Alms rows; the second Shift+click on Code turns that
    // further key descending, so 30 comes before 20, then Camp's 10.
    QTest::newRow("shift+click adds a second sort key")
        << FundRows{{1, QStringLiteral("20"), QStringLiteral("Alms")}, {2, QStringLiteral("10"), QStringLiteral("Camp")},
                    {3, QStringLiteral("30"), QStringLiteral("Alms")}}
        << R << -1 << none
        << QStringList{QStringLiteral("sort 1"), QStringLiteral("shiftsort 0"), QStringLiteral("shiftsort 0")} << ret
        << QStringList{QStringLiteral("30"), QStringLiteral("20"), QStringLiteral("10")} << 1 << QStringLiteral("1100")
        << none << false;
    // Clicking a Description cell and typing "bUI" moves to Building Fund without regard to case,
    // and Add takes that row.
    QTest::newRow("typing finds a row without regard to case")
        << kFunds << R << -1 << none
        << QStringList{QStringLiteral("click 0 1"), QStringLiteral("type bUI"), QStringLiteral("add")} << ret << kCodes
        << 0 << QStringLiteral("1111") << QStringList{QStringLiteral("Building Fund - 42")} << false;
    // With a limit of 2, the passed list is cut to a and b; being full, it disables both add
    // buttons.
    QTest::newRow("a limit below the passed entries drops the last ones")
        << kFunds << R << 2
        << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")} << none << ret
        << kCodes << 1 << QStringLiteral("0011") << QStringList{QStringLiteral("a"), QStringLiteral("b")} << false;
    // Add all takes funds in grid order until three entries are listed.
    QTest::newRow("add all stops at the limit")
        << kFunds << R << 3 << none << QStringList{QStringLiteral("addall")} << ret << kCodes << 0
        << QStringLiteral("0011")
        << QStringList{QStringLiteral("Youth"), QStringLiteral("General"), QStringLiteral("Missions - 1234567")} << false;
    // The unmatched entry keeps its place first; the five funds follow it, in Code order.
    QTest::newRow("an entry no fund carries stays and counts")
        << kFunds << R << -1 << QStringList{QStringLiteral("Closed \"Old\" Fund")} << QStringList{QStringLiteral("addall")}
        << ret << kCodes << 0 << QStringLiteral("0011")
        << QStringList{QStringLiteral("Closed \"Old\" Fund"), QStringLiteral("Youth"), QStringLiteral("General"),
                       QStringLiteral("Missions - 1234567"), QStringLiteral("Building Fund - 42"), QStringLiteral("alms")}
        << false;
    // Code A sorts before B, so the non-Latin description is written first; quotes and commas go
    // through unchanged.
    QTest::newRow("quotes, commas, accented capitals and other scripts")
        << FundRows{{1, QStringLiteral("B"), QString::fromUtf8("\xc3\x89glise \"Saint-\xc3\x89loi\", Nord")},
                    {2, QStringLiteral("A"), QString::fromUtf8("\xe7\x8c\xae\xe9\x87\x91 \xce\xa9mega \xc5\x9c")}}
        << R << -1 << none << QStringList{QStringLiteral("addall")} << ret
        << QStringList{QStringLiteral("A"), QStringLiteral("B")} << 0 << QStringLiteral("0011")
        << QStringList{QString::fromUtf8("\xe7\x8c\xae\xe9\x87\x91 \xce\xa9mega \xc5\x9c"),
                       QString::fromUtf8("\xc3\x89glise \"Saint-\xc3\x89loi\", Nord")}
        << false;
    // An empty table gives an empty grid with no selection; Add all leaves the passed entry alone.
    QTest::newRow("empty fund table")
        << FundRows{} << R << -1 << QStringList{QStringLiteral("General")} << QStringList{QStringLiteral("addall")} << ret
        << none << 0 << QStringLiteral("0011") << QStringList{QStringLiteral("General")} << false;
    // The table cannot be read: one error box, an empty grid, and the two passed entries kept even
    // though the limit is 1.
    QTest::newRow("fund table missing: error box, entries kept above the limit")
        << kFunds << TableState::Missing << 1 << QStringList{QStringLiteral("a"), QStringLiteral("b")}
        << QStringList{QStringLiteral("addall"), QStringLiteral("add")} << ret << none << 0
        << QStringLiteral("1111") << QStringList{QStringLiteral("a"), QStringLiteral("b")} << true;
    // A lock held elsewhere gives an error box, but the list can still be edited.
    QTest::newRow("fund table locked by another program")
        << kFunds << TableState::Locked << -1 << QStringList{QStringLiteral("a"), QStringLiteral("b")}
        << QStringList{QStringLiteral("pick 0"), QStringLiteral("remove")} << ret << none << 0
        << QStringLiteral("0011") << QStringList{QStringLiteral("b")} << true;
    // Neither the close box nor Escape discards changes made in the dialog.
    QTest::newRow("the close box keeps every change")
        << kFunds << R << -1 << none << QStringList{QStringLiteral("select 4"), QStringLiteral("add")}
        << QStringLiteral("closebox") << kCodes << 0 << QStringLiteral("1111") << QStringList{QStringLiteral("alms")} << false;
    QTest::newRow("Escape keeps every change")
        << kFunds << R << -1 << QStringList{QStringLiteral("a")} << QStringList{QStringLiteral("removeall")}
        << QStringLiteral("escape") << kCodes << 1 << QStringLiteral("1100") << none << false;
}

void TestCustDualList::picking()
{
    QFETCH(FundRows, funds);
    QFETCH(TableState, state);
    QFETCH(int, limit);
    QFETCH(QStringList, passed);
    QFETCH(QStringList, steps);
    QFETCH(QString, close);
    QFETCH(QStringList, gridCodes);
    QFETCH(int, selectedRows);
    QFETCH(QString, buttons);
    QFETCH(QStringList, written);
    QFETCH(bool, errorBox);

    fillFunds(funds);
    const QString file = m_suite.dataFile(suiterows::kFunds);
    const QString aside = file + QStringLiteral(".aside");
    // Renaming the file makes the table missing for this row only.
    if (state == TableState::Missing)
        QVERIFY(QFile::rename(file, aside));
    // Restores the file and the lock settings even when a QVERIFY returns early.
    const auto putBack = qScopeGuard([&] {
        if (state == TableState::Missing)
            QFile::rename(aside, file);
        data::Engine::instance().setLockSettings({});
    });
    std::optional<FileLock> lock;
    if (state == TableState::Locked) {
        // Lock settings are changed before the lock is taken; the guard above resets them.
        data::Engine::instance().setLockSettings({1, 3});
        lock.emplace(file);
        QVERIFY(lock->locked());
    }

    ScriptedMessageHost host;
    // ShowFundSelection edits this list in place; the written column is checked against it
    // afterwards.
    StringList list;
    list.setTexts(passed);
    Seen seen;
    ModalDriver<TfrmFundSelection> driver([&](TfrmFundSelection &dlg) {
        for (const QString &step : steps)
            runStep(dlg, step);
        // Codes are read from the dialog's model, in displayed row order.
        for (int row = 0; row < dlg.dsFund->rowCount(); ++row)
            seen.gridCodes.append(dlg.dsFund->fund(row).code);
        seen.selectedRows = int(child<FundGrid>(dlg, "dxFund")->selectionModel()->selectedRows().size());
        seen.add = child<QToolButton>(dlg, "btnAddRec")->isEnabled();
        seen.addAll = child<QToolButton>(dlg, "btnAddAllRec")->isEnabled();
        seen.remove = child<QToolButton>(dlg, "btnRemoveRec")->isEnabled();
        seen.removeAll = child<QToolButton>(dlg, "btnRemoveAllRec")->isEnabled();
        closeDialog(dlg, close);
    });
    ShowFundSelection(limit, list);
    // Releases the file as soon as the dialog returns, before the checks.
    lock.reset();

    QCOMPARE(driver.shown(), 1);
    QCOMPARE(seen.gridCodes, gridCodes);
    QCOMPARE(seen.selectedRows, selectedRows);
    QString states;
    // Builds the four-character string in Add, Add all, Remove, Remove all order.
    for (bool on : {seen.add, seen.addAll, seen.remove, seen.removeAll})
        states += on ? QLatin1Char('1') : QLatin1Char('0');
    QCOMPARE(states, buttons);
    QCOMPARE(list.texts(), written);
    if (errorBox) {
        // Exactly one Error box, and its text must name the Funds table.
        QCOMPARE(host.boxes().size(), 1);
        QCOMPARE(host.boxes().at(0).kind, platform::MessageKind::Error);
        QVERIFY2(host.boxes().at(0).text.contains(suiterows::kFunds, Qt::CaseInsensitive),
                 qPrintable(host.boxes().at(0).text));
    } else {
        // Without an expected error, no message of any kind may appear.
        QCOMPARE(host.texts(), QStringList());
    }
}

// What a keyboard or screen reader user meets: the form's frame, the names
// of the grid, the list and every button, and the Tab order.
void TestCustDualList::formNamesAndTabOrder()
{
    fillFunds(kFunds);
    ScriptedMessageHost host;
    TfrmFundSelection dlg;
    // Every arrow button enabled, so that each takes its turn.
    dlg.AppendDestination(QStringLiteral("General"));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // The form opens at a fixed 576 by 370.
    QCOMPARE(dlg.size(), QSize(576, 370));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Selection"));
    QCOMPARE(child<QGroupBox>(dlg, "gbOrganizations")->title(), QStringLiteral("Selection"));
    QCOMPARE(child<QPushButton>(dlg, "btnClose")->text(), QStringLiteral("&Return"));
    FundGrid *grid = child<FundGrid>(dlg, "dxFund");
    QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Code"));
    QCOMPARE(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Description"));
    // The columns fill the grid.
    QHeaderView *header = grid->horizontalHeader();
    // The two column widths add up to exactly the viewport width.
    QCOMPARE(header->sectionSize(0) + header->sectionSize(1), grid->viewport()->width());

    QList<QWidget *> chain;
    // The expected Tab order puts Add all before Add.
    for (const char *name : {"dxFund", "lbDestination", "btnAddAllRec", "btnAddRec", "btnRemoveRec", "btnRemoveAllRec",
                             "btnClose"})
        chain.append(child<QWidget>(dlg, name));
    const QStringList names{QStringLiteral("Funds"), QStringLiteral("Selected Funds"), QStringLiteral("Add all"),
                            QStringLiteral("Add"), QStringLiteral("Remove"), QStringLiteral("Remove all"),
                            QStringLiteral("Return")};
    dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    // Focus starts on the grid; each Tab should land on the next widget, and the last one wraps
    // back to the grid.
    grid->setFocus();
    for (int i = 0; i < chain.size(); ++i) {
        QCOMPARE(chain.at(i)->accessibleName(), names.at(i));
        QCOMPARE(QApplication::focusWidget(), chain.at(i));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(QApplication::focusWidget(), grid);
    // Nothing is edited in place, whatever key is pressed.
    QTest::keyClick(grid, Qt::Key_F2);
    QVERIFY(grid->findChildren<QLineEdit *>().isEmpty());
    dlg.close();
    // Opening and closing the form must raise no message box.
    QVERIFY(host.boxes().isEmpty());
}

// A header click and Shift+click give the same order as Ctrl+S and
// Ctrl+Shift+S in a cell of that column, and as the header's accessible
// actions Press and Sort further; the header tells how its column sorts.
void TestCustDualList::sortingWithoutTheMouse_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QStringList>("gestures");      // "sort column" or "shiftsort column"
    QTest::addColumn<QStringList>("gridCodes");
    QTest::addColumn<QStringList>("headers");       // the Code and Description headers' descriptions
    struct Case {
        const char *name;
        QStringList gestures;
        QStringList codes;
        QStringList headers;
    };
    // The fund data has two Alms rows, so Description alone leaves a tie.
    const QString notSorted = QStringLiteral("Not sorted");
    // Two funds of one description: the further key orders them.
    const QList<Case> cases{
        {"by Description", {QStringLiteral("sort 1")}, {QStringLiteral("20"), QStringLiteral("30"), QStringLiteral("10")},
         {notSorted, QStringLiteral("Sorted ascending")}},
        {"Description turned", {QStringLiteral("sort 1"), QStringLiteral("sort 1")},
         {QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30")}, {notSorted, QStringLiteral("Sorted descending")}},
        {"Code turned", {QStringLiteral("sort 0")}, {QStringLiteral("30"), QStringLiteral("20"), QStringLiteral("10")},
         {QStringLiteral("Sorted descending"), notSorted}},
        {"Code added", {QStringLiteral("sort 1"), QStringLiteral("shiftsort 0")},
         {QStringLiteral("20"), QStringLiteral("30"), QStringLiteral("10")},
         {QStringLiteral("Sort key 2, ascending"), QStringLiteral("Sorted ascending")}},
        {"Code added and turned", {QStringLiteral("sort 1"), QStringLiteral("shiftsort 0"), QStringLiteral("shiftsort 0")},
         {QStringLiteral("30"), QStringLiteral("20"), QStringLiteral("10")},
         {QStringLiteral("Sort key 2, descending"), QStringLiteral("Sorted ascending")}},
    };
    // Five cases times three ways make fifteen rows, each named after its case and way.
    for (const char *way : {"clicks", "keys", "actions"})
        for (const Case &c : cases)
            QTest::addRow("%s by %s", c.name, way) << QString::fromLatin1(way) << c.gestures << c.codes << c.headers;
}

void TestCustDualList::sortingWithoutTheMouse()
{
    QFETCH(QString, way);
    QFETCH(QStringList, gestures);
    QFETCH(QStringList, gridCodes);
    QFETCH(QStringList, headers);

    fillFunds({{1, QStringLiteral("20"), QStringLiteral("Alms")}, {2, QStringLiteral("10"), QStringLiteral("Camp")},
               {3, QStringLiteral("30"), QStringLiteral("Alms")}});
    ScriptedMessageHost host;
    TfrmFundSelection dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    FundGrid *grid = child<FundGrid>(dlg, "dxFund");
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(grid);

    for (const QString &gesture : std::as_const(gestures)) {
        // The column comes from the second word; a "shift" prefix makes it a further key.
        const int column = gesture.section(QLatin1Char(' '), 1).toInt();
        const bool further = gesture.startsWith(QLatin1String("shift"));
        if (way == QLatin1String("clicks")) {
            QHeaderView *header = grid->horizontalHeader();
            const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                            header->height() / 2);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, further ? Qt::ShiftModifier : Qt::NoModifier, at);
        } else if (way == QLatin1String("keys")) {
            grid->setFocus();
            // Ctrl+S acts on the column of the current cell, so a cell in that column is made
            // current first.
            grid->setCurrentIndex(grid->model()->index(0, column));
            QTest::keyClick(grid, Qt::Key_S, further ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
        } else {
            // Child column + 1 is that column's header, as child(1) and child(2) are read below as
            // the Code and Description headers.
            QAccessibleActionInterface *actions = table->child(column + 1)->actionInterface();
            QVERIFY(actions);
            actions->doAction(further ? kSortFurtherAction : QAccessibleActionInterface::pressAction());
        }
    }
    QStringList codes;
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        codes << grid->model()->index(row, FundTableModel::CodeColumn).data().toString();
    QCOMPARE(codes, gridCodes);
    QCOMPARE((QStringList{table->child(1)->text(QAccessible::Description),
                          table->child(2)->text(QAccessible::Description)}),
             headers);
    // The header shows the first key as a click leaves it.
    const FundTableModel::SortKey first = dlg.dsFund->sortKeys().first();
    // The header's sort indicator shows only the first key, not the further ones.
    QCOMPARE(grid->horizontalHeader()->sortIndicatorSection(), first.column);
    QCOMPARE(grid->horizontalHeader()->sortIndicatorOrder(), first.order);
    dlg.close();
    // Sorting must raise no message box.
    QVERIFY(host.boxes().isEmpty());
}

// The grid as a screen reader reads it: a table of named cells under named
// column headers, whose rows can be selected through it, and whose header
// objects outlast a sort.
void TestCustDualList::gridAsAccessibleTable()
{
    fillFunds(kFunds);
    ScriptedMessageHost host;
    TfrmFundSelection dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    FundGrid *grid = child<FundGrid>(dlg, "dxFund");
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(grid);
    QCOMPARE(table->role(), QAccessible::Table);
    QCOMPARE(table->text(QAccessible::Name), QStringLiteral("Funds"));
    QAccessibleTableInterface *cells = table->tableInterface();
    QVERIFY(cells);
    // Five funds in two columns, Code and Description.
    QCOMPARE(cells->rowCount(), 5);
    QCOMPARE(cells->columnCount(), 2);

    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 2; ++column) {
            QAccessibleInterface *cell = cells->cellAt(row, column);
            QVERIFY(cell);
            QCOMPARE(cell->role(), QAccessible::Cell);
            QCOMPARE(cell->text(QAccessible::Name), grid->model()->index(row, column).data().toString());
            // A cell's index among the table's children leads back to the same cell.
            QCOMPARE(table->child(table->indexOfChild(cell)), cell);
            QCOMPARE(cell->parent(), table);
            QAccessibleTableCellInterface *place = cell->tableCellInterface();
            QCOMPARE(place->rowIndex(), row);
            QCOMPARE(place->columnIndex(), column);
            // Each cell's column header gives the column's name.
            QCOMPARE(place->columnHeaderCells().first()->text(QAccessible::Name),
                     column == 0 ? QStringLiteral("Code") : QStringLiteral("Description"));
        }
    }
    // A row past the last fund yields no cell.
    QVERIFY(!cells->cellAt(5, 0));

    // Rows selected through the table are the view's; the view's are the table's.
    grid->clearSelection();
    // Rows are kept in the order they were selected (3, then 1), not sorted.
    QVERIFY(cells->selectRow(3));
    QVERIFY(cells->selectRow(1));
    QCOMPARE(grid->selectedRowsInOrder(), (QList<int>{3, 1}));
    QVERIFY(cells->unselectRow(3));
    QCOMPARE(grid->selectedRowsInOrder(), QList<int>{1});
    QVERIFY(cells->isRowSelected(1));
    QVERIFY(cells->cellAt(1, 1)->state().selected);
    // Whole-column selection is refused.
    QVERIFY(!cells->selectColumn(0));

    // The header a screen reader holds still stands after the sort it asked for.
    QAccessibleInterface *description = cells->cellAt(0, 1)->tableCellInterface()->columnHeaderCells().first();
    QCOMPARE(description->text(QAccessible::Description), QStringLiteral("Not sorted"));
    description->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(description->isValid());
    QCOMPARE(description->text(QAccessible::Description), QStringLiteral("Sorted ascending"));
    // After the ascending Description sort, the lower-case "alms" comes first.
    QCOMPARE(cells->cellAt(0, 1)->text(QAccessible::Name), QStringLiteral("alms"));

    // Fewer funds: cells past the end stand for nothing.
    QAccessibleInterface *last = cells->cellAt(4, 0);
    dlg.dsFund->setFunds({{1, QStringLiteral("100"), QStringLiteral("General")}});
    QVERIFY(!last->isValid());
    QVERIFY(!cells->cellAt(4, 0));
    QCOMPARE(cells->rowCount(), 1);
    dlg.close();
    QVERIFY(host.boxes().isEmpty());
}

QTEST_MAIN(TestCustDualList)
#include "tst_custduallist.moc"
