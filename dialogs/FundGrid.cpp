/*
 * Shows a FundTableModel as a table of whole rows with several-row selection and no editing. A
 * private delegate underlines the focused cell and paints, over it, the prefix matched by the
 * incremental search. keyboardSearch keeps the matched text in m_search, and currentChanged and
 * focusOutEvent clear it. Header clicks, Ctrl+S and the accessibility actions all go through
 * sortBy. sortBy asks the model to sort, shows the first sort key in the header and emits sorted.
 * fitColumns sizes the code column from the design proportions and lets the stretched last column
 * take the rest.
 */
#include "dialogs/FundGrid.h"

#include "dialogs/FundTableModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QSet>
#include <QStyledItemDelegate>

namespace {

// Paints every cell as the grid would, the focused one with its font
// underlined, and over it the part an incremental search has matched.
class FocusUnderlineDelegate : public QStyledItemDelegate {
public:
    // The delegate is parented to the grid, so it lives exactly as long as the grid does.
    explicit FocusUnderlineDelegate(FundGrid *view) : QStyledItemDelegate(view), m_view(view) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // The cell is painted normally first; the search overlay is then drawn on top of it.
        QStyledItemDelegate::paint(painter, option, index);
        const QString typed = m_view->autoSearchText();
        // Only the current cell carries the overlay, and only while a search text is held.
        if (typed.isEmpty() || index != m_view->currentIndex())
            return;
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // If the cell no longer begins with the search text, no overlay is drawn, so stale text
        // never marks the wrong characters.
        if (!opt.text.startsWith(typed, Qt::CaseInsensitive))
            return;
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        // Where the style puts the text, inside its margin.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget)
                         .adjusted(margin, 0, -margin, 0);
        const QFontMetrics metrics(opt.font);
        const QString part = opt.text.left(typed.size());
        // The overlay covers only the typed prefix and never runs past the text area. For example,
        // a prefix 14 pixels wide in a 60-pixel area gives a 14-pixel overlay.
        text.setWidth(qMin(text.width(), metrics.horizontalAdvance(part)));
        painter->save();
        painter->setFont(opt.font);
        // The background is filled with the highlighted-text colour and the text is drawn in the
        // highlight colour, so the prefix shows the selection colours swapped round.
        painter->fillRect(text, opt.palette.color(QPalette::HighlightedText));
        painter->setPen(opt.palette.color(QPalette::Highlight));
        painter->drawText(text, int(opt.displayAlignment) | Qt::TextSingleLine, part);
        painter->restore();
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The underline is added in the style option, so the normal paint above and any size
        // calculation see the same font.
        if (index == m_view->currentIndex())
            option->font.setUnderline(true);
    }

private:
    FundGrid *m_view;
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
    // The row height is one line of the grid's font plus 4 pixels of padding.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    QHeaderView *header = horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // The last, description column stretches; fitColumns sets only the code column.
    header->setStretchLastSection(true);
    header->setHighlightSections(false);
    header->setToolTip(tr("Click to sort by a column, Shift+click to sort by it further.\n"
                          "From the grid: Ctrl+S and Ctrl+Shift+S on the focused column."));
    connect(header, &QHeaderView::sectionClicked, this, &FundGrid::headerClicked);
}

void FundGrid::setFundModel(FundTableModel *model)
{
    m_model = model;
    // The typed pointer is kept alongside the base model, so sorting can call the model directly.
    // The header then shows any sort the model already has.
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
        // Rows within one range are added top to bottom. The seen set drops rows that overlapping
        // ranges would repeat.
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
    // The columns are refitted after every resize so their proportions hold.
    fitColumns();
}

