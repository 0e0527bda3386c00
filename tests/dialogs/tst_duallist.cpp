/*
 * Drives the dual-list selection dialog end to end through ShowSelection. Each case builds source
 * and destination lists whose entries carry Tagged objects. A ModalDriver action then runs while
 * the modal dialog is up and records what the dialog shows. The test compares that record with
 * what is written back into the destination list. The "text@object" strings show whether an entry
 * kept the object of the list it started in. Other cases check the form's fixed geometry, its tab
 * order and a pick made with the keyboard alone.
 */
#include "controls/CaptionGroupBox.h"
#include "controls/zeltButtons.h"
#include "controls/zeltLabel.h"
#include "dialogs/DualList.h"
#include "platform/MessageHost.h"
#include "FormChild.h"
#include "ModalDriver.h"

#include <QFrame>
#include <QListView>
#include <QTest>

#include <map>
#include <memory>

namespace {

// An object that says where it came from, so that a test sees it travel.
struct Tagged : ListObject {
    // The name is the list prefix plus the entry text, for example "s:A" for source entry "A", so
    // an entry that moves keeps showing its origin.
    explicit Tagged(QString n) : name(std::move(n)) {}
    QString name;
};

// Entries as "text" in, "text@object" out ("text@" without an object).
struct Lists {
    // Holds every Tagged made for a case, so the raw pointers placed in the lists stay valid until
    // the Lists object goes out of scope at the end of the test function.
    std::vector<std::unique_ptr<Tagged>> owned;
    // Adds one entry per text, in the given order, each pointing at a fresh Tagged named prefix +
    // text.
    StringList make(const QStringList &texts, const QString &prefix)
    {
        StringList list;
        for (const QString &t : texts) {
            owned.push_back(std::make_unique<Tagged>(prefix + t));
            list.add(t, owned.back().get());
        }
        return list;
    }
};

// An object that is not a Tagged, including null, gives an empty tag, so "D@" marks an entry that
// came back without an object.
QString tag(const QString &text, ListObject *object)
{
    auto *t = dynamic_cast<Tagged *>(object);
    return text + QLatin1Char('@') + (t ? t->name : QString());
}

// Keeps the list's order, so a comparison checks the order as well as the content.
QStringList tagged(const StringList &list)
{
    QStringList out;
    for (const StringList::Entry &e : list.entries())
        out.append(tag(e.text, e.object));
    return out;
}

// Same as the StringList overload, for the entries the dialog itself reports.
QStringList tagged(const EntryList &list)
{
    QStringList out;
    for (const EntryList::Entry &e : list.entries())
        out.append(tag(e.text, e.object));
    return out;
}

// Six characters, '1' for enabled, in the same order as the enabledAtOpen column; for example
// "001111" means both add buttons are off and the rest are on.
QString enabledStates(const TfrmSelection &f)
{
    QString out;
    for (const char *button :
         {"btnAddAllRec", "btnAddRec", "btnRemoveRec", "btnRemoveAllRec", "btnMoveUp", "btnMoveDown"})
        out += child<TzeltButton>(f, button)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return out;
}

// Clicks the centre of the widget, which is how a user would hit the button.
void click(QWidget *button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

void doubleClickRow(QListView *list, int row)
{
    // A real double-click: a whole click, then the second press arrives as the
    // double-click.
    const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// Runs one step of a script: "add", "addall", "remove", "removeall", "up",
// "down" click the buttons; "src 2" / "dst 0" click a row; "dblsrc 1" /
// "dbldst 0" double-click one; "nosel" clears the source selection;
// "closebox" closes through the window's close box (the default is the Close
// button).
void step(TfrmSelection &f, const QString &command)
{
    const QStringList parts = command.split(QLatin1Char(' '));
    const QString verb = parts.first();
    // Row is -1 when the command has no number.
    const int row = parts.size() > 1 ? parts.at(1).toInt() : -1;
    // Maps each button verb to the object name of its button; any verb not listed here falls
    // through to the checks below.
    const std::map<QString, const char *> buttons{
        {QStringLiteral("add"), "btnAddRec"},       {QStringLiteral("addall"), "btnAddAllRec"},
        {QStringLiteral("remove"), "btnRemoveRec"}, {QStringLiteral("removeall"), "btnRemoveAllRec"},
        {QStringLiteral("up"), "btnMoveUp"},        {QStringLiteral("down"), "btnMoveDown"}};
    QListView *source = child<QListView>(f, "lbSource");
    QListView *destination = child<QListView>(f, "lbDestination");
    // A command matching none of the verbs does nothing.
    if (auto b = buttons.find(verb); b != buttons.end())
        click(child<TzeltButton>(f, b->second));
    else if (verb == QLatin1String("src") || verb == QLatin1String("dst")) {
        QListView *list = verb == QLatin1String("src") ? source : destination;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(row, 0)).center());
    } else if (verb == QLatin1String("dblsrc"))
        doubleClickRow(source, row);
    else if (verb == QLatin1String("dbldst"))
        doubleClickRow(destination, row);
    else if (verb == QLatin1String("nosel"))
        source->selectionModel()->clearSelection();
    else if (verb == QLatin1String("closebox"))
        f.close();
}

} // namespace

