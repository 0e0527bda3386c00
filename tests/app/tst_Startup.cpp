/*
 * Drives runStartup with StartupHooks stubs for login, main-window creation and clearing the user
 * name. Each test uses an InstallationFixture that is either empty or made complete, with a
 * ScriptedMessageHost capturing the message boxes. The hooks record what they saw and when, and
 * each test then checks the order of events, the boxes shown, and what was left open. cleanup
 * frees the connection and removes passwords after each test, so every test starts from nothing.
 */
#include "InstallationFixture.h"

#include "app/Startup.h"
#include "connect/CustomConnect.h"
#include "data/Catalogue.h"
#include "data/Engine.h"
#include "gui/Application.h"
#include "platform/Error.h"
#include "platform/MessageHost.h"

#include <QFileInfo>
#include <QTimer>
#include <QTest>

namespace {

// The error text expected when the fixture has no installation directories.
const QString NoDirectories = QStringLiteral("Unable to find ZEL directories.");

bool dataOpen()
{
    const data::Database *database = data::Session::defaultSession().findDatabase(QString::fromLatin1(data::catalogue::kDataAlias));
    return database && database->connected();
}

// A main window that closes itself once the loop runs and notes, when it is
// destroyed, whether the databases were still open.
class ProbeWindow : public QWidget {
public:
    explicit ProbeWindow(QStringList &events) : m_events(events)
    {
        // A zero-delay single shot closes the window as soon as the event loop runs, so runStartup
        // returns without user input.
        QTimer::singleShot(0, this, &QWidget::close);
    }
    // Recording the data state here shows whether the window was destroyed before or after the
    // databases closed.
    ~ProbeWindow() override
    {
        m_events << QStringLiteral("main window destroyed, data %1")
                        .arg(dataOpen() ? QStringLiteral("open") : QStringLiteral("closed"));
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        m_events << QStringLiteral("main window shown");
        QWidget::showEvent(event);
    }

private:
    QStringList &m_events;
};

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

public:
    explicit TestStartup(gui::Application &app) : m_app(app) {}

private slots:
    void cleanup();
    void missingInstallationGoesOnToLogin();
    void loginRunsAfterConnection();
    void fullRunTearsDownInOrder();
    void cancelledLogin();
    void loginFailureIsShown();
    void noLoginYetEndsAfterConnecting();

private:
    gui::Application &m_app;
};

void TestStartup::cleanup()
{
    FreeConnection();
    data::Session &session = data::Session::defaultSession();
    // Clears every stored password so the password count checked at login starts from zero in each
    // test.
    for (const QString &password : session.passwords())
        session.removePassword(password);
}

void TestStartup::missingInstallationGoesOnToLogin()
{
    InstallationFixture fixture;   // no registry hive, no system INI
    platform::ScriptedMessageHost host;
    QStringList events;
    QList<platform::ScriptedMessageHost::Box> boxesAtLogin;

    StartupHooks hooks;
    hooks.login = [&](const QString &caption) {
        events << QStringLiteral("login: ") + caption;
        // Taken at the moment of login, to show that the error box was already up by then.
        boxesAtLogin = host.boxes();
        // Declining the login means no main window; the expected events contain no window
        // creation.
        return false;
    };
    hooks.createMainWindow = [&] {
        events << QStringLiteral("main window created");
        return std::unique_ptr<QWidget>();
    };
    hooks.clearCurrentUserName = [&] { events << QStringLiteral("user name cleared"); };

    QCOMPARE(runStartup(m_app, hooks), 0);
    // The login caption carries the application title, and clearing the user name still runs after
    // a declined login.
    QCOMPARE(events, (QStringList{QStringLiteral("login: Login to Tallyport"),
                                  QStringLiteral("user name cleared")}));
    // The failure was shown before the login gate, in the error box.
    QCOMPARE(boxesAtLogin.size(), 1);
    QCOMPARE(boxesAtLogin.first().kind, platform::MessageKind::Error);
    QCOMPARE(boxesAtLogin.first().title, QStringLiteral("Tallyport"));
    QCOMPARE(boxesAtLogin.first().text, NoDirectories);
    QCOMPARE(host.boxes().size(), 1);
    QVERIFY(data::Session::defaultSession().databases().isEmpty());
}

void TestStartup::loginRunsAfterConnection()
{
    InstallationFixture fixture;
    fixture.makeComplete();
    platform::ScriptedMessageHost host;
    TdmConnect *seen = nullptr;
    // What the login gate finds when it runs.
    QString title;
    bool dataWasOpen = false, systemWasOpen = false;
    qsizetype passwords = -1;

    StartupHooks hooks;
    hooks.login = [&](const QString &) {
        seen = GetConnection();   // the instance start-up made; no second create
        title = gui::Application::title();
        dataWasOpen = dataOpen();
        systemWasOpen = seen && seen->dbSystem.connected();
        // Start-up is expected to have registered two passwords by the time login runs.
        passwords = data::Session::defaultSession().passwords().size();
        return false;
    };
    QCOMPARE(runStartup(m_app, hooks), 0);
    QVERIFY(seen);
    QCOMPARE(title, QStringLiteral("Tallyport"));
    QVERIFY(dataWasOpen);
    QVERIFY(systemWasOpen);
    QCOMPARE(passwords, 2);
    QVERIFY(host.boxes().isEmpty());
    QVERIFY(!data::Engine::instance().active());
}

