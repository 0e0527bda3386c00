#pragma once

// Waiting for a lock that another program holds. The engine waits between
// tries as its lock settings say, which can add up to well over a minute; a
// window that must stay alive meanwhile installs an observer, which the
// engine calls between two tries once a wait has lasted kLockWaitNoticeMs.
// Needs no window system: the observer is whatever the caller makes of it.

#include <QString>

namespace platform {

constexpr int kLockWaitNoticeMs = 500;

class LockWaitObserver {
public:
    virtual ~LockWaitObserver();
    // Between two tries of a noticed wait; `resource` names what is waited
    // for (a table). True waits on; false gives the wait up at once.
    virtual bool lockWaiting(const QString &resource) = 0;
    // A noticed wait ran out or was given up. A wait that ends with the
    // lock had is not told: the observer learns it when control comes back
    // to it from anywhere but lockWaiting.
    virtual void lockWaitEnded() = 0;
};

// The observer in force, or nullptr.
LockWaitObserver *lockWaitObserver();

// Puts an observer in force for the life of the scope; the one in force
// before comes back afterwards (scopes may end in any order).
class ScopedLockWaitObserver {
public:
    explicit ScopedLockWaitObserver(LockWaitObserver *observer);
    ~ScopedLockWaitObserver();
    ScopedLockWaitObserver(const ScopedLockWaitObserver &) = delete;
    ScopedLockWaitObserver &operator=(const ScopedLockWaitObserver &) = delete;

private:
    LockWaitObserver *m_observer;
};

} // namespace platform