// Each slot runs the dialog for real, so the modal call blocks until the action closes it.
class tst_DualList : public QObject {
    Q_OBJECT
private slots:
    void pick_data();
    void pick();
    void formLayout();
    void keyboard();
};

void tst_DualList::pick_data()
{
    QTest::addColumn<QStringList>("source");
    QTest::addColumn<bool>("sorted");
    QTest::addColumn<QStringList>("destination");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QString>("enabledAtOpen"); // Add all, Add, Remove, Remove all, Move up, Move down
    QTest::addColumn<QStringList>("sourceAtClose");
    QTest::addColumn<QStringList>("writtenBack");
    QTest::addColumn<QStringList>("messages");

    // Rows list source, sorted, destination, limit, script and the expected values in column
    // order; a limit of -1 means no limit.
    const QStringList none;
    // With both lists empty, every button is disabled.
    QTest::newRow("both empty") << none << false << none << -1 << none << "000000" << none << none << none;
    // A chosen entry is taken out of the source by a case-insensitive match, while the destination
    // keeps its own text and object.
    QTest::newRow("chosen entry in another case")
        << QStringList{"Alpha", "Beta", "Gamma"} << false << QStringList{"beta"} << 3 << none << "111111"
        << QStringList{"Alpha@s:Alpha", "Gamma@s:Gamma"} << QStringList{"beta@d:beta"} << none;
    QTest::newRow("chosen entry the source lacks")
        << QStringList{"A", "B"} << false << QStringList{"Z"} << 2 << none << "111111"
        << QStringList{"A@s:A", "B@s:B"} << QStringList{"Z@d:Z"} << none;
    QTest::newRow("no limit") << QStringList{"A", "B", "C"} << false << none << -1
                              << QStringList{"addall"} << "110000" << none
                              << QStringList{"A@s:A", "B@s:B", "C@s:C"} << none;
    // Entries over the limit leave the destination from its end and go back to the end of the
    // source without an object: C and D come back as "D@", "C@".
    QTest::newRow("limit below the destination")
        << QStringList{"A", "B", "C", "D", "E", "F"} << false << QStringList{"A", "B", "C", "D"} << 2
        << none << "001111" << QStringList{"E@s:E", "F@s:F", "D@", "C@"} << QStringList{"A@d:A", "B@d:B"}
        << none;
    // A limit below -1 can never be met: every entry goes back, and opening ends.
    QTest::newRow("limit below minus one")
        << QStringList{"A"} << false << QStringList{"B", "C"} << -2 << none << "000000"
        << QStringList{"A@s:A", "C@", "B@"} << none << none;
    // A double-click that would pass the limit moves nothing and shows one message instead.
    QTest::newRow("double-click at the limit")
        << QStringList{"A", "B", "C"} << false << QStringList{"A", "B"} << 2 << QStringList{"dblsrc 0"}
        << "001111" << QStringList{"C@s:C"} << QStringList{"A@d:A", "B@d:B"}
        << QStringList{"A maximum of 2 items can be selected."};
    // With limit 1, "src 1" and "add" move B. The later double-click on A then hits the limit.
    QTest::newRow("add up to the limit, then double-click")
        << QStringList{"A", "B", "C"} << false << none << 1 << QStringList{"src 1", "add", "dblsrc 0"}
        << "110000" << QStringList{"A@s:A", "C@s:C"} << QStringList{"B@s:B"}
        << QStringList{"A maximum of 1 items can be selected."};
    // With no selection, Add moves the first source entry.
    QTest::newRow("add without a selection")
        << QStringList{"A", "B", "C"} << false << none << -1 << QStringList{"nosel", "add"} << "110000"
        << QStringList{"B@s:B", "C@s:C"} << QStringList{"A@s:A"} << none;
    // Add all starts at the selected entry and then takes the rest in list order: C first, then A,
    // B, D, E.
    QTest::newRow("add all from the third")
        << QStringList{"A", "B", "C", "D", "E"} << false << none << -1 << QStringList{"src 2", "addall"}
        << "110000" << none << QStringList{"C@s:C", "A@s:A", "B@s:B", "D@s:D", "E@s:E"} << none;
    // Limit 3 with X already chosen leaves room for two, so A and B move and C and D stay.
    QTest::newRow("add all stops at the limit")
        << QStringList{"A", "B", "C", "D"} << false << QStringList{"X"} << 3 << QStringList{"addall"}
        << "111111" << QStringList{"C@s:C", "D@s:D"} << QStringList{"X@d:X", "A@s:A", "B@s:B"} << none;
    // Remove all moves the destination back in reverse order, and each entry keeps its d: object.
    QTest::newRow("remove all reverses")
        << QStringList{"X"} << false << QStringList{"A", "B", "C"} << -1 << QStringList{"removeall"}
        << "111111" << QStringList{"X@s:X", "C@d:C", "B@d:B", "A@d:A"} << none << none;
    QTest::newRow("remove returns to the end")
        << QStringList{"A", "B", "C"} << false << none << -1 << QStringList{"src 0", "add", "remove"}
        << "110000" << QStringList{"B@s:B", "C@s:C", "A@s:A"} << none << none;
    // The sorted source ignores case (a, b, C), and a removed entry goes back into its sorted
    // place, not onto the end.
    QTest::newRow("sorted source")
        << QStringList{"b", "C", "a"} << true << none << -1 << QStringList{"src 1", "add", "remove"}
        << "110000" << QStringList{"a@s:a", "b@s:b", "C@s:C"} << none << none;
    // B moves over with its s: object and C moves back with its d: object.
    QTest::newRow("double-clicks move both ways")
        << QStringList{"A", "B"} << false << QStringList{"C"} << -1 << QStringList{"dblsrc 1", "dbldst 0"}
        << "111111" << QStringList{"A@s:A", "C@d:C"} << QStringList{"B@s:B"} << none;
    QTest::newRow("move up at the top, down at the bottom")
        << none << false << QStringList{"A", "B", "C"} << -1 << QStringList{"dst 0", "up", "dst 2", "down"}
        << "001111" << none << QStringList{"A@d:A", "B@d:B", "C@d:C"} << none;
    // C at row 2 goes up to A,C,B, then up to C,A,B, then down back to A,C,B.
    QTest::newRow("move up twice, down once")
        << none << false << QStringList{"A", "B", "C"} << -1 << QStringList{"dst 2", "up", "up", "down"}
        << "001111" << none << QStringList{"A@d:A", "C@d:C", "B@d:B"} << none;
    QTest::newRow("move without a selection") << none << false << QStringList{"A", "B"} << -1
                                              << QStringList{"up", "down"} << "001111" << none
                                              << QStringList{"A@d:A", "B@d:B"} << none;
    // Leaving through the close box still writes the destination back.
    QTest::newRow("closed with the close box")
        << QStringList{"A", "B"} << false << none << -1 << QStringList{"add", "closebox"} << "110000"
        << QStringList{"B@s:B"} << QStringList{"A@s:A"} << none;
    // Only ÉGLISE leaves the source for the chosen Église, and église stays, so row 2 is then 教会.
    QTest::newRow("quotes, commas, accents, wide text")
        << QStringList{"O'Brien, \"Ján\"", "ÉGLISE", "église", "教会"} << false << QStringList{"Église"}
        << -1 << QStringList{"src 2", "add"} << "111111" << QStringList{"O'Brien, \"Ján\"@s:O'Brien, \"Ján\"", "église@s:église"}
        << QStringList{"Église@d:Église", "教会@s:教会"} << none;
}

