/*
 * These tests check that gui::Application and the platform error helpers turn exceptions into
 * error boxes titled with the application title. The exceptions come from event handlers, button
 * slots, guarded calls and connectGuarded handlers. They also check that the sender or event loop
 * keeps working afterwards. Each test holds a ScriptedMessageHost for its own scope and reads back
 * the boxes it collected. main constructs the Application before running the tests, which
 * initTestCase checks.
 */
#include "gui/Application.h"
#include "platform/Error.h"
#include "platform/ErrorHandler.h"
#include "platform/MessageHost.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <stdexcept>

using namespace platform;
using gui::Application;

namespace {

// An object whose handler of user events runs a given action.
class Thrower : public QObject {
public:
    // This is the callable run for each User event. It must be set before such an event arrives,
    // since calling an empty std::function throws std::bad_function_call.
    std::function<void()> action;
    int handled = 0;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        // The counter is incremented before the action runs, so it counts every delivery even when
        // the action throws.
        ++handled;
        action();
        return true;
    }
};

} // namespace

class TestApplication : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // This relies on main constructing an Application rather than a plain QCoreApplication.
        QVERIFY(qobject_cast<Application *>(QCoreApplication::instance()));
        Application::setTitle("Tallyport");
        QCOMPARE(Application::title(), QString("Tallyport"));
        QCOMPARE(QGuiApplication::applicationDisplayName(), QString("Tallyport"));
        // While the application object lives, boxes are real windows.
        QVERIFY(dynamic_cast<gui::WidgetMessageHost *>(&messageHost()));
    }

    // The kind column picks the type thrown in the test below, and message is the text the box
    // must show. For kind 3 an int is thrown, which carries no text, so the expected text is the
    // generic one.
    void failureEscapingAHandlerIsShown_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::addRow("platform error") << 0 << "Unable to find ZEL directories.";
        QTest::addRow("registry error") << 1 << "Invalid data type for 'Common AppData'";
        QTest::addRow("standard exception") << 2 << "database is locked";
        QTest::addRow("anything else") << 3 << "An unexpected error occurred.";
    }

    void failureEscapingAHandlerIsShown()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        ScriptedMessageHost host;
        Thrower target;
        target.action = [&] {
            switch (kind) {
            case 0: throw Error(message);
            case 1: throw RegistryError(message);
            case 2: throw std::runtime_error(message.toStdString());
            default: throw 42;
            }
        };
        // Sent directly and posted through the event loop.
        QEvent direct(QEvent::User);
        // The throw keeps event() from returning true, so sendEvent reports the event as not
        // handled rather than propagating the exception.
        QVERIFY(!QCoreApplication::sendEvent(&target, &direct));
        QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
        // This delivers the posted event, so both deliveries are counted before the checks: one
        // box each.
        QCoreApplication::processEvents();
        QCOMPARE(target.handled, 2);
        QCOMPARE(host.boxes().size(), 2);
        for (const auto &box : host.boxes()) {
            QCOMPARE(box.kind, MessageKind::Error);
            QCOMPARE(box.title, QString("Tallyport"));
            QCOMPARE(box.text, message);
            QCOMPARE(box.buttons, MessageButtons(MessageButton::Ok));
        }
    }

    void loopGoesOnAfterAFailure()
    {
        ScriptedMessageHost host;
        QPushButton button("Export");
        int clicks = 0;
        connect(&button, &QPushButton::clicked, this, [&] {
            // Only the first click throws. The second click reaching the handler shows that the
            // button still works after the failure.
            if (++clicks == 1)
                throw Error("Extract failed.");
        });
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks, 2);
        QCOMPARE(host.texts(), QStringList{"Extract failed."});

        // A running event loop survives the failure and reaches its exit.
        QEventLoop loop;
        Thrower target;
        target.action = [] { throw std::logic_error("in the loop"); };
        QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
        // The zero-delay timer ends the loop with 0 after the posted event has run. The 5000 ms
        // timer exits with 1, so a stuck loop fails the comparison instead of blocking.
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        QTimer::singleShot(5000, &loop, [&] { loop.exit(1); });
        QCOMPARE(loop.exec(), 0);
        QCOMPARE(host.texts(), QStringList({"Extract failed.", "in the loop"}));
    }

    void guardedRuns()
    {
        ScriptedMessageHost host;
        int steps = 0;
        // Both helpers return true when the callable finishes without throwing, and show nothing.
        QVERIFY(guarded([&] { ++steps; }));
        QVERIFY(runGuarded([&] { ++steps; }));
        QVERIFY(host.boxes().isEmpty());

        // This raises steps from 2 to 3. The throw makes guarded return false and show one box.
        QVERIFY(!guarded([&] {
            ++steps;
            throw Error("Unable to find ZEL directories.");
            ++steps;   // never reached: the rest of the handler is skipped
        }));
        QVERIFY(!runGuarded([] { throw std::runtime_error("cannot open table"); }));
        QCOMPARE(steps, 3);
        QCOMPARE(host.texts(), QStringList({"Unable to find ZEL directories.", "cannot open table"}));
        QCOMPARE(host.boxes()[0].title, QString("Tallyport"));
    }

    // A handler wired through connectGuarded: its failure is shown and the
    // sender goes on; arguments given at the connection reach the handler.
    void connectedHandlerFailureIsShown()
    {
        struct Receiver : QObject {
            QStringList calls;
            void plain() { calls << "plain"; }
            void failing(const QString &why)
            {
                calls << why;
                throw Error(why);
            }
        };
        ScriptedMessageHost host;
        QObject sender;
        // The receiver is held in a unique_ptr so it can be destroyed mid-test, to check that its
        // connections end with it.
        auto receiver = std::make_unique<Receiver>();
        // The QString is bound at connection time and passed to failing. Because failing is
        // connected before plain, the recorded order shows that plain still runs after failing
        // throws.
        connectGuarded(&sender, &QObject::objectNameChanged, receiver.get(), &Receiver::failing,
                       QString("cannot open table"));
        connectGuarded(&sender, &QObject::objectNameChanged, receiver.get(), &Receiver::plain);
        sender.setObjectName("a");
        sender.setObjectName("b");
        QCOMPARE(receiver->calls, QStringList({"cannot open table", "plain", "cannot open table", "plain"}));
        QCOMPARE(host.texts(), QStringList({"cannot open table", "cannot open table"}));
        QCOMPARE(host.boxes()[0].kind, MessageKind::Error);
        QCOMPARE(host.boxes()[0].title, QString("Tallyport"));
        // The connection ends with its receiver.
        receiver.reset();
        // With the receiver gone, the signal reaches no handler, so the box count stays at 2.
        sender.setObjectName("c");
        QCOMPARE(host.boxes().size(), 2);
    }

    void handleExceptionKeepsTheMessage()
    {
        ScriptedMessageHost host;
        const RegistryError error("Registry file x.reg, line 3: unterminated string");
        // handleException shows the error's message unchanged. A null exception_ptr passed to
        // showException adds no box.
        handleException(error);
        showException(nullptr);   // nothing to show
        QCOMPARE(host.texts(), QStringList{"Registry file x.reg, line 3: unterminated string"});
        QCOMPARE(exceptionMessage(std::make_exception_ptr(std::runtime_error("x"))), QString("x"));
    }

    void titleFollowsSetTitle()
    {
        ScriptedMessageHost host;
        Application::setTitle("Other");
        showException(std::make_exception_ptr(Error("e")));
        // The title is restored before the comparison, so a failing QCOMPARE, which returns early,
        // cannot leave later tests with "Other".
        Application::setTitle("Tallyport");
        QCOMPARE(host.boxes()[0].title, QString("Other"));
    }
};

int main(int argc, char **argv)
{
    // The Application is created before the test object and lives through qExec, so the whole run
    // has it as the application instance.
    Application app(argc, argv);
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
