#include "spreadsheet/SheetModel.h"

#include <algorithm>
#include <cmath>

namespace spreadsheet {

namespace {

constexpr int kDigitPixels = 7;     // widest digit of 10-point Arial
constexpr int kPaddingPixels = 5;   // cell margins and grid line
constexpr int kMaxWidth = 255 * 256;

// Width of a character in digit widths, for the common shapes.
double characterWidth(QChar c)
{
    static const QString narrow = QStringLiteral(" .,:;'!|iIjlft()[]-/\\\"");
    static const QString wide = QStringLiteral("MWmw@%");
    if (c.isDigit())
        return 1.0;
    if (narrow.contains(c))
        return 0.5;
    if (wide.contains(c))
        return 1.4;
    if (c.isUpper())
        return 1.15;
    if (c.unicode() >= 0x2E80)   // CJK and wider scripts
        return 2.0;
    return 0.9;
}

} // namespace

int fittedWidth(const QString &text, bool bold)
{
    double characters = 0;
    for (QChar c : text)
        characters += characterWidth(c);
    if (bold)
        characters *= 1.1;
    const int pixels = int(std::ceil(characters * kDigitPixels)) + kPaddingPixels;
    return std::min(pixels * 256 / kDigitPixels, kMaxWidth);
}

void SheetModel::setCell(int row, int column, const CellValue &value)
{
    if (value.text.isEmpty() && value.kind == CellValue::Kind::Text) {
        clearCell(row, column);
        return;
    }
    m_cells[row][column] = value;
}

void SheetModel::clearCell(int row, int column)
{
    auto it = m_cells.find(row);
    if (it == m_cells.end())
        return;
    it->second.erase(column);
    if (it->second.empty())
        m_cells.erase(it);
}

void SheetModel::setRowFill(int row, int colour)
{
    if (colour == 0)
        m_rowFills.erase(row);
    else
        m_rowFills[row] = colour;
}

void SheetModel::setColumnBold(int column, bool bold)
{
    m_columns[column].bold = bold;
}

void SheetModel::setColumnRotation(int column, int rotation)
{
    m_columns[column].rotation = rotation;
}

void SheetModel::autofitColumn(int column)
{
    ColumnFormat &format = m_columns[column];
    int width = -1;
    for (const auto &[row, cells] : m_cells) {
        const auto cell = cells.find(column);
        if (cell != cells.end())
            width = std::max(width, fittedWidth(cell->second.text, format.bold));
    }
    format.width = width;
    if (format == ColumnFormat())
        m_columns.erase(column);
}

int SheetModel::lastRow() const
{
    int last = m_cells.empty() ? 0 : m_cells.rbegin()->first;
    if (!m_rowFills.empty())
        last = std::max(last, m_rowFills.rbegin()->first);
    return last;
}

int SheetModel::lastColumn() const
{
    int last = 0;
    for (const auto &[row, cells] : m_cells)
        last = std::max(last, cells.rbegin()->first);
    if (!m_columns.empty())
        last = std::max(last, m_columns.rbegin()->first);
    return last;
}

} // namespace spreadsheet
