/*
 * Tests platform::environmentValue, setting or removing APPDATA through EnvGuard for each row. An
 * empty variable reads as absent. Any other value comes back unchanged, including surrounding
 * blanks, decoded from UTF-8.
 */
#include "platform/Environment.h"
#include "EnvGuard.h"

#include <QTest>

class TestEnvironment : public QObject {
    Q_OBJECT
private slots:
    void environmentValue_data()
    {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("expected");
        QTest::addRow("unset") << false << QByteArray() << false << "";
        QTest::addRow("empty counts as unset") << true << QByteArray() << false << "";
        QTest::addRow("plain") << true << QByteArray("/home/office/.local/share") << true << "/home/office/.local/share";
        QTest::addRow("blanks kept") << true << QByteArray(" /x ") << true << " /x ";
        QTest::addRow("UTF-8") << true << QByteArray("/home/b\xC3\xA9""a") << true << QString::fromUtf8("/home/béa");
    }

    void environmentValue()
    {
        QFETCH(bool, set);
        QFETCH(QByteArray, raw);
        QFETCH(bool, found);
        QFETCH(QString, expected);
        EnvGuard env;
        if (set)
            env.set("APPDATA", raw);
        else
            env.unset("APPDATA");
        const auto value = platform::environmentValue("APPDATA");
        QCOMPARE(value.has_value(), found);
        // The value is dereferenced only when found, since an empty optional holds nothing to
        // compare.
        if (found)
            QCOMPARE(*value, expected);
    }

    void noName()
    {
        // A null pointer and an empty name both give no value.
        QVERIFY(!platform::environmentValue(nullptr));
        QVERIFY(!platform::environmentValue(""));
    }
};

QTEST_GUILESS_MAIN(TestEnvironment)
#include "tst_environment.moc"
