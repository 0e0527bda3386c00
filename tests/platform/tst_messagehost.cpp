/*
 * Tests the message box layer. showMessage goes to the MessageHost currently installed. A
 * ScriptedMessageHost installs itself while it lives, records every box, and answers from its
 * queue, or with the first button offered once the queue is empty. Scripted hosts nest: ending one
 * puts back the host it replaced. Under this GUI-less test main, the default host is a
 * ConsoleMessageHost.
 */
#include "platform/MessageHost.h"

#include <QTest>

using namespace platform;

// These declarations let the enum and flag types be stored in data-driven test columns.
Q_DECLARE_METATYPE(platform::MessageButtons)
Q_DECLARE_METATYPE(platform::MessageButton)
Q_DECLARE_METATYPE(platform::MessageKind)

namespace platform {
// QTest calls these toString overloads to print the values in a failed QCOMPARE. Each returns a
// qstrdup copy, which QTest frees.
char *toString(MessageKind kind)
{
    return qstrdup(qPrintable(messageKindName(kind)));
}
char *toString(MessageButton button)
{
    return qstrdup(QByteArray::number(int(button)).constData());
}
char *toString(MessageButtons buttons)
{
    return qstrdup(QByteArray::number(buttons.toInt()).constData());
}
} // namespace platform

class TestMessageHost : public QObject {
    Q_OBJECT
private slots:
    void defaultAnswerIsFirstButton_data()
    {
        QTest::addColumn<MessageButtons>("buttons");
        QTest::addColumn<MessageButton>("answer");
        QTest::addRow("Ok") << MessageButtons(MessageButton::Ok) << MessageButton::Ok;
        QTest::addRow("Ok Cancel") << (MessageButton::Ok | MessageButton::Cancel) << MessageButton::Ok;
        QTest::addRow("Yes No") << (MessageButton::Yes | MessageButton::No) << MessageButton::Yes;
        QTest::addRow("No Cancel") << (MessageButton::No | MessageButton::Cancel) << MessageButton::No;
        // With no buttons at all, Ok is still the answer.
        QTest::addRow("none") << MessageButtons() << MessageButton::Ok;
    }

    void defaultAnswerIsFirstButton()
    {
        QFETCH(MessageButtons, buttons);
        QFETCH(MessageButton, answer);
        QCOMPARE(firstButton(buttons), answer);
        ScriptedMessageHost host;
        // A scripted host with an empty queue gives the same answer as firstButton and still
        // records the box.
        QCOMPARE(showMessage(MessageKind::Question, "T", "x", buttons), answer);
        QCOMPARE(host.boxes().size(), 1);
        QCOMPARE(host.boxes()[0].answer, answer);
    }

    void scriptedRecordsInOrderAndAnswersFromQueue()
    {
        ScriptedMessageHost host;
        QCOMPARE(&messageHost(), &host);
        host.addAnswer(MessageButton::No);
        host.addAnswer(MessageButton::Cancel);
        QCOMPARE(showMessage(MessageKind::Question, "Confirm", "Overwrite existing file: a.csv",
                             MessageButton::Yes | MessageButton::No),
                 MessageButton::No);
        QCOMPARE(showMessage(MessageKind::Warning, "W", "second", MessageButton::Ok | MessageButton::Cancel),
                 MessageButton::Cancel);
        // The two queued answers were used in order, one per box. The third box, with nothing left
        // in the queue, gets Ok, its only button.
        QCOMPARE(host.pendingAnswers(), 0);
        QCOMPARE(showMessage(MessageKind::Information, "Tallyport", "Extract Complete"), MessageButton::Ok);

        const auto &boxes = host.boxes();
        QCOMPARE(boxes.size(), 3);
        QCOMPARE(boxes[0].kind, MessageKind::Question);
        QCOMPARE(boxes[0].title, QString("Confirm"));
        QCOMPARE(boxes[0].buttons, MessageButton::Yes | MessageButton::No);
        QCOMPARE(boxes[1].kind, MessageKind::Warning);
        // showMessage called without buttons records Ok as the only button.
        QCOMPARE(boxes[2].buttons, MessageButtons(MessageButton::Ok));
        QCOMPARE(host.texts(), QStringList({"Overwrite existing file: a.csv", "second", "Extract Complete"}));
        host.clear();
        QVERIFY(host.boxes().isEmpty());
    }

    void scriptedHostsNestAndUninstall()
    {
        MessageHost *real = &messageHost();
        {
            ScriptedMessageHost outer;
            {
                ScriptedMessageHost inner;
                showMessage(MessageKind::Error, "Tallyport", "inner");
                QCOMPARE(inner.boxes().size(), 1);
            }
            // Ending the inner host puts the outer one back in place.
            QCOMPARE(&messageHost(), &outer);
            showMessage(MessageKind::Error, "Tallyport", "outer");
            QCOMPARE(outer.texts(), QStringList{"outer"});
        }
        QCOMPARE(&messageHost(), real);
        ScriptedMessageHost host;
        // Passing nullptr does not install a null host; the real host is reported even while a
        // scripted one is alive.
        setMessageHost(nullptr);
        QCOMPARE(&messageHost(), real);
    }

    void withoutAnApplicationObjectBoxesGoToTheConsole()
    {
        QVERIFY(dynamic_cast<ConsoleMessageHost *>(&messageHost()));
        // The console host also answers with the first button offered, No here.
        QCOMPARE(showMessage(MessageKind::Question, "Confirm", "Overwrite existing file: a.csv",
                             MessageButton::No | MessageButton::Cancel),
                 MessageButton::No);
    }
};

QTEST_GUILESS_MAIN(TestMessageHost)
#include "tst_messagehost.moc"
