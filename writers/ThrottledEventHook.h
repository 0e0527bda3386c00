#pragma once

#include <QElapsedTimer>
#include <functional>
#include <utility>

// Runs before each record of a writer and each contributor of the builder,
// and services the window only when at least the interval has passed since
// it last did: processing an idle queue costs more than writing a row, so
// doing it on every record would dominate the export. Servicing is also
// when the builder gives back the read lock it keeps on the gifts, so the
// interval bounds how long another program of the suite waits to write them.
class ThrottledEventHook {
public:
    // Even reading the clock is a noticeable share of a writer's row: the
    // clock is looked at on every kClockStride-th call only. A stride of
    // contributors must stay well under the interval, or the gifts' read
    // lock would be held for longer than the interval.
    static constexpr unsigned kClockStride = 16;
    static constexpr int kIntervalMs = 5;

    // service: what servicing does; by default the pending events are
    // processed. The first call always services.
    explicit ThrottledEventHook(int intervalMs = kIntervalMs, std::function<void()> service = {})
        : m_intervalMs(intervalMs), m_service(std::move(service))
    {
    }

    void operator()()
    {
        if (m_sinceLast.isValid() && m_intervalMs > 0 && (++m_calls % kClockStride) != 0)
            return;
        serviceIfDue();
    }

private:
    void serviceIfDue();

    int m_intervalMs;
    std::function<void()> m_service;
    unsigned m_calls = 0;
    QElapsedTimer m_sinceLast;
};
