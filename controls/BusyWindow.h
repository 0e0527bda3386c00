#pragma once

// A window at work (an export, a wait for a table that another program
// holds) swallows the user's input, all but the control that stops the work.
// This is the one list of what counts as input, and the busy state that
// assistive technology is told of while a window swallows it: the window's
// accessible state says busy, and each change is announced.

#include <QEvent>
#include <QPointer>

class QWidget;

class BusyWindow {
public:
    // Clicks, keys, shortcuts and their overrides, the wheel, context menus
    // and touches.
    static bool isInput(QEvent::Type type);

    // Marks `window` busy while busy() is set; several may mark one window,
    // which is busy while any of them is.
    explicit BusyWindow(QWidget *window);
    ~BusyWindow();
    BusyWindow(const BusyWindow &) = delete;
    BusyWindow &operator=(const BusyWindow &) = delete;

    void setBusy(bool busy);
    bool busy() const { return m_busy; }

    // What assistive technology reads as the window's busy state.
    static bool isBusy(const QWidget *window);

private:
    QPointer<QWidget> m_window;
    bool m_busy = false;
};
