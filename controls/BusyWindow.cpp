#include "controls/BusyWindow.h"

#include "controls/AtSpiSignal.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QDialog>
#include <QWidget>

namespace {

// How many BusyWindow objects mark the window busy now.
constexpr char kBusyCount[] = "tallyportBusyCount";

// The tool's windows as Qt describes them (a dialog or a window), with the
// busy state besides.
class WindowAccessible : public QAccessibleWidget {
public:
    WindowAccessible(QWidget *window, QAccessible::Role role) : QAccessibleWidget(window, role) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.busy = BusyWindow::isBusy(widget());
        return state;
    }
};

// Qt's own windows keep Qt's interfaces; the tool's windows, direct
// subclasses of QWidget and QDialog, get the one above. Qt asks first for an
// object's own class: a window being destroyed is by then a bare QWidget or
// QDialog, and is left to Qt.
QAccessibleInterface *windowFactory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType() || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (!widget->isWindow() || (widget->windowType() != Qt::Window && widget->windowType() != Qt::Dialog))
        return nullptr;
    const QMetaObject *base = object->metaObject()->superClass();
    if (base == &QDialog::staticMetaObject)
        return new WindowAccessible(widget, QAccessible::Dialog);
    if (base == &QWidget::staticMetaObject)
        return new WindowAccessible(widget, QAccessible::Window);
    return nullptr;
}

// Before any window exists: a window's interface is made when its form is set up.
void installWindowFactory()
{
    QAccessible::installFactory(windowFactory);
}
Q_COREAPP_STARTUP_FUNCTION(installWindowFactory)

void announce(QWidget *window)
{
    QAccessible::State changed;
    changed.busy = true;
    QAccessibleStateChangeEvent event(window, changed);
    QAccessible::updateAccessibility(&event);
    sendAtSpiStateChange(QAccessible::queryAccessibleInterface(window), QStringLiteral("busy"),
                         BusyWindow::isBusy(window));
}

} // namespace

bool BusyWindow::isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

BusyWindow::BusyWindow(QWidget *window) : m_window(window) {}

BusyWindow::~BusyWindow()
{
    setBusy(false);
}

void BusyWindow::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (!m_window)
        return;
    const int before = m_window->property(kBusyCount).toInt();
    const int after = before + (busy ? 1 : -1);
    m_window->setProperty(kBusyCount, after);
    if ((before == 0) != (after == 0))
        announce(m_window);
}

bool BusyWindow::isBusy(const QWidget *window)
{
    return window && window->property(kBusyCount).toInt() > 0;
}
