/*
 * Gives FundGrid an accessible table for assistive technology. A factory, installed once, wraps
 * each FundGrid in a GridAccessible. The table's children are numbered over a grid of (rows + 1)
 * by (columns + 1) places. Place 0 is the corner, the rest of the first row holds the column
 * headers, the rest of the first column holds the row headers, and the remaining places are cells.
 * Children are made on first request, registered with QAccessible and cached by place. modelChange
 * retires those that no longer fit, and the destructor deletes them all. Each sort emits sorted,
 * which makes the table announce changed header descriptions and the focused cell.
 */
#include "dialogs/FundGridAccessible.h"

#include "dialogs/FundGrid.h"
#include "dialogs/FundTableModel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QWidget>

namespace {

// A cell, a header or the corner: what the grid's children share.
class GridChild : public QAccessibleInterface {
public:
    // The grid is held through a QPointer, so a child that outlives its grid reads a null grid
    // instead of a dangling one.
    explicit GridChild(FundGrid *grid) : m_grid(grid) {}

    // The child's index in the grid, the columns being `columns`.
    virtual int place(int columns) const = 0;

    // Children have no QObject of their own; they exist only as accessible interfaces.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_grid ? m_grid->window()->windowHandle() : nullptr; }
    // parent() looks up the grid's own registered interface, so every child reports the same table
    // as its parent.
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_grid); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString &) override {}

protected:
    // Every child checks this before it touches the model, because the grid may be gone or may
    // have no model yet.
    bool gridValid() const { return m_grid && m_grid->fundModel(); }
    static QRect onScreen(const QWidget *widget, const QRect &local)
    {
        // Only the top-left corner is mapped to global coordinates; the size stays the same.
        return QRect(widget->mapToGlobal(local.topLeft()), local.size());
    }

    QPointer<FundGrid> m_grid;
};

class GridCell : public GridChild, public QAccessibleTableCellInterface, public QAccessibleActionInterface {
public:
    GridCell(FundGrid *grid, int row, int column) : GridChild(grid), m_row(row), m_column(column) {}

    // For example, with 3 columns a row is 4 places wide, so the cell at row 1, column 2 is at
    // place 2 * 4 + 3 = 11.
    int place(int columns) const override { return (m_row + 1) * (columns + 1) + m_column + 1; }

