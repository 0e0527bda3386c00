#include "dialogs/FundGrid.h"

#include "dialogs/FundTableModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QSet>
#include <QStyledItemDelegate>

namespace {

// Paints every cell as the grid would, the focused one with its font
// underlined.
class FocusUnderlineDelegate : public QStyledItemDelegate {
public:
    explicit FocusUnderlineDelegate(QAbstractItemView *view)
        : QStyledItemDelegate(view), m_view(view)
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index == m_view->currentIndex())
            option->font.setUnderline(true);
    }

private:
    QAbstractItemView *m_view;
};

} // namespace

FundGrid::FundGrid(QWidget *parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setItemDelegate(new FocusUnderlineDelegate(this));
    verticalHeader()->hide();
    // Rows of one text line, all of the same height: a grid of thousands
    // of funds then lays out at once.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    QHeaderView *header = horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setStretchLastSection(true);
    header->setHighlightSections(false);
    connect(header, &QHeaderView::sectionClicked, this, &FundGrid::headerClicked);
}

void FundGrid::setFundModel(FundTableModel *model)
{
    m_model = model;
    setModel(model);
    showSortIndicator();
    fitColumns();
}

void FundGrid::setColumnProportions(int codeWidth, int descriptionWidth)
{
    m_codeWidth = codeWidth;
    m_descriptionWidth = descriptionWidth;
    fitColumns();
}

QList<int> FundGrid::selectedRowsInOrder() const
{
    QList<int> rows;
    if (!selectionModel())
        return rows;
    QSet<int> seen;
    // Ranges keep the order in which they were selected.
    for (const QItemSelectionRange &range : selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            if (!seen.contains(row)) {
                seen.insert(row);
                rows.append(row);
            }
    }
    return rows;
}

void FundGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    fitColumns();
}

void FundGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_afterDoubleClick = true;
    QTableView::mouseDoubleClickEvent(event);
}

void FundGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_afterDoubleClick) {
        QTableView::mouseReleaseEvent(event);
        return;
    }
    // The double-click ran Add, which left no row selected; the button's
    // release must not select the row again.
    m_afterDoubleClick = false;
    const QItemSelection before = selectionModel() ? selectionModel()->selection() : QItemSelection();
    QTableView::mouseReleaseEvent(event);
    if (selectionModel() && selectionModel()->selection() != before)
        selectionModel()->select(before, QItemSelectionModel::ClearAndSelect);
}

void FundGrid::headerClicked(int logicalIndex)
{
    if (!m_model)
        return;
    const bool extend = QApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
    m_model->clickColumn(logicalIndex, extend);
    showSortIndicator();
}

void FundGrid::showSortIndicator()
{
    if (!m_model || m_model->sortKeys().isEmpty())
        return;
    const FundTableModel::SortKey first = m_model->sortKeys().first();
    horizontalHeader()->setSortIndicator(first.column, first.order);
}

void FundGrid::fitColumns()
{
    if (!m_model)
        return;
    const int total = m_codeWidth + m_descriptionWidth;
    const int width = viewport()->width();
    if (total <= 0 || width <= 0)
        return;
    setColumnWidth(FundTableModel::CodeColumn, width * m_codeWidth / total);
}
