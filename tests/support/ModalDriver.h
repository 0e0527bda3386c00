#pragma once

// Acts on a modal window from inside its modal loop. Set it up before the
// call that opens the window: it looks for a modal widget of type T every few
// milliseconds, so it does not matter how late the window becomes modal, and
// it gives up after a time-out instead of hanging the test when none comes.
// A dialog the action leaves open is rejected, so a failing step cannot hang
// the test either. Check shown() after the call; assertions belong in the
// test function, not in the action (a failed check there only leaves the
// action).

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <utility>

template <class T>
class ModalDriver {
public:
    enum class LeftOpen { Reject, Keep };

    explicit ModalDriver(std::function<void(T &)> act, LeftOpen leftOpen = LeftOpen::Reject,
                         int timeoutMs = 10000)
        : m_act(std::move(act)), m_leftOpen(leftOpen), m_timeoutMs(timeoutMs)
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_waiting.start();
        m_timer.start();
    }
    ModalDriver(const ModalDriver &) = delete;
    ModalDriver &operator=(const ModalDriver &) = delete;

    // How often the window was found and acted on (0 or 1).
    int shown() const { return m_shown; }
    bool timedOut() const { return m_timedOut; }

private:
    void poll()
    {
        T *window = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!window) {
            if (m_waiting.elapsed() > m_timeoutMs) {
                m_timer.stop();
                m_timedOut = true;
            }
            return;
        }
        m_timer.stop();
        ++m_shown;
        m_act(*window);
        if (m_leftOpen == LeftOpen::Reject) {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                dialog && dialog == static_cast<QObject *>(window) && dialog->isVisible())
                dialog->reject();
        }
    }

    std::function<void(T &)> m_act;
    LeftOpen m_leftOpen;
    int m_timeoutMs;
    QTimer m_timer;
    QElapsedTimer m_waiting;
    int m_shown = 0;
    bool m_timedOut = false;
};
