/*
 * Widens the two date edits and their window when either edit cannot show a whole date, and
 * returns the width added.
 */
#include "extract/DateRangeFit.h"

#include "controls/DateEdit.h"

#include <QWidget>

int FitDateRange(QWidget &window, QWidget &range, DateEdit &from, QWidget &between, DateEdit &to)
{
    // Both edits grow by the larger shortfall: if from lacks 10 pixels and to lacks 4, each grows
    // 10 and added is 20.
    const int lack = qMax(from.wholeDateWidth() - from.width(), to.wholeDateWidth() - to.width());
    if (lack <= 0)
        return 0;
    const int added = 2 * lack;
    const int rangeRight = range.x() + range.width();

    from.resize(from.width() + lack, from.height());
    between.move(between.x() + lack, between.y());
    to.setGeometry(to.x() + lack, to.y(), to.width() + lack, to.height());

    for (QWidget *child : window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow())
            continue;
        // rangeRight was taken before anything moved; children at or past it shift right, and
        // those crossing it widen.
        if (child->x() >= rangeRight)
            child->move(child->x() + added, child->y());
        else if (child->x() + child->width() >= rangeRight)
            child->resize(child->width() + added, child->height());
    }
    window.setFixedSize(window.width() + added, window.height());
    return added;
}
