#pragma once

// Internal: how a connection to a table file waits for a lock another
// program holds. The engine's lock settings become the connection's busy
// handler; once a wait has lasted platform::kLockWaitNoticeMs, the lock-wait
// observer in force is asked between the tries and may give the wait up.

#include <sqlite3.h>

namespace data::detail {

// Installs the handler on a connection.
void installLockWaitHandler(sqlite3 *conn);

// Whether the last wait the observer gave up was this connection's. Asking
// forgets the abandoned wait, whichever connection it was, so it is reported once.
bool takeAbandonedWait(sqlite3 *conn);

} // namespace data::detail
