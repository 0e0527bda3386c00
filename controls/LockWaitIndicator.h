#pragma once

// Keeps a window alive while the engine waits for a lock that another
// program holds. Between the engine's tries it repaints the windows, shows a
// busy cursor and a line naming the table, and lets one control act: the
// Cancel that gives the wait up. Every other click, key press and close is
// swallowed, so nothing else can be started while the wait lasts; meanwhile
// the line's window is busy for assistive technology, and the line is a
// status it hears. A window not shown yet (one still opening) has the line
// shown in a small window of its own.

#include "controls/BusyWindow.h"
#include "platform/LockWait.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class QLabel;
class QWidget;

class LockWaitIndicator : public QObject, public platform::LockWaitObserver {
public:
    // line: hidden except during a wait, when it names the table; covered:
    // a widget in the line's place, hidden while the line shows. The
    // indicator is in force for as long as it lives.
    explicit LockWaitIndicator(QLabel *line, QWidget *covered = nullptr);
    ~LockWaitIndicator() override;

    // The control that still acts during a wait (a Cancel button), if any.
    void setCancelControl(QWidget *control) { m_cancel = control; }
    // A window whose close still goes through during a wait (a dialog whose
    // close box cancels, as its Cancel button does).
    void setClosableWindow(QWidget *window) { m_closable = window; }
    // Asked between the tries: true gives the wait up.
    std::function<bool()> giveUp;

    bool waiting() const { return m_waiting; }
    // The line the user sees during a wait: the window's, or the small
    // window's while the window is not shown; nullptr outside a wait.
    QLabel *shownLine() const;
    // The text of the line while the table waited for is `table`.
    static QString lineText(const QString &table);

    bool lockWaiting(const QString &resource) override;
    void lockWaitEnded() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void begin(const QString &table);
    void end();
    bool swallows(QObject *watched, QEvent *event) const;

    platform::ScopedLockWaitObserver m_scope;
    QPointer<QLabel> m_line;
    std::unique_ptr<QLabel> m_standalone;
    QPointer<QWidget> m_covered;
    QPointer<QWidget> m_cancel;
    QPointer<QWidget> m_closable;
    BusyWindow m_busy;
    bool m_waiting = false;
    bool m_coveredWasVisible = false;
    int m_depth = 0;
    // Fires at the first event processing outside lockWaiting: then the
    // wait is over, the lock had.
    QTimer m_over;
};