    bool isValid() const override
    {
        // The bounds are checked against the current model each time, because a cached cell may
        // outlive a change in the grid's shape.
        return gridValid() && m_row < m_grid->fundModel()->rowCount()
               && m_column < m_grid->fundModel()->columnCount();
    }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? index().data(Qt::DisplayRole).toString() : QString();
    }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        // visualRect is in viewport coordinates, so it is mapped from the viewport to the screen.
        return onScreen(m_grid->viewport(), m_grid->visualRect(index()));
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.focusable = true;
        state.selected = isSelected();
        state.focused = m_grid->hasFocus() && m_grid->currentIndex() == index();
        // A cell counts as invisible when the grid is hidden or when the cell is scrolled outside
        // the viewport.
        state.invisible = !m_grid->isVisible()
                          || !m_grid->viewport()->rect().intersects(m_grid->visualRect(index()));
        state.disabled = !m_grid->isEnabled();
        return state;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface *>(this);
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }

    // Table cell.
    bool isSelected() const override
    {
        return isValid() && m_grid->selectionModel() && m_grid->selectionModel()->isSelected(index());
    }
    QList<QAccessibleInterface *> columnHeaderCells() const override { return {header(m_column + 1)}; }
    QList<QAccessibleInterface *> rowHeaderCells() const override
    {
        // The row header sits in the first column of places, at (row + 1) * (columns + 1).
        return {header((m_row + 1) * (columns() + 1))};
    }
    int columnIndex() const override { return m_column; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

    // The toggle action selects the cell's row or takes it out of the selection.
    QStringList actionNames() const override { return {toggleAction()}; }
    void doAction(const QString &name) override
    {
        if (name != toggleAction() || !isValid() || !m_grid->selectionModel())
            return;
        // With the Rows flag, the toggle adds the cell's whole row to the selection or takes it
        // out, matching the grid's row selection.
        m_grid->selectionModel()->select(index(), QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    // No check is made here; each caller tests isValid first.
    QModelIndex index() const { return m_grid->fundModel()->index(m_row, m_column); }
    int columns() const { return m_grid->fundModel()->columnCount(); }
    QAccessibleInterface *header(int place) const
    {
        QAccessibleInterface *grid = parent();
        return grid ? grid->child(place) : nullptr;
    }

    int m_row;
    int m_column;
};

class GridHeaderCell : public GridChild, public QAccessibleActionInterface {
public:
    GridHeaderCell(FundGrid *grid, Qt::Orientation orientation, int section)
        : GridChild(grid), m_orientation(orientation), m_section(section)
    {
    }

    int place(int columns) const override
    {
        // For example, with 3 columns the row header of row 2 is at place 3 * 4 = 12, and the
        // header of column 2 is at place 3.
        return m_orientation == Qt::Horizontal ? m_section + 1 : (m_section + 1) * (columns + 1);
    }

    bool isValid() const override
    {
        if (!gridValid())
            return false;
        const FundTableModel *model = m_grid->fundModel();
        return m_section < (m_orientation == Qt::Horizontal ? model->columnCount() : model->rowCount());
    }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name)
            return m_grid->fundModel()->headerData(m_section, m_orientation).toString();
        // Only column headers describe the sort; row headers have no description.
        if (t == QAccessible::Description && m_orientation == Qt::Horizontal)
            return sortDescription(*m_grid->fundModel(), m_section);
        return {};
    }
    QRect rect() const override
    {
        const QHeaderView *view = header();
        // The grid hides its vertical header, so row headers report an empty rectangle.
        if (!isValid() || !view->isVisible())
            return {};
        // sectionViewportPosition takes scrolling into account and is in the header viewport's
        // coordinates, which onScreen then maps to the screen.
        const int at = view->sectionViewportPosition(m_section);
        const int size = view->sectionSize(m_section);
        const QRect local = m_orientation == Qt::Horizontal ? QRect(at, 0, size, view->height())
                                                            : QRect(0, at, view->width(), size);
        return onScreen(view->viewport(), local);
    }
    QAccessible::Role role() const override
    {
        return m_orientation == Qt::Horizontal ? QAccessible::ColumnHeader : QAccessible::RowHeader;
    }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.invisible = !header()->isVisible();
        state.disabled = !m_grid->isEnabled();
        return state;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Only column headers offer actions; row headers cannot sort.
        if (type == QAccessible::ActionInterface && m_orientation == Qt::Horizontal)
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }

    // Press sorts as a click on the header does, Sort further as Shift+click.
    QStringList actionNames() const override { return {pressAction(), kSortFurtherAction}; }
    QString localizedActionDescription(const QString &name) const override
    {
        if (name == pressAction())
            return QStringLiteral("Sort by this column; again to turn its order round");
        if (name == kSortFurtherAction)
            return QStringLiteral("Sort by this column after the columns sorted by now");
        return {};
    }
    void doAction(const QString &name) override
    {
        if (!isValid())
            return;
        // Press sorts by this column alone; Sort further passes extend, as Shift+click does.
        if (name == pressAction())
            m_grid->sortBy(m_section, false);
        else if (name == kSortFurtherAction)
            m_grid->sortBy(m_section, true);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QHeaderView *header() const
    {
        return m_orientation == Qt::Horizontal ? m_grid->horizontalHeader() : m_grid->verticalHeader();
    }

    Qt::Orientation m_orientation;
    int m_section;
};

// The corner above the row headers; the grid shows no corner button.
class GridCorner : public GridChild {
public:
    using GridChild::GridChild;

    // The corner always sits at place 0 and is always reported invisible.
    int place(int) const override { return 0; }
    bool isValid() const override { return gridValid(); }
    QString text(QAccessible::Text) const override { return {}; }
    QRect rect() const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::Pane; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invisible = true;
        return state;
    }
};

class GridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit GridAccessible(FundGrid *grid) : QAccessibleWidget(grid, QAccessible::Table)
    {
        // The connection's context is the grid, and the lambda calls a static member, so the
        // announcement never reaches into this interface.
        m_sorted = QObject::connect(grid, &FundGrid::sorted, grid, [grid] { announceSort(grid); });
    }
    ~GridAccessible() override
    {
        // The connection is dropped first, so no announcement runs while the cached children are
        // being deleted.
        QObject::disconnect(m_sorted);
        forgetChildren();
    }

    // For example, 10 funds in 3 columns give 11 * 4 = 44 children, corner and headers included.
    int childCount() const override { return model() ? (rows() + 1) * (columns() + 1) : 0; }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // A cached place gives back the interface registered for it, so repeated requests return
        // the same object.
        if (const auto known = m_children.constFind(index); known != m_children.constEnd())
            return QAccessible::accessibleInterface(*known);
        const int width = columns() + 1;
        // Place 11 with 3 columns gives row 11 / 4 - 1 = 1 and column 11 % 4 - 1 = 2. A row or
        // column of -1 picks a header or the corner.
        const int row = index / width - 1;
        const int column = index % width - 1;
        QAccessibleInterface *made = nullptr;
        if (row < 0 && column < 0)
            made = new GridCorner(grid());
        else if (row < 0)
            made = new GridHeaderCell(grid(), Qt::Horizontal, column);
        else if (column < 0)
            made = new GridHeaderCell(grid(), Qt::Vertical, row);
        else
            made = new GridCell(grid(), row, column);
        // Once registered, the interface is owned by QAccessible until deleteAccessibleInterface
        // is called on its id; the cache keeps that id by place.
        m_children.insert(index, QAccessible::registerAccessibleInterface(made));
        return made;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const auto *gridChild = dynamic_cast<const GridChild *>(child);
        // Only GridChild interfaces whose parent lookup gives back this table are counted;
        // anything else is reported as not a child.
        if (!gridChild || child->parent() != this || !model())
            return -1;
        return gridChild->place(columns());
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        if (!model())
            return nullptr;
        const QPoint point(x, y);
        const QHeaderView *header = grid()->horizontalHeader();
        const QPoint inHeader = header->viewport()->mapFromGlobal(point);
        // The column header is tested first, in its own viewport's coordinates. logicalIndexAt
        // gives the model column even after sections have been moved.
        if (header->isVisible() && header->viewport()->rect().contains(inHeader)) {
            const int column = header->logicalIndexAt(inHeader);
            return column < 0 ? nullptr : child(column + 1);
        }
        const QModelIndex index = grid()->indexAt(grid()->viewport()->mapFromGlobal(point));
        return index.isValid() ? cellAt(index.row(), index.column()) : nullptr;
    }
    QAccessibleInterface *focusChild() const override
    {
        const QModelIndex current = grid()->currentIndex();
        // A focused child is reported only while the grid itself has keyboard focus.
        return grid()->hasFocus() && current.isValid() ? cellAt(current.row(), current.column()) : nullptr;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // Table.
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override
    {
        if (!model() || row < 0 || column < 0 || row >= rows() || column >= columns())
            return nullptr;
        return child((row + 1) * (columns() + 1) + column + 1);
    }
    // With whole rows selected, each selected row counts once per column.
    int selectedCellCount() const override { return int(selectedIndexes().size()); }
    QList<QAccessibleInterface *> selectedCells() const override
    {
        QList<QAccessibleInterface *> cells;
        for (const QModelIndex &index : selectedIndexes())
            cells.append(cellAt(index.row(), index.column()));
        return cells;
    }
    QString columnDescription(int column) const override
    {
        return model() ? model()->headerData(column, Qt::Horizontal).toString() : QString();
    }
    QString rowDescription(int row) const override
    {
        return model() ? model()->headerData(row, Qt::Vertical).toString() : QString();
    }
    int selectedColumnCount() const override { return int(selectedColumns().size()); }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    int columnCount() const override { return model() ? columns() : 0; }
    int rowCount() const override { return model() ? rows() : 0; }
    QList<int> selectedColumns() const override
    {
        QList<int> out;
        if (QItemSelectionModel *selection = grid()->selectionModel())
            for (const QModelIndex &index : selection->selectedColumns())
                out.append(index.column());
        return out;
    }
    QList<int> selectedRows() const override
    {
        QList<int> out;
        if (QItemSelectionModel *selection = grid()->selectionModel())
            for (const QModelIndex &index : selection->selectedRows())
                out.append(index.row());
        return out;
    }
    bool isColumnSelected(int column) const override
    {
        return grid()->selectionModel() && grid()->selectionModel()->isColumnSelected(column, {});
    }
    bool isRowSelected(int row) const override
    {
        return grid()->selectionModel() && grid()->selectionModel()->isRowSelected(row, {});
    }
    // Whole rows are selected, several at once, as the mouse and keys do.
    bool selectRow(int row) override { return selectRows(row, QItemSelectionModel::Select); }
    bool unselectRow(int row) override { return selectRows(row, QItemSelectionModel::Deselect); }
    // Columns cannot be selected, so column selection always fails.
    bool selectColumn(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent *event) override
    {
        // Cells stand for places, not funds: a sort leaves each one standing
        // (and assistive technology holding it); a change of shape retires
        // those that stand for nothing now.
        if (event->modelChangeType() == QAccessibleTableModelChangeEvent::DataChanged || !model())
            return;
        for (auto it = m_children.begin(); it != m_children.end();) {
            auto *child = dynamic_cast<GridChild *>(QAccessible::accessibleInterface(*it));
            if (child && child->isValid() && child->place(columns()) == it.key()) {
                ++it;
                continue;
            }
            // The interface is deleted through QAccessible and its cache entry removed in the same
            // pass; erase returns the next entry.
            QAccessible::deleteAccessibleInterface(*it);
            it = m_children.erase(it);
        }
    }

private:
    FundGrid *grid() const { return static_cast<FundGrid *>(widget()); }
    const FundTableModel *model() const { return grid()->fundModel(); }
    int rows() const { return model()->rowCount(); }
    int columns() const { return model()->columnCount(); }
    QModelIndexList selectedIndexes() const
    {
        return grid()->selectionModel() ? grid()->selectionModel()->selectedIndexes() : QModelIndexList();
    }
    bool selectRows(int row, QItemSelectionModel::SelectionFlag how)
    {
        if (!model() || !grid()->selectionModel() || row < 0 || row >= rows())
            return false;
        // Selecting column 0 with the Rows flag selects the whole row.
        grid()->selectionModel()->select(model()->index(row, 0), how | QItemSelectionModel::Rows);
        return true;
    }
    void forgetChildren()
    {
        // as_const iterates the cache without detaching it, and clear follows so no stale ids
        // remain.
        for (QAccessible::Id id : std::as_const(m_children))
            QAccessible::deleteAccessibleInterface(id);
        m_children.clear();
    }

    // After a sort: each column header's description has changed, and the
    // focused cell shows another fund.
    static void announceSort(FundGrid *grid)
    {
        if (!grid->fundModel())
            return;
        const int columns = grid->fundModel()->columnCount();
        for (int column = 0; column < columns; ++column) {
            // One DescriptionChanged event is sent per column header, addressed by its place,
            // column + 1.
            QAccessibleEvent event(grid, QAccessible::DescriptionChanged);
            event.setChild(column + 1);
            QAccessible::updateAccessibility(&event);
        }
        const QModelIndex current = grid->currentIndex();
        // The focus is announced again only while the grid has focus, because the same cell place
        // now shows a different fund.
        if (grid->hasFocus() && current.isValid()) {
            QAccessibleEvent event(grid, QAccessible::Focus);
            event.setChild((current.row() + 1) * (columns + 1) + current.column() + 1);
            QAccessible::updateAccessibility(&event);
        }
    }

    mutable QHash<int, QAccessible::Id> m_children;
    QMetaObject::Connection m_sorted;
};

