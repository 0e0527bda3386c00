/*
 * Tests the busy marks a window can carry: which event types count as input, how several marks on
 * one window combine into the busy state that assistive technology reads, and what accessibility
 * roles the tool's windows and Qt's widgets keep. It also drives LockWaitIndicator on a shown
 * window: while a lock wait lasts, input to ordinary controls is swallowed but its cancel control
 * still answers, and the window reports busy. Both the wait and the busy state end once events are
 * processed outside the wait.
 */
#include "controls/BusyWindow.h"
#include "controls/LockWaitIndicator.h"
#include "controls/StatusLabel.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QDialog>
#include <QPushButton>
#include <QTest>

namespace {

// Windows of the tool's own: a direct subclass of QWidget and of QDialog.
class ToolWindow : public QWidget {
    Q_OBJECT
public:
    // The Qt::Window flag makes this parentless widget a top-level window rather than a child.
    ToolWindow() : QWidget(nullptr, Qt::Window) {}
};

class ToolDialog : public QDialog {
    Q_OBJECT
};

// A button that says whether its context menu was asked for.
struct ContextMenuProbe {
    QPushButton *button;
    // Counts customContextMenuRequested signals, so a swallowed context-menu event leaves it at
    // zero.
    int requests = 0;

    explicit ContextMenuProbe(QPushButton *b) : button(b)
    {
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        // Using the button as context ties the connection's lifetime to the button. The lambda
        // captures the probe, so the probe must stay alive while events reach the button.
        QObject::connect(button, &QWidget::customContextMenuRequested, button, [this] { ++requests; });
    }
    void ask()
    {
        // A keyboard-reason event needs no real mouse. sendEvent delivers it synchronously, so
        // requests is updated before ask returns.
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(button, &event);
    }
};

bool busyToAssistiveTechnology(QWidget *window)
{
    // Reads the busy flag from the window's accessible interface, which is where BusyWindow's
    // state must show up.
    return QAccessible::queryAccessibleInterface(window)->state().busy;
}

} // namespace

class tst_BusyWindow : public QObject {
    Q_OBJECT
private slots:
    void inputIsSwallowed_data();
    void inputIsSwallowed();
    void windowsAreBusyWhileAnyMarkSays();
    void windowRoles();
    void lockWaitSwallowsInputAndMarksBusy();
};

void tst_BusyWindow::inputIsSwallowed_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("input");
    // The union of what the export and the lock wait swallowed.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::KeyPress, QEvent::KeyRelease, QEvent::Shortcut, QEvent::ShortcutOverride,
                              QEvent::Wheel, QEvent::ContextMenu, QEvent::TouchBegin, QEvent::TouchUpdate,
                              QEvent::TouchEnd})
        QTest::addRow("input %d", int(type)) << int(type) << true;
    // What keeps the window alive and painted goes through.
    for (QEvent::Type type : {QEvent::Paint, QEvent::Timer, QEvent::MouseMove, QEvent::FocusIn, QEvent::Close,
                              QEvent::Show, QEvent::UpdateRequest})
        QTest::addRow("not input %d", int(type)) << int(type) << false;
}

void tst_BusyWindow::inputIsSwallowed()
{
    QFETCH(int, type);
    QFETCH(bool, input);
    // isInput is called without an instance, so the classification cannot depend on any window.
    QCOMPARE(BusyWindow::isInput(QEvent::Type(type)), input);
}

