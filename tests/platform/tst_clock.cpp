/*
 * Checks that platform::today() gives the real date while no override is set, gives the override
 * exactly while one is set, and goes back to the real date once it is cleared.
 */
#include "platform/Clock.h"

#include <QTest>

class TestClock : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { platform::setTodayOverride(std::nullopt); }

    void todayFollowsTheOverride()
    {
        const QDate before = QDate::currentDate();
        const QDate real = platform::today();
        QVERIFY(real == before || real == QDate::currentDate());   // around midnight

        platform::setTodayOverride(QDate(2024, 2, 29));
        QCOMPARE(platform::today(), QDate(2024, 2, 29));
        platform::setTodayOverride(std::nullopt);
        // Once the override is cleared, the date must be no earlier than the first reading and no
        // later than now.
        QVERIFY(platform::today() >= real);
        QVERIFY(platform::today() <= QDate::currentDate());
    }
};

QTEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"
