#include "controls/AtSpiSignal.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace atspi {
// An object on the bus: the application's bus name and the object's path.
struct ObjectReference {
    QString service;
    QDBusObjectPath path;
};
} // namespace atspi
Q_DECLARE_METATYPE(atspi::ObjectReference)

namespace atspi {
QDBusArgument &operator<<(QDBusArgument &argument, const ObjectReference &reference)
{
    argument.beginStructure();
    argument << reference.service << reference.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, ObjectReference &reference)
{
    argument.beginStructure();
    argument >> reference.service >> reference.path;
    argument.endStructure();
    return argument;
}
} // namespace atspi

void sendAtSpiStateChange(QAccessibleInterface *object, const QString &state, bool value)
{
    if (!object || !object->isValid() || !QAccessible::isActive())
        return;
    // The connection Qt's bridge opens to the accessibility bus: the event
    // must come from the application's own bus name.
    const QDBusConnection bus(QStringLiteral("a11y"));
    if (!bus.isConnected())
        return;
    static const QMetaType registered = qDBusRegisterMetaType<atspi::ObjectReference>();
    Q_UNUSED(registered);
    // The bridge's path of an object is its unique id under this prefix.
    const QString path = QStringLiteral("/org/a11y/atspi/accessible/")
                         + QString::number(QAccessible::uniqueId(object));
    QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.a11y.atspi.Event.Object"),
                                                     QStringLiteral("StateChanged"));
    const atspi::ObjectReference self{bus.baseService(), QDBusObjectPath(path)};
    const atspi::ObjectReference root{bus.baseService(),
                                      QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"))};
    signal << state << int(value) << 0 << QVariant::fromValue(QDBusVariant(QVariant::fromValue(self)))
           << QVariant::fromValue(root);
    bus.send(signal);
}