QAccessibleInterface *fundGridFactory(const QString &className, QObject *object)
{
    // Only widgets whose class name is exactly FundGrid's get this table interface.
    if (className == QLatin1String(FundGrid::staticMetaObject.className()) && object
        && object->isWidgetType())
        return new GridAccessible(static_cast<FundGrid *>(object));
    return nullptr;
}

} // namespace

void installFundGridAccessible()
{
    // The static initialiser runs only once, so the factory is installed once no matter how many
    // times this is called.
    static const bool installed = [] {
        QAccessible::installFactory(fundGridFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

QString sortDescription(const FundTableModel &model, int column)
{
    // For example, with keys (column 2, descending) then (column 0, ascending), column 2 reads
    // "Sorted descending", column 0 reads "Sort key 2, ascending" and column 1 reads "Not sorted".
    const QList<FundTableModel::SortKey> keys = model.sortKeys();
    for (int i = 0; i < keys.size(); ++i) {
        if (keys.at(i).column != column)
            continue;
        const QString order =
            keys.at(i).order == Qt::AscendingOrder ? QStringLiteral("ascending") : QStringLiteral("descending");
        return i == 0 ? QStringLiteral("Sorted %1").arg(order)
                      : QStringLiteral("Sort key %1, %2").arg(i + 1).arg(order);
    }
    return QStringLiteral("Not sorted");
}