void tst_BusyWindow::windowsAreBusyWhileAnyMarkSays()
{
    ToolWindow window;
    {
        BusyWindow exportMark(&window);
        BusyWindow waitMark(&window);
        QVERIFY(!busyToAssistiveTechnology(&window));
        // Busy holds while any mark is set. Setting waitMark twice and clearing it once still
        // leaves the window idle, so repeated sets count only once, and a second clear does
        // nothing.
        exportMark.setBusy(true);
        QVERIFY(busyToAssistiveTechnology(&window));
        waitMark.setBusy(true);
        waitMark.setBusy(true);
        exportMark.setBusy(false);
        QVERIFY(busyToAssistiveTechnology(&window));
        waitMark.setBusy(false);
        QVERIFY(!busyToAssistiveTechnology(&window));
        waitMark.setBusy(false);
        QVERIFY(!busyToAssistiveTechnology(&window));
        // A mark that goes while busy takes its busy state with it.
        exportMark.setBusy(true);
    }
    // Destroying exportMark while it was busy must have cleared the window's busy flag.
    QVERIFY(!busyToAssistiveTechnology(&window));
    // A mark may outlive its window.
    auto *gone = new ToolWindow;
    BusyWindow late(gone);
    late.setBusy(true);
    delete gone;
    // Clearing after the window is deleted must not touch it. The test passes only if this call
    // returns without a crash.
    late.setBusy(false);
}

void tst_BusyWindow::windowRoles()
{
    // The tool's windows keep the role Qt gives a dialog, and a window is a window.
    ToolWindow window;
    ToolDialog dialog;
    // A direct QWidget subclass reports Window and a QDialog subclass reports Dialog.
    QCOMPARE(QAccessible::queryAccessibleInterface(&window)->role(), QAccessible::Window);
    QCOMPARE(QAccessible::queryAccessibleInterface(&dialog)->role(), QAccessible::Dialog);
    // Qt's own widgets keep Qt's interfaces.
    QWidget bare;
    QPushButton button(QStringLiteral("OK"), &window);
    // A plain QWidget reports Client and a QPushButton reports Button, so the tool's interfaces
    // must not replace Qt's for these.
    QCOMPARE(QAccessible::queryAccessibleInterface(&bare)->role(), QAccessible::Client);
    QCOMPARE(QAccessible::queryAccessibleInterface(&button)->role(), QAccessible::Button);
}

void tst_BusyWindow::lockWaitSwallowsInputAndMarksBusy()
{
    ToolWindow window;
    window.resize(300, 100);
    auto *line = new StatusLabel(&window);
    line->setObjectName(QStringLiteral("line"));
    line->setGeometry(5, 5, 290, 20);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), &window);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setGeometry(5, 40, 80, 25);
    auto *other = new QPushButton(QStringLiteral("Other"), &window);
    other->setObjectName(QStringLiteral("other"));
    other->setGeometry(100, 40, 80, 25);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Widgets are looked up by object name, so the indicator is given the same label and button
    // that were set up above.
    LockWaitIndicator indicator(window.findChild<QLabel *>(QStringLiteral("line")));
    indicator.setCancelControl(window.findChild<QPushButton *>(QStringLiteral("cancel")));
    ContextMenuProbe otherMenu(window.findChild<QPushButton *>(QStringLiteral("other")));
    ContextMenuProbe cancelMenu(window.findChild<QPushButton *>(QStringLiteral("cancel")));

    // lockWaiting returns true here and the wait stays active inside this call, since nothing has
    // yet run the event loop.
    QVERIFY(indicator.lockWaiting(QStringLiteral("AWCBDET1")));
    // The wait lasts until events are processed outside it.
    QVERIFY(indicator.waiting());
    QVERIFY(busyToAssistiveTechnology(&window));
    QCOMPARE(indicator.shownLine()->text(), LockWaitIndicator::lineText(QStringLiteral("AWCBDET1")));
    otherMenu.ask();
    cancelMenu.ask();
    // The ordinary button's context menu is swallowed, while the cancel control's is let through.
    QCOMPARE(otherMenu.requests, 0);
    QCOMPARE(cancelMenu.requests, 1);

    // Processing events outside the wait ends it, clearing both the waiting state and the window's
    // busy flag.
    QCoreApplication::processEvents();
    QVERIFY(!indicator.waiting());
    QVERIFY(!busyToAssistiveTechnology(&window));
    otherMenu.ask();
    // Once the wait is over, the same request that was swallowed before now reaches the ordinary
    // button.
    QCOMPARE(otherMenu.requests, 1);
}

QTEST_MAIN(tst_BusyWindow)
#include "tst_busywindow.moc"
