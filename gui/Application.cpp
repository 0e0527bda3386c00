/*
 * Sets the display name from the platform title and installs its own message host as the default
 * for its lifetime. It also stops any exception raised while an event is delivered.
 */
#include "gui/Application.h"

#include "platform/ErrorHandler.h"

namespace gui {

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    const QString title = platform::applicationTitle();
    if (title != QCoreApplication::applicationName())
        setApplicationDisplayName(title);
    platform::setDefaultMessageHost(&m_messageHost);
}

Application::~Application()
{
    platform::setDefaultMessageHost(nullptr);
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // The exception is shown, and the event counts as unhandled instead of ending the event
        // loop.
        platform::showException(std::current_exception());
        return false;
    }
}

void Application::setTitle(const QString &title)
{
    platform::setApplicationTitle(title);
    QGuiApplication::setApplicationDisplayName(title);
}

QString Application::title()
{
    return platform::applicationTitle();
}

} // namespace gui

#include "moc_Application.cpp"