// All checks run after ShowSelection returns, because a failure inside the action would leave the
// dialog open.
void tst_DualList::pick()
{
    QFETCH(QStringList, source);
    QFETCH(bool, sorted);
    QFETCH(QStringList, destination);
    QFETCH(int, limit);
    QFETCH(QStringList, script);
    QFETCH(QString, enabledAtOpen);
    QFETCH(QStringList, sourceAtClose);
    QFETCH(QStringList, writtenBack);
    QFETCH(QStringList, messages);

    // Must outlive both the dialog call and the final comparisons, since the lists hold pointers
    // into it.
    Lists lists;
    const StringList src = lists.make(source, QStringLiteral("s:"));
    StringList dst = lists.make(destination, QStringLiteral("d:"));
    platform::ScriptedMessageHost host;

    QString enabled;
    QStringList sourceSeen;
    qint32 limitSeen = -2;
    QStringList captions;
    bool active = false;
    // Runs once the dialog is shown and records its state at open, then after the script, then
    // closes the dialog itself when the script left it visible.
    ModalDriver<TfrmSelection> driver([&](TfrmSelection &f) {
        active = QTest::qWaitForWindowActive(&f);
        enabled = enabledStates(f);
        captions = QStringList{child<TzeltLabel>(f, "lblSource")->text(),
                               child<TzeltLabel>(f, "lblDestination")->text(),
                               child<QListView>(f, "lbSource")->accessibleName(),
                               child<QListView>(f, "lbDestination")->accessibleName()};
        for (const QString &command : std::as_const(script))
            step(f, command);
        sourceSeen = tagged(f.sourceEntries());
        limitSeen = f.Limit;
        if (f.isVisible())
            click(child<TzeltButton>(f, "btnClose"));
    });
    // Blocks until the dialog closes, then writes the chosen entries into dst.
    ShowSelection(QStringLiteral("Synods"), limit, sorted, src, dst, 0);

    QCOMPARE(driver.shown(), 1);
    QVERIFY(active);
    QCOMPARE(enabled, enabledAtOpen);
    // The destination label and both accessible names are built from the single caption passed in;
    // the label keeps a "\r" break where the accessible name has a space.
    QCOMPARE(captions, (QStringList{"Synods", "Selected\rSynods", "Synods", "Selected Synods"}));
    QCOMPARE(sourceSeen, sourceAtClose);
    QCOMPARE(tagged(dst), writtenBack);
    QCOMPARE(host.texts(), messages);
    QCOMPARE(limitSeen, limit);
    // The dialog is gone once the call returns.
    QVERIFY(QApplication::topLevelWidgets().count() == 0
            || !std::any_of(QApplication::topLevelWidgets().cbegin(), QApplication::topLevelWidgets().cend(),
                            [](QWidget *w) { return qobject_cast<TfrmSelection *>(w) != nullptr; }));
}

