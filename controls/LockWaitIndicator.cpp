/*
 * For as long as it lives, the indicator is the engine's lock-wait observer, through m_scope. The
 * first lockWaiting call runs begin, which sets a busy cursor, filters the whole application's
 * events, marks the line's window busy, hides the covered widget and shows the line. Each
 * lockWaiting call then processes pending events and asks giveUp. end reverses all of this when
 * lockWaitEnded is called, when the indicator is destroyed, or when the zero-interval timer fires
 * with no lockWaiting call running, which means the engine has stopped waiting.
 */
#include "controls/LockWaitIndicator.h"

#include "controls/FormPosition.h"
#include "controls/StatusLabel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QLabel>
#include <QWidget>
#include <QWindow>

LockWaitIndicator::LockWaitIndicator(QLabel *line, QWidget *covered)
    : m_scope(this), m_line(line), m_covered(covered), m_busy(line ? line->window() : nullptr)
{
    if (m_line)
        m_line->hide();
    m_over.setInterval(0);
    connect(&m_over, &QTimer::timeout, this, [this] {
        if (m_depth == 0)
            end();
    });
}

LockWaitIndicator::~LockWaitIndicator()
{
    end();
}

QString LockWaitIndicator::lineText(const QString &table)
{
    return QStringLiteral("Waiting for %1, in use elsewhere...").arg(table);
}

bool LockWaitIndicator::lockWaiting(const QString &resource)
{
    // begin is also called when the table named changes mid-wait; in that case it only rewrites
    // the line.
    if (!m_waiting || (m_line && m_line->text() != lineText(resource)))
        begin(resource);
    // The depth is above zero only while events are processed from here, so a timer shot taken
    // during these calls leaves the wait running.
    ++m_depth;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    --m_depth;
    // A false return tells the engine to stop trying. It happens only when giveUp is set and
    // answers true.
    return !(giveUp && giveUp());
}

void LockWaitIndicator::lockWaitEnded()
{
    end();
}

QLabel *LockWaitIndicator::shownLine() const
{
    if (!m_waiting)
        return nullptr;
    return m_standalone ? m_standalone.get() : m_line.data();
}

void LockWaitIndicator::begin(const QString &table)
{
    if (m_line)
        m_line->setText(lineText(table));
    if (m_standalone)
        m_standalone->setText(lineText(table));
    // A second begin stops after the text. This keeps exactly one override cursor and one filter
    // to undo in end.
    if (m_waiting)
        return;
    QApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    qApp->installEventFilter(this);
    m_busy.setBusy(true);
    if (m_covered) {
        m_coveredWasVisible = m_covered->isVisible();
        m_covered->hide();
    }
    if (m_line)
        m_line->show();
    // A window that is not shown yet cannot show its line, so a small always-on-top window carries
    // the text instead.
    if (m_line && !m_line->window()->isVisible()) {
        m_standalone = std::make_unique<StatusLabel>(nullptr, Qt::SplashScreen | Qt::WindowStaysOnTopHint);
        m_standalone->setText(lineText(table));
        m_standalone->setFont(m_line->font());
        m_standalone->setMargin(12);
        m_standalone->setFrameStyle(QFrame::Panel | QFrame::Raised);
        m_standalone->adjustSize();
        // The size is fixed to the adjusted size so that CenterOnScreen, which works from the
        // rectangle, centres what is actually shown.
        m_standalone->setFixedSize(m_standalone->size());
        CenterOnScreen(m_standalone.get());
        m_standalone->show();
    }
    // Last: showing a window may process events, and the wait counts as
    // shown only once all of it is there.
    m_waiting = true;
    m_over.start();
}

void LockWaitIndicator::end()
{
    // end is reached from lockWaitEnded, from the timer and from the destructor; every call after
    // the first does nothing.
    if (!m_waiting)
        return;
    m_waiting = false;
    m_over.stop();
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
    m_busy.setBusy(false);
    m_standalone.reset();
    if (m_line) {
        m_line->hide();
        m_line->clear();
    }
    // The covered widget comes back only if it was visible when the wait began.
    if (m_covered && m_coveredWasVisible)
        m_covered->show();
}

bool LockWaitIndicator::swallows(QObject *watched, QEvent *event) const
{
    if (event->type() == QEvent::Close) {
        // The window system's close reaches the native window first.
        return !(m_closable && (watched == m_closable || watched == m_closable->windowHandle()));
    }
    if (!BusyWindow::isInput(event->type()))
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget)
        return false;
    // Input passes only to the Cancel control and its children. Events for objects that are not
    // widgets are left alone.
    return !(m_cancel && (widget == m_cancel || m_cancel->isAncestorOf(widget)));
}

bool LockWaitIndicator::eventFilter(QObject *watched, QEvent *event)
{
    if (m_waiting && swallows(watched, event)) {
        // Ignoring the event as well as filtering it keeps a swallowed close from counting as
        // accepted.
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
