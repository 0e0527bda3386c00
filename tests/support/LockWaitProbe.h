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
        int paints = 0;
    };
    static constexpr int kLookMs = 150;

    LockWaitProbe(LockWaitIndicator &indicator, QLabel *line, std::function<void()> act = {})
        : m_indicator(indicator), m_line(line), m_act(std::move(act))
    {
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, this, [this] { poll(); });
        m_since.start();
        m_poll.start();
    }

    const Seen &seen() const { return m_seen; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_line && event->type() == QEvent::Paint)
            ++m_seen.paints;
        return QObject::eventFilter(watched, event);
    }

private:
    void poll()
    {
        if (!m_indicator.waiting())
            return;
        m_poll.stop();
        m_seen.shown = true;
        m_seen.afterMs = m_since.elapsed();
        const QCursor *cursor = QApplication::overrideCursor();
        m_seen.busyCursor = cursor && cursor->shape() == Qt::BusyCursor;
        m_seen.lineVisible = m_line->isVisible();
        m_seen.line = m_line->text();
        m_line->installEventFilter(this);
        m_line->update();
        QTimer::singleShot(kLookMs, this, [this] {
            m_line->removeEventFilter(this);
            if (m_act)
                m_act();
        });
    }

    LockWaitIndicator &m_indicator;
    QLabel *m_line;
    std::function<void()> m_act;
    QTimer m_poll;
    QElapsedTimer m_since;
    Seen m_seen;
};
