/*
 * Decides, on the calls that reach it, whether the interval has passed since the last servicing,
 * then services.
 */
#include "writers/ThrottledEventHook.h"

#include <QCoreApplication>

#include <chrono>

qint64 ThrottledEventHook::now() const
{
    if (m_clock)
        return m_clock();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void ThrottledEventHook::serviceIfDue()
{
    if (m_serviced && now() - m_last < m_intervalMs)
        return;
    if (m_service)
        m_service();
    else
        QCoreApplication::processEvents();
    // Read after servicing, so a long service does not use up the next interval.
    m_last = now();
    m_serviced = true;
}
