#pragma once

// A state change sent straight to the desktop accessibility bus (AT-SPI).
// Qt's bridge passes on only some state changes (checked, active, enabled,
// focused); a screen reader keeps the others it has seen, so a change Qt
// leaves out is sent here, on the bridge's own connection, as the bridge
// would send it. Nothing is sent while no assistive technology listens.

#include <QString>

class QAccessibleInterface;

// Sends object:state-changed:<state> for the object, with its new value.
void sendAtSpiStateChange(QAccessibleInterface *object, const QString &state, bool value);
