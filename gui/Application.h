#pragma once

// The application object. An exception escaping an event handler is shown by
// the default error handler, and the event loop goes on. While it exists,
// message boxes are real windows.

#include "gui/WidgetMessageHost.h"

#include <QApplication>
#include <QString>

namespace gui {

class Application : public QApplication {
    Q_OBJECT

public:
    Application(int &argc, char **argv);
    ~Application() override;

    bool notify(QObject *receiver, QEvent *event) override;

    // The title of every error box, also the windows' display name.
    static void setTitle(const QString &title);
    static QString title();

private:
    WidgetMessageHost m_messageHost;
};

} // namespace gui
