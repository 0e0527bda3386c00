#pragma once

#include <QtGlobal>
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

    // Milliseconds on a clock that never goes back; by default the
    // system's monotonic clock. Tests give one that they move themselves.
    using Clock = std::function<qint64()>;

    // service: what servicing does; by default the pending events are
    // processed. The first call always services.
    explicit ThrottledEventHook(int intervalMs = kIntervalMs, std::function<void()> service = {},
                                Clock clock = {})
        : m_intervalMs(intervalMs), m_service(std::move(service)), m_clock(std::move(clock))
    {
    }

    void operator()()
    {
        if (m_serviced && m_intervalMs > 0 && (++m_calls % kClockStride) != 0)
            return;
        serviceIfDue();
    }

private:
    void serviceIfDue();
    qint64 now() const;

    int m_intervalMs;
    std::function<void()> m_service;
    Clock m_clock;
    unsigned m_calls = 0;
    bool m_serviced = false;
    // When the last servicing ended.
    qint64 m_last = 0;
};
