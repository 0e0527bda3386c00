// The observer of lock waits in force: the last one put in force, whatever
// order the windows that installed observers go in.

#include "platform/LockWait.h"

#include <QTest>
#include <memory>

namespace {
struct Observer : platform::LockWaitObserver {
    bool lockWaiting(const QString &) override { return true; }
    void lockWaitEnded() override {}
};
} // namespace

class TestLockWait : public QObject {
    Q_OBJECT

private slots:
    void scopesEndInAnyOrder();
};

void TestLockWait::scopesEndInAnyOrder()
{
    Observer first, second;
    QCOMPARE(platform::lockWaitObserver(), nullptr);
    auto a = std::make_unique<platform::ScopedLockWaitObserver>(&first);
    auto b = std::make_unique<platform::ScopedLockWaitObserver>(&second);
    QCOMPARE(platform::lockWaitObserver(), &second);
    // The first window goes while the second is open: the second stays in force.
    a.reset();
    QCOMPARE(platform::lockWaitObserver(), &second);
    // And when it goes too, none is left to point at a window that is gone.
    b.reset();
    QCOMPARE(platform::lockWaitObserver(), nullptr);
}

QTEST_GUILESS_MAIN(TestLockWait)
#include "tst_lockwait.moc"
