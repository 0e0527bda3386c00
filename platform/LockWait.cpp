#include "platform/LockWait.h"

#include <QList>

namespace platform {

namespace {
// Observers in the order they came; the last is in force. Each leaves the
// list by itself, whatever order the scopes end in.
QList<LockWaitObserver *> &observers()
{
    static QList<LockWaitObserver *> list;
    return list;
}
} // namespace

LockWaitObserver::~LockWaitObserver() = default;

LockWaitObserver *lockWaitObserver()
{
    return observers().isEmpty() ? nullptr : observers().constLast();
}

ScopedLockWaitObserver::ScopedLockWaitObserver(LockWaitObserver *observer) : m_observer(observer)
{
    observers().append(observer);
}

ScopedLockWaitObserver::~ScopedLockWaitObserver()
{
    observers().removeOne(m_observer);
}

} // namespace platform
