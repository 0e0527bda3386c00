#include "data/LockWaitHandler.h"

#include "data/Engine.h"
#include "platform/LockWait.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <utility>

namespace data::detail {

namespace {

// The wait in progress (the tool runs its engine calls on one thread), and
// the connection whose last wait the observer gave up.
struct LockWaitState {
    QElapsedTimer since;
    bool noticed = false;
    sqlite3 *abandoned = nullptr;
};

LockWaitState &lockWait()
{
    static LockWaitState state;
    return state;
}

// The table a connection's file holds: the file name without its extension.
QString tableOfConnection(sqlite3 *conn)
{
    const char *file = sqlite3_db_filename(conn, "main");
    return QFileInfo(QString::fromUtf8(file ? file : "")).completeBaseName();
}

// The engine's lock settings, read at each try so that a change applies to
// tables already open.
int busyHandler(void *arg, int count)
{
    auto *conn = static_cast<sqlite3 *>(arg);
    LockWaitState &wait = lockWait();
    platform::LockWaitObserver *observer = platform::lockWaitObserver();
    if (count == 0) {
        wait.since.start();
        wait.noticed = false;
        wait.abandoned = nullptr;
    }
    const LockSettings locks = Engine::instance().lockSettings();
    auto stop = [&] {
        if (wait.noticed && observer)
            observer->lockWaitEnded();
        wait.noticed = false;
        return 0;
    };
    if (count >= locks.tries)
        return stop();
    if (observer && (wait.noticed || wait.since.elapsed() >= platform::kLockWaitNoticeMs)) {
        wait.noticed = true;
        if (!observer->lockWaiting(tableOfConnection(conn))) {
            wait.abandoned = conn;
            return stop();
        }
    }
    QThread::msleep(static_cast<unsigned long>(std::max(0, locks.waitMsPerTry)));
    return 1;
}

} // namespace

void installLockWaitHandler(sqlite3 *conn)
{
    sqlite3_busy_handler(conn, busyHandler, conn);
}

bool takeAbandonedWait(sqlite3 *conn)
{
    return std::exchange(lockWait().abandoned, nullptr) == conn;
}

} // namespace data::detail
