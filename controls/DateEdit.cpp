#include "controls/DateEdit.h"

#include "platform/Regional.h"
#include "platform/Clock.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QPushButton>

TodayCalendar::TodayCalendar(QWidget *parent)
    : QCalendarWidget(parent)
{
    setGridVisible(false);
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_today = new QPushButton(tr("Today"), this);
    m_today->setObjectName(QStringLiteral("btnToday"));
    m_today->setAccessibleName(tr("Today"));
    m_today->setAutoDefault(false);
    // The calendar's own layout holds the navigation bar and the month view;
    // the button goes beneath them.
    if (auto *box = qobject_cast<QBoxLayout *>(layout()))
        box->addWidget(m_today, 0, Qt::AlignHCenter);
    connect(m_today, &QPushButton::clicked, this, &TodayCalendar::selectToday);
}

void TodayCalendar::selectToday()
{
    const QDate today = platform::today();
    setSelectedDate(today);
    // The drop-down takes a clicked date as the choice and closes.
    emit clicked(today);
}

DateEdit::DateEdit(QWidget *parent)
    : QDateEdit(parent)
{
    setCalendarPopup(true);
    m_calendar = new TodayCalendar(this);
    setCalendarWidget(m_calendar);
    setMinimumDate(QDate(1753, 1, 1));
    useRegionalFormat();
}

void DateEdit::useRegionalFormat()
{
    const QString pattern = platform::regionalSettings().shortDateFormat;
    if (!pattern.isEmpty())
        setDisplayFormat(pattern);
}

int DateEdit::wholeDateWidth() const
{
    // Qt sizes the edit for the first and the last date it takes; a month
    // or day name elsewhere in the year may be wider than either.
    const QFontMetrics metrics = fontMetrics();
    const QString pattern = displayFormat();
    const QLocale names = locale();
    const int measured = metrics.horizontalAdvance(names.toString(maximumDate(), pattern));
    int widest = measured;
    for (int month = 1; month <= 12; ++month) {
        for (int day = 22; day <= 28; ++day)   // every day of the week
            widest = qMax(widest, metrics.horizontalAdvance(names.toString(QDate(2026, month, day), pattern)));
    }
    return sizeHint().width() + (widest - measured);
}

void DateEdit::showEvent(QShowEvent *event)
{
    // Regional settings are read at the time of use.
    useRegionalFormat();
    QDateEdit::showEvent(event);
}

#include "moc_DateEdit.cpp"
