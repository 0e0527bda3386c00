/*
 * Keeps a worksheet as a dense vector of rows, each with its cells sorted by column, plus a map
 * that holds column formats only where a column has one. setCell and clearCell keep that order
 * with binary search. autofitColumn measures the column's cell texts through fittedWidth, which
 * adds up estimated character widths from a table.
 */
#include "spreadsheet/SheetModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace spreadsheet {

namespace {

constexpr int kDigitPixels = 7;     // widest digit of 10-point Arial
constexpr int kPaddingPixels = 5;   // cell margins and grid line
// At most 255 characters, in units of 1/256 of a character.
constexpr int kMaxWidth = 255 * 256;

// Width of a character in hundredths of a digit width, for the common shapes.
int characterHundredths(char16_t c)
{
    // Built once, on the first call.
    static const std::array<quint8, 128> ascii = [] {
        std::array<quint8, 128> w{};
        for (int i = 0; i < 128; ++i) {
            const char ch = char(i);
            if (ch >= '0' && ch <= '9')
                w[i] = 100;
            else if (ch >= 'A' && ch <= 'Z')
                w[i] = 115;
            else
                w[i] = 90;
        }
        // Set after the broad classes so the narrow and wide characters override them.
        for (char ch : std::string_view(" .,:;'!|iIjlft()[]-/\\\""))
            w[quint8(ch)] = 50;
        for (char ch : std::string_view("MWmw@%"))
            w[quint8(ch)] = 140;
        return w;
    }();
    if (c < 128)
        return ascii[c];
    if (QChar(c).isUpper())
        return 115;
    if (c >= 0x2E80)   // CJK and wider scripts
        return 200;
    return 90;
}

} // namespace

int fittedWidth(const QString &text, bool bold)
{
    int hundredths = 0;
    for (QChar c : text)
        hundredths += characterHundredths(c.unicode());
    double characters = hundredths / 100.0;
    if (bold)
        characters *= 1.1;
    // For "10": 200 hundredths give 2.0 characters, then ceil(14) + 5 = 19 pixels, and 19 * 256 /
    // 7 = 694. Bold gives 2.2 characters, 21 pixels and 768.
    const int pixels = int(std::ceil(characters * kDigitPixels)) + kPaddingPixels;
    return std::min(pixels * 256 / kDigitPixels, kMaxWidth);
}

SheetRow &SheetModel::rowForWriting(int row)
{
    // Row n lives at index n - 1, and the vector grows on demand; the caller must pass a row of 1
    // or more.
    if (size_t(row) > m_rows.size())
        m_rows.resize(size_t(row));
    return m_rows[size_t(row) - 1];
}

void SheetModel::setCell(int row, int column, CellValue value)
{
    // A number with empty text is still stored; only empty text of the Text kind clears the cell.
    if (value.text.isEmpty() && value.kind == CellValue::Kind::Text) {
        clearCell(row, column);
        return;
    }
    std::vector<SheetCell> &cells = rowForWriting(row).cells;
    // A row is filled from the left: the new cell is nearly always the last.
    if (cells.empty() || cells.back().column < column) {
        cells.push_back({column, std::move(value)});
        return;
    }
    // Finds the first cell at or after the column, then replaces it if the column matches or
    // inserts before it, which keeps the row sorted.
    const auto at = std::lower_bound(cells.begin(), cells.end(), column,
                                     [](const SheetCell &c, int n) { return c.column < n; });
    if (at != cells.end() && at->column == column)
        at->value = std::move(value);
    else
        cells.insert(at, {column, std::move(value)});
}

void SheetModel::clearCell(int row, int column)
{
    // A clear never grows the vector, and rows emptied by clears stay in place; lastRow skips
    // them.
    if (size_t(row) > m_rows.size())
        return;
    std::vector<SheetCell> &cells = m_rows[size_t(row) - 1].cells;
    const auto at = std::lower_bound(cells.begin(), cells.end(), column,
                                     [](const SheetCell &c, int n) { return c.column < n; });
    if (at != cells.end() && at->column == column)
        cells.erase(at);
}

void SheetModel::setRowFill(int row, int colour)
{
    // Removing the fill of a row never written leaves the vector as it is.
    if (colour == 0 && size_t(row) > m_rows.size())
        return;
    rowForWriting(row).fill = colour;
}

int SheetModel::rowFill(int row) const
{
    return size_t(row) > m_rows.size() ? 0 : m_rows[size_t(row) - 1].fill;
}

void SheetModel::setColumnBold(int column, bool bold)
{
    // operator[] creates a default format entry for a column not yet in the map.
    m_columns[column].bold = bold;
}

void SheetModel::setColumnRotation(int column, int rotation)
{
    m_columns[column].rotation = rotation;
}

void SheetModel::autofitColumn(int column)
{
    ColumnFormat &format = m_columns[column];
    // Stays -1 when the column holds no cell, which is the default width.
    int width = -1;
    for (const SheetRow &row : m_rows) {
        const auto at = std::lower_bound(row.cells.begin(), row.cells.end(), column,
                                         [](const SheetCell &c, int n) { return c.column < n; });
        if (at != row.cells.end() && at->column == column)
            width = std::max(width, fittedWidth(at->value.text, format.bold));
    }
    format.width = width;
    // A column left entirely at its defaults is dropped, so columns() lists only columns that
    // carry a format.
    if (format == ColumnFormat())
        m_columns.erase(column);
}

int SheetModel::lastRow() const
{
    size_t last = m_rows.size();
    while (last > 0 && m_rows[last - 1].isEmpty())
        --last;
    return int(last);
}

int SheetModel::lastColumn() const
{
    int last = 0;
    for (const SheetRow &row : m_rows)
        if (!row.cells.empty())
            last = std::max(last, row.cells.back().column);
    if (!m_columns.empty())
        last = std::max(last, m_columns.rbegin()->first);
    return last;
}

} // namespace spreadsheet
