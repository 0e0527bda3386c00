#include "app/Startup.h"

#include "connect/CustomConnect.h"
#include "gui/Application.h"
#include "platform/ErrorHandler.h"

#include <QIcon>

// The icon lives in this static library: its resources are pulled in by hand
// (outside any namespace, as the resource initialiser is a global function).
static void initResources()
{
    Q_INIT_RESOURCE(tallyport);
}

int runStartup(gui::Application &app, const StartupHooks &hooks)
{
    initResources();
    gui::Application::setTitle(QStringLiteral("Tallyport"));
    // The sizes the window system asks for, the same renders as the desktop icon.
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128})
        icon.addFile(QStringLiteral(":/app/tallyport-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);

    // A failure here has been shown by the data module's own creation.
    GetConnection();

    // A login dialog that closes must not end a message loop that has not started.
    QApplication::setQuitOnLastWindowClosed(false);
    bool loggedIn = false;
    if (hooks.login) {
        // A failure escaping the login gate counts as a login that did not
        // succeed: it is shown, and the program ends in good order.
        platform::guarded([&] { loggedIn = hooks.login(QString::fromLatin1(LoginCaption)); });
    }

    std::unique_ptr<QWidget> mainWindow;
    if (loggedIn && hooks.createMainWindow) {
        platform::guarded([&] { mainWindow = hooks.createMainWindow(); });
        if (mainWindow) {
            QApplication::setQuitOnLastWindowClosed(true);
            mainWindow->show();
            // The keyboard goes where the login window had it, also where no
            // window manager hands it over.
            mainWindow->activateWindow();
            app.exec();
        }
    }

    // Tear-down: the main window first, the databases last.
    mainWindow.reset();
    if (hooks.clearCurrentUserName)
        hooks.clearCurrentUserName();
    FreeConnection();
    return 0;
}