// Builds the form directly, without ShowSelection, so geometry is checked before any list content
// or caption is set.
void tst_DualList::formLayout()
{
    TfrmSelection f;
    QCOMPARE(f.size(), QSize(381, 259));
    QCOMPARE(f.windowTitle(), QStringLiteral("Selection"));
    QCOMPARE(child<CaptionGroupBox>(f, "gbOrganizations")->title(), QStringLiteral(" Selection "));
    const std::pair<const char *, QRect> geometries[] = {
        {"gbOrganizations", QRect(3, 8, 374, 220)}, {"pnlSource", QRect(6, 15, 162, 174)},
        {"pnlDestination", QRect(204, 15, 156, 174)}, {"btnAddAllRec", QRect(174, 49, 23, 22)},
        {"btnMoveDown", QRect(288, 192, 23, 22)},     {"btnClose", QRect(302, 232, 75, 25)}};
    for (const auto &[name, geometry] : geometries)
        QCOMPARE(child<QWidget>(f, name)->geometry(), geometry);
    QCOMPARE(child<TzeltButton>(f, "btnClose")->text(), QStringLiteral("Clo&se"));
    QVERIFY(!child<TzeltLabel>(f, "lblSource")->HotTrack());
    QVERIFY(child<TzeltLabel>(f, "lblDestination")->wordWrap());
    // The header fills its panel's top, the list the rest.
    QVERIFY(child<QListView>(f, "lbSource")->geometry().top()
            >= child<QFrame>(f, "pnlSourceHeader")->geometry().bottom());

    // Sets the captions here because the accessible names that the tab order walk reads come from
    // them.
    f.setCaptions(QStringLiteral("Synods"), QStringLiteral("Selected\rSynods"));
    f.show();
    QVERIFY(QTest::qWaitForWindowActive(&f));
    QStringList order;
    QWidget *w = child<QListView>(f, "lbSource");
    w->setFocus();
    // Nine stops, one per widget in the expected order, starting from the source list.
    for (int i = 0; i < 9; ++i) {
        order.append(w->accessibleName());
        w = w->nextInFocusChain();
        // Skips focus-chain widgets that take no Tab focus, such as labels and panels, so only
        // real tab stops are counted.
        while (!(w->focusPolicy() & Qt::TabFocus))
            w = w->nextInFocusChain();
    }
    QCOMPARE(order, (QStringList{"Synods", "Selected Synods", "Add all", "Add", "Remove", "Remove all", "Move up",
                                 "Move down", "Close"}));
}

