/*
 * Shows a platform message as a modal QMessageBox over the active window, or passes it to the
 * console host when the application object is not a QApplication. The kind picks the icon, the
 * requested flags pick which of four standard buttons appear, and the clicked button is mapped
 * back to its flag.
 */
#include "gui/WidgetMessageHost.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace gui {

using platform::MessageButton;
using platform::MessageButtons;
using platform::MessageKind;
using platform::firstButton;

namespace {

QMessageBox::Icon iconOf(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Information: return QMessageBox::Information;
    case MessageKind::Warning: return QMessageBox::Warning;
    case MessageKind::Error: return QMessageBox::Critical;
    case MessageKind::Question: return QMessageBox::Question;
    case MessageKind::Plain: return QMessageBox::NoIcon;
    }
    return QMessageBox::NoIcon;
}

} // namespace

MessageButton WidgetMessageHost::show(platform::MessageKind kind, const QString &title, const QString &text,
                                      MessageButtons buttons)
{
    // Asking for no buttons gets Ok, so the box always has one to press.
    if (buttons == MessageButton::None)
        buttons = MessageButton::Ok;
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return platform::ConsoleMessageHost().show(kind, title, text, buttons);

    QMessageBox box(iconOf(kind), title, text, QMessageBox::NoButton, QApplication::activeWindow());
    struct Pair {
        MessageButton ours;
        QMessageBox::StandardButton qt;
    };
    static const Pair pairs[] = {{MessageButton::Ok, QMessageBox::Ok},
                                 {MessageButton::Yes, QMessageBox::Yes},
                                 {MessageButton::No, QMessageBox::No},
                                 {MessageButton::Cancel, QMessageBox::Cancel}};
    for (const Pair &p : pairs) {
        if (buttons.testFlag(p.ours))
            box.addButton(p.qt);
    }
    // The default is the first asked-for button in table order: for Yes|No it is Yes, for
    // No|Cancel it is No.
    for (const Pair &p : pairs) {
        if (buttons.testFlag(p.ours)) {
            box.setDefaultButton(p.qt);
            break;
        }
    }
    const auto clicked = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const Pair &p : pairs) {
        // The flag test keeps a Qt button that was not asked for from mapping back.
        if (p.qt == clicked && buttons.testFlag(p.ours))
            return p.ours;
    }
    // Closed without a button (Escape, close box): the way out the box offers.
    if (buttons.testFlag(MessageButton::Cancel))
        return MessageButton::Cancel;
    // With neither Cancel nor No, firstButton of the set: Ok for Ok alone.
    if (buttons.testFlag(MessageButton::No))
        return MessageButton::No;
    return firstButton(buttons);
}

} // namespace gui
