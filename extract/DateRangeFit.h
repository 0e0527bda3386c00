#pragma once

class DateEdit;
class QWidget;

// Makes the date range wide enough to show whole dates in the pattern in
// force (a long regional pattern would clip the year): each date edit grows
// by what it lacks, the label and the edit after the first move along, and
// the window grows by as much, taking what stands right of the range with it
// and widening what reaches as far as the range or across its right edge.
// Never narrows; returns the pixels added.
int FitDateRange(QWidget &window, QWidget &range, DateEdit &from, QWidget &between, DateEdit &to);