void tst_DualList::keyboard()
{
    // A user picks the second synod with the arrow keys, then tabs to Add and
    // presses the space bar, and leaves with the Close button's accelerator.
    // The action only records what it sees: a check failing inside it would
    // leave the dialog open.
    Lists lists;
    // Three entries with limit 3, so nothing the user adds here can reach the limit.
    const StringList src = lists.make({"North", "South", "East"}, QStringLiteral("s:"));
    StringList dst;
    bool active = false;
    QString focusAfterTabs;
    bool closedByAccelerator = false;
    ModalDriver<TfrmSelection> driver([&](TfrmSelection &f) {
        active = QTest::qWaitForWindowActive(&f);
        QListView *source = child<QListView>(f, "lbSource");
        source->setFocus();
        // Down moves the current row from North to South, the second entry.
        QTest::keyClick(source, Qt::Key_Down);
        // Three Tabs go from the source list to the destination list, then Add all, then Add.
        QTest::keyClick(&f, Qt::Key_Tab);
        QTest::keyClick(&f, Qt::Key_Tab);
        QTest::keyClick(&f, Qt::Key_Tab);
        if (const QWidget *focus = QApplication::focusWidget())
            focusAfterTabs = focus->objectName();
        QTest::keyClick(child<TzeltButton>(f, "btnAddRec"), Qt::Key_Space);
        // Alt+S fires the Close button through the "&s" in its "Clo&se" text.
        QTest::keyClick(&f, Qt::Key_S, Qt::AltModifier);
        // Waits instead of checking at once, so the close has time to take effect before the
        // action returns.
        closedByAccelerator = QTest::qWaitFor([&] { return !f.isVisible(); });
    });
    ShowSelection(QStringLiteral("Synods"), 3, false, src, dst, 0);
    QCOMPARE(driver.shown(), 1);
    QVERIFY(active);
    QCOMPARE(focusAfterTabs, QStringLiteral("btnAddRec"));
    QVERIFY(closedByAccelerator);
    QCOMPARE(tagged(dst), QStringList{"South@s:South"});
}

// Needs a full QApplication, because the tests show real windows and wait for them to become
// active.
QTEST_MAIN(tst_DualList)
#include "tst_duallist.moc"