void TestStartup::fullRunTearsDownInOrder()
{
    InstallationFixture fixture;
    fixture.makeComplete();
    platform::ScriptedMessageHost host;
    QStringList events;

    StartupHooks hooks;
    hooks.login = [&](const QString &) {
        events << QStringLiteral("login");
        // Accepting the login goes on to create and show the main window.
        return true;
    };
    hooks.createMainWindow = [&] {
        events << QStringLiteral("main window created");
        return std::unique_ptr<QWidget>(new ProbeWindow(events));
    };
    hooks.clearCurrentUserName = [&] {
        events << QStringLiteral("user name cleared, data %1")
                      .arg(dataOpen() ? QStringLiteral("open") : QStringLiteral("closed"));
    };

    QCOMPARE(runStartup(m_app, hooks), 0);
    // The window is destroyed while data is open and the user name is cleared while data is still
    // open, yet the session holds no databases afterwards, so the databases close after the clear
    // hook.
    QCOMPARE(events, (QStringList{QStringLiteral("login"), QStringLiteral("main window created"),
                                  QStringLiteral("main window shown"),
                                  QStringLiteral("main window destroyed, data open"),
                                  QStringLiteral("user name cleared, data open")}));
    QVERIFY(host.boxes().isEmpty());
    QVERIFY(data::Session::defaultSession().databases().isEmpty());
    QVERIFY(!data::Engine::instance().active());
    QVERIFY(!QApplication::windowIcon().isNull());
    // Each size a window system asks for is a render of its own, not a scaled one.
    const QIcon icon = QApplication::windowIcon();
    // The icon must offer exactly these six sizes, in this order.
    const QList<QSize> sizes{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}};
    QCOMPARE(icon.availableSizes(), sizes);
    for (const QSize &size : sizes) {
        const QImage image = icon.pixmap(size).toImage();
        QCOMPARE(image.size(), size);
        // The blue tile fills the middle of every render.
        QCOMPARE(image.pixelColor(size.width() / 8, size.height() / 2).name(), QStringLiteral("#1f5f8b"));
    }
}

void TestStartup::cancelledLogin()
{
    InstallationFixture fixture;
    fixture.makeComplete();
    platform::ScriptedMessageHost host;
    bool created = false;
    bool cleared = false;
    bool dataOpenWhenCleared = false;

    StartupHooks hooks;
    // A cancelled login still clears the user name, and does so before the databases close.
    hooks.login = [](const QString &) { return false; };
    hooks.createMainWindow = [&] {
        created = true;
        return std::unique_ptr<QWidget>(new QWidget);
    };
    hooks.clearCurrentUserName = [&] {
        cleared = true;
        dataOpenWhenCleared = dataOpen();
    };

    QCOMPARE(runStartup(m_app, hooks), 0);
    QVERIFY(!created);
    QVERIFY(cleared);
    QVERIFY(dataOpenWhenCleared);
    QVERIFY(host.boxes().isEmpty());
    QVERIFY(data::Session::defaultSession().databases().isEmpty());
    QVERIFY(!data::Engine::instance().active());
}

void TestStartup::loginFailureIsShown()
{
    InstallationFixture fixture;
    fixture.makeComplete();
    platform::ScriptedMessageHost host;
    bool created = false;

    StartupHooks hooks;
    // An error thrown by the login hook is shown once, in a box with the application title, and no
    // main window is made.
    hooks.login = [](const QString &) -> bool { throw platform::Error(QStringLiteral("Table awusrmst is locked")); };
    hooks.createMainWindow = [&] {
        created = true;
        return std::unique_ptr<QWidget>(new QWidget);
    };

    QCOMPARE(runStartup(m_app, hooks), 0);
    QVERIFY(!created);
    QCOMPARE(host.texts(), QStringList{QStringLiteral("Table awusrmst is locked")});
    QCOMPARE(host.boxes().first().title, QStringLiteral("Tallyport"));
    QVERIFY(data::Session::defaultSession().databases().isEmpty());
}

void TestStartup::noLoginYetEndsAfterConnecting()
{
    InstallationFixture fixture;
    fixture.makeComplete();
    platform::ScriptedMessageHost host;

    // Without hooks, start-up stops after connecting; it must still create the TEMP directory
    // under the form directory and leave no database open.
    QCOMPARE(runStartup(m_app), 0);
    QVERIFY(host.boxes().isEmpty());
    QVERIFY(QFileInfo(fixture.formDirectory() + QStringLiteral("/TEMP")).isDir());
    QVERIFY(data::Session::defaultSession().databases().isEmpty());
}

int main(int argc, char *argv[])
{
    // One application object serves every test, since the test object only holds a reference to
    // it.
    gui::Application app(argc, argv);
    TestStartup test(app);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_Startup.moc"
