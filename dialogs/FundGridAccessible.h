#pragma once

// The fund grid as assistive technology sees it: a table whose first row is
// the column headers and whose cells are the funds, laid out as Qt lays out
// any table view (a corner, and a row header before each row), so that the
// view's own focus and selection events name the right cell. Each column
// header offers the sorting a click and a Shift+click give: its press action
// sorts by the column, its "Sort further" action adds the column as a further
// sort key; its description says how the column sorts now, and is announced
// as changed after each sort.

#include <QString>

class FundTableModel;

// The action of a column header that Shift+click gives.
inline const QString kSortFurtherAction = QStringLiteral("Sort further");

// Gives every fund grid made from now on this interface.
void installFundGridAccessible();

// How a column takes part in the sort: "Sorted ascending", "Sort key 2,
// descending", "Not sorted".
QString sortDescription(const FundTableModel &model, int column);
