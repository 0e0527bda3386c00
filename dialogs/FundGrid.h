#pragma once

// The fund picker's data grid: whole rows, several at once, over a
// FundTableModel. A header click sorts by that column; Shift+click adds the
// column as a further sort key. From the keyboard, Ctrl+S sorts by the
// focused cell's column as a click on its header does, Ctrl+Shift+S as a
// Shift+click does. Typing searches the focused column
// incrementally without regard to case; the typed part of the found cell is
// shown in the selection colours turned round. Nothing is edited in place.
// The focused cell is painted underlined. The columns keep their
// proportions while stretched to the grid's width.

#include <QElapsedTimer>
#include <QTableView>

class FundTableModel;

class FundGrid : public QTableView {
    Q_OBJECT
public:
    explicit FundGrid(QWidget *parent = nullptr);

    void setFundModel(FundTableModel *model);
    FundTableModel *fundModel() const { return m_model; }

    // The design widths of the columns, shared out over the grid's width.
    void setColumnProportions(int codeWidth, int descriptionWidth);

    // The selected rows in the order they were selected.
    QList<int> selectedRowsInOrder() const;

    // The text typed so far that the focused cell begins with; empty when
    // no search runs.
    QString autoSearchText() const { return m_search; }

    void keyboardSearch(const QString &search) override;

    // Sorts as a click on the column's header does: by the column alone,
    // its order turned when it already sorts first; with extend, as
    // Shift+click does. The header shows the order.
    void sortBy(int column, bool extend);

signals:
    // After each sort the grid was asked for.
    void sorted();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void headerClicked(int logicalIndex);
    void showSortIndicator();
    void fitColumns();

    FundTableModel *m_model = nullptr;
    int m_codeWidth = 107;
    int m_descriptionWidth = 177;
    bool m_afterDoubleClick = false;
    QString m_search;
    QElapsedTimer m_lastKey;
    bool m_searching = false;
};
