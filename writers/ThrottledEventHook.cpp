#include "writers/ThrottledEventHook.h"

#include <QCoreApplication>

void ThrottledEventHook::serviceIfDue()
{
    if (m_sinceLast.isValid() && m_sinceLast.elapsed() < m_intervalMs)
        return;
    if (m_service)
        m_service();
    else
        QCoreApplication::processEvents();
    m_sinceLast.start();
}
