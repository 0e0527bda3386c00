#pragma once

// Looks at a window while the engine waits for a lock: polls the window's
// wait indicator from the event processing it does between the tries, and
// once the wait shows, records what the user sees and runs the test's
// action there (a click on Cancel, a second OK). Assertions belong in the
// test function, after the wait.

#include "controls/LockWaitIndicator.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <utility>

class LockWaitProbe : public QObject {
public:
    // What was seen once the wait showed; paints counts the line's paint
    // events in the following kLookMs.
    struct Seen {
        bool shown = false;
        qint64 afterMs = -1;      // from the probe's start to the wait showing
        bool busyCursor = false;
        bool lineVisible = false;
        QString line;
        bool ownWindow = false;   // the line in a small window of its own
        int paints = 0;
    };
    static constexpr int kLookMs = 150;

    explicit LockWaitProbe(LockWaitIndicator &indicator, std::function<void()> act = {})
        : m_indicator(&indicator), m_act(std::move(act))
    {
        start();
    }

    // The indicator in force when the wait comes (of a window still being made).
    explicit LockWaitProbe(std::function<void()> act) : m_act(std::move(act)) { start(); }

    const Seen &seen() const { return m_seen; }

private:
    void start()
    {
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, this, [this] { poll(); });
        m_since.start();
        m_poll.start();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_line && event->type() == QEvent::Paint)
            ++m_seen.paints;
        return QObject::eventFilter(watched, event);
    }

    void poll()
    {
        LockWaitIndicator *indicator =
            m_indicator ? m_indicator : dynamic_cast<LockWaitIndicator *>(platform::lockWaitObserver());
        if (!indicator || !indicator->waiting())
            return;
        m_poll.stop();
        m_seen.shown = true;
        m_seen.afterMs = m_since.elapsed();
        const QCursor *cursor = QApplication::overrideCursor();
        m_seen.busyCursor = cursor && cursor->shape() == Qt::BusyCursor;
        m_line = indicator->shownLine();
        m_seen.ownWindow = m_line && m_line->isWindow();
        if (!m_line)
            return;
        m_seen.lineVisible = m_line->isVisible();
        m_seen.line = m_line->text();
        m_line->installEventFilter(this);
        m_line->update();
        QTimer::singleShot(kLookMs, this, [this] {
            if (m_line)
                m_line->removeEventFilter(this);
            if (m_act)
                m_act();
        });
    }

    LockWaitIndicator *m_indicator = nullptr;
    QPointer<QLabel> m_line;
    std::function<void()> m_act;
    QTimer m_poll;
    QElapsedTimer m_since;
    Seen m_seen;
};