void FundGrid::keyboardSearch(const QString &search)
{
    // A search starts again when the key is empty, when it is the first key, or when more time
    // than the application's keyboard input interval has passed since the last key.
    const bool fresh = search.isEmpty() || !m_lastKey.isValid()
                       || m_lastKey.elapsed() > QApplication::keyboardInputInterval();
    m_lastKey.start();
    const QString typed = fresh ? search : m_search + search;
    // The flag is set while the base search runs, so the current-cell change it causes does not
    // clear m_search in currentChanged.
    m_searching = true;
    QTableView::keyboardSearch(search);
    m_searching = false;
    // The view searches on with the whole text typed, or starts again from
    // the last key when nothing matches it.
    const QString found = currentIndex().data().toString();
    // For example, typing "a" and then "b" quickly tries "ab". If the found cell begins with "ab",
    // m_search becomes "ab". If it begins only with "b", m_search becomes "b". Otherwise m_search
    // is cleared.
    if (found.startsWith(typed, Qt::CaseInsensitive))
        m_search = typed;
    else if (!search.isEmpty() && found.startsWith(search, Qt::CaseInsensitive))
        m_search = search;
    else
        m_search.clear();
    // The viewport is repainted so the delegate draws the new overlay.
    viewport()->update();
}

void FundGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // Moving the current cell by any other means ends the search and removes its overlay.
    if (!m_searching && !m_search.isEmpty()) {
        m_search.clear();
        viewport()->update();
    }
}

void FundGrid::focusOutEvent(QFocusEvent *event)
{
    m_search.clear();
    QTableView::focusOutEvent(event);
}

void FundGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The flag lets the following button release tell that a double-click came before it.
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
    // The selection is recorded before the release. If the release changes it, the recorded
    // selection is put back.
    const QItemSelection before = selectionModel() ? selectionModel()->selection() : QItemSelection();
    QTableView::mouseReleaseEvent(event);
    if (selectionModel() && selectionModel()->selection() != before)
        selectionModel()->select(before, QItemSelectionModel::ClearAndSelect);
}

void FundGrid::keyPressEvent(QKeyEvent *event)
{
    // Shift and keypad modifiers are masked out, so Ctrl+S and Ctrl+Shift+S both match; Shift is
    // then read on its own as the extend flag.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (event->key() == Qt::Key_S && modifiers == Qt::ControlModifier) {
        const QModelIndex current = currentIndex();
        // Without a current cell, the sort falls back to the code column.
        sortBy(current.isValid() ? current.column() : int(FundTableModel::CodeColumn),
               event->modifiers().testFlag(Qt::ShiftModifier));
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void FundGrid::sortBy(int column, bool extend)
{
    // Requests without a model, or for a column that does not exist, are ignored, and nothing is
    // emitted.
    if (!m_model || column < 0 || column >= m_model->columnCount())
        return;
    m_model->clickColumn(column, extend);
    showSortIndicator();
    // GridAccessible listens for this signal to announce the new sort order.
    emit sorted();
}

void FundGrid::headerClicked(int logicalIndex)
{
    // Shift is read from the keyboard state at the time the click signal arrives.
    sortBy(logicalIndex, QApplication::keyboardModifiers().testFlag(Qt::ShiftModifier));
}

void FundGrid::showSortIndicator()
{
    // The header can show only the first sort key. With no keys, the indicator is left as it was.
    if (!m_model || m_model->sortKeys().isEmpty())
        return;
    const FundTableModel::SortKey first = m_model->sortKeys().first();
    horizontalHeader()->setSortIndicator(first.column, first.order);
}

void FundGrid::fitColumns()
{
    if (!m_model)
        return;
    // For example, the default widths 107 and 177 give a total of 284. On a 568-pixel viewport,
    // the code column gets 568 * 107 / 284 = 214 pixels, and the stretched description column
    // takes the rest.
    const int total = m_codeWidth + m_descriptionWidth;
    const int width = viewport()->width();
    if (total <= 0 || width <= 0)
        return;
    setColumnWidth(FundTableModel::CodeColumn, width * m_codeWidth / total);
}

#include "moc_FundGrid.cpp"
