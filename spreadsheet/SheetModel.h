#pragma once

// One worksheet in memory: cell values, row fills, column fonts,
// orientations and fitted widths, as the automation calls set them.

#include "spreadsheet/CellValue.h"

#include <QString>

#include <map>
#include <vector>

namespace spreadsheet {

// The grid of an Excel 97-2003 workbook and the longest text of a cell.
inline constexpr int kMaxRows = 65536;
inline constexpr int kMaxColumns = 256;
inline constexpr int kMaxCellText = 32767;

// The grid the application itself offers while a workbook is open; a save
// in the 97-2003 format takes only the part above.
inline constexpr int kGridRows = 1048576;
inline constexpr int kGridColumns = 16384;

struct ColumnFormat {
    bool bold = false;
    int rotation = 0;         // text rotation as stored: 0-180, or 255 vertical
    int width = -1;           // fitted width in 1/256 of a digit; -1: default
    bool operator==(const ColumnFormat &) const = default;
};

struct SheetCell {
    int column = 0;
    CellValue value;
};

struct SheetRow {
    int fill = 0;                   // palette colour of the whole row; 0: none
    std::vector<SheetCell> cells;   // ascending by column
    bool isEmpty() const { return fill == 0 && cells.empty(); }
};

class SheetModel {
public:
    explicit SheetModel(QString name) : m_name(std::move(name)) {}

    const QString &name() const { return m_name; }

    // Rows and columns count from 1 up to the grid's size. Empty text clears
    // the cell.
    void setCell(int row, int column, CellValue value);
    void clearCell(int row, int column);
    // Palette colour (0x08-0x3F) of a whole row; 0 removes the fill.
    void setRowFill(int row, int colour);
    int rowFill(int row) const;
    void setColumnBold(int column, bool bold);
    void setColumnRotation(int column, int rotation);
    // Fits the column to the text it holds now; an empty column goes back
    // to the default width.
    void autofitColumn(int column);

    // Row n at index n - 1. Rows are kept densely, as a sheet is filled from
    // the top; rows in between may be empty.
    const std::vector<SheetRow> &rows() const { return m_rows; }
    const std::map<int, ColumnFormat> &columns() const { return m_columns; }

    // The highest row and column that hold anything (0 when none).
    int lastRow() const;
    int lastColumn() const;

private:
    SheetRow &rowForWriting(int row);

    QString m_name;
    std::vector<SheetRow> m_rows;
    std::map<int, ColumnFormat> m_columns;
};

// The column width, in 1/256 of the widest digit of the standard font,
// that shows the text: an estimate per character for a 10-point Arial,
// wider when bold.
int fittedWidth(const QString &text, bool bold);

} // namespace spreadsheet
