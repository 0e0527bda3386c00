#include "platform/LockWait.h"

namespace platform {

namespace {
LockWaitObserver *g_observer = nullptr;
}

LockWaitObserver::~LockWaitObserver() = default;

LockWaitObserver *lockWaitObserver()
{
    return g_observer;
}

ScopedLockWaitObserver::ScopedLockWaitObserver(LockWaitObserver *observer) : m_previous(g_observer)
{
    g_observer = observer;
}

ScopedLockWaitObserver::~ScopedLockWaitObserver()
{
    g_observer = m_previous;
}

} // namespace platform
