#include "spreadsheet/Biff8Writer.h"

#include "platform/Automation.h"
#include "spreadsheet/Biff8Records.h"

#include <QHash>
#include <QList>

#include <algorithm>
#include <vector>

namespace spreadsheet {

namespace {

using platform::automation::AutomationError;
using biff8::Look;
using biff8::Stream;

constexpr int kFirstUserFormat = 164;
constexpr int kRowsPerBlock = 32;

quint64 packed(const Look &look)
{
    return quint64(look.bold) | quint64(look.fill) << 1 | quint64(look.format) << 16 | quint64(look.rotation) << 32;
}

class XfTable {
public:
    // The cell XF index for a look; the default look is XF 15.
    int indexOf(const Look &look)
    {
        if (look == Look())
            return biff8::kStyleXfCount;
        const quint64 key = packed(look);
        auto it = m_index.find(key);
        if (it != m_index.end())
            return *it;
        const int index = biff8::kStyleXfCount + 1 + int(m_looks.size());
        m_looks.append(look);
        m_index.insert(key, index);
        return index;
    }
    const QList<Look> &userLooks() const { return m_looks; }

private:
    QList<Look> m_looks;
    QHash<quint64, int> m_index;
};

// The shared strings in the order of their first cell, and how many cells
// show one.
class StringTable {
public:
    int indexOf(const QString &text)
    {
        ++m_total;
        // One lookup for both a known and a new text: the slot holds the
        // index plus one, so a new slot reads 0.
        int &slot = m_index[text];
        if (slot == 0) {
            m_strings.append(text);
            slot = int(m_strings.size());
        }
        return slot - 1;
    }
    const QList<QString> &strings() const { return m_strings; }
    int total() const { return m_total; }

private:
    QList<QString> m_strings;
    QHash<QString, int> m_index;
    int m_total = 0;
};

// 65,536: the digits in groups of three, whatever the user's settings.
QString grouped(qint64 n)
{
    QString digits = QString::number(n);
    for (qsizetype i = digits.size() - 3; i > (n < 0 ? 1 : 0); i -= 3)
        digits.insert(i, u',');
    return digits;
}

struct Cell {
    int xf;
    int sst;   // < 0: a number or date, written as a NUMBER record
};

struct RowEntry {
    int row, firstColumn, lastColumn, xf;   // xf < 0: no row format
    qsizetype firstCell, endCell;           // its cells in SheetLayout::cells
};

// Number formats, XFs and strings gathered from the sheet in one walk: the
// globals list them before the sheet that uses them.
struct SheetLayout {
    QList<QString> formats;                // user formats from kFirstUserFormat on
    XfTable xfs;
    StringTable strings;
    std::vector<ColumnFormat> columnFormats;   // by column number; the limits keep it short
    std::vector<Cell> cells;
    std::vector<RowEntry> rows;            // the rows that hold anything
    QList<std::pair<int, int>> columnXfs;  // column, XF

    explicit SheetLayout(const SheetModel &sheet);

private:
    int formatIndex(const QString &code)
    {
        qsizetype i = formats.indexOf(code);
        if (i < 0) {
            formats.append(code);
            i = formats.size() - 1;
        }
        return kFirstUserFormat + int(i);
    }
};

SheetLayout::SheetLayout(const SheetModel &sheet) : columnFormats(size_t(sheet.lastColumn()) + 1)
{
    for (const auto &[column, format] : sheet.columns())
        columnFormats[size_t(column)] = format;

    const std::vector<SheetRow> &sheetRows = sheet.rows();
    for (size_t r = 0; r < sheetRows.size(); ++r) {
        const SheetRow &sheetRow = sheetRows[r];
        if (sheetRow.isEmpty())
            continue;
        const int fill = sheetRow.fill;
        RowEntry entry{int(r) + 1, 0, 0, -1, qsizetype(cells.size()), 0};
        if (fill)
            entry.xf = xfs.indexOf(Look{false, fill, 0, 0});
        if (!sheetRow.cells.empty()) {
            entry.firstColumn = sheetRow.cells.front().column;
            entry.lastColumn = sheetRow.cells.back().column;
        }
        for (const SheetCell &cell : sheetRow.cells) {
            const ColumnFormat &format = columnFormats[size_t(cell.column)];
            Look look{format.bold, fill, 0, format.rotation};
            int sst = -1;
            if (cell.value.kind == CellValue::Kind::Date)
                look.format = formatIndex(cell.value.dateFormat);
            else if (cell.value.kind == CellValue::Kind::Text)
                sst = strings.indexOf(cell.value.text);
            cells.push_back({xfs.indexOf(look), sst});
        }
        entry.endCell = qsizetype(cells.size());
        rows.push_back(entry);
    }
    for (const auto &[column, format] : sheet.columns())
        columnXfs.append({column, xfs.indexOf(Look{format.bold, 0, 0, format.rotation})});
}

// The workbook globals up to their EOF; returns where the sheet's offset
// goes once it is known.
int writeGlobals(Stream &out, const SheetLayout &layout, const QString &sheetName)
{
    biff8::bof(out, biff8::Substream::Globals);
    biff8::interfaceHdr(out);
    biff8::mms(out);
    biff8::interfaceEnd(out);
    biff8::codePage(out);
    biff8::dsf(out);
    biff8::tabId(out);
    biff8::fnGroupCount(out);
    biff8::windowProtect(out);
    biff8::protect(out);
    biff8::objProtect(out);
    biff8::password(out);
    biff8::prot4Rev(out);
    biff8::prot4RevPass(out);
    biff8::backup(out);
    biff8::hideObj(out);
    biff8::window1(out);
    biff8::dateMode(out);
    biff8::precision(out);
    biff8::refreshAll(out);
    biff8::bookBool(out);
    biff8::font(out, false, false);
    biff8::font(out, true, false);
    biff8::font(out, false, true);
    biff8::font(out, true, true);
    for (int i = 0; i < layout.formats.size(); ++i)
        biff8::format(out, kFirstUserFormat + i, layout.formats[i]);
    for (int i = 0; i < biff8::kStyleXfCount; ++i)
        biff8::xf(out, Look(), biff8::XfKind::Style);
    biff8::xf(out, Look(), biff8::XfKind::Cell);
    for (const Look &look : layout.xfs.userLooks())
        biff8::xf(out, look, biff8::XfKind::Cell);
    biff8::style(out);
    biff8::usesElfs(out);
    const int sheetOffsetAt = biff8::boundSheet(out, sheetName);
    biff8::extSst(out, biff8::sst(out, layout.strings.total(), layout.strings.strings()));
    biff8::eof(out);
    return sheetOffsetAt;
}

// The ROW records of up to 32 rows, then their cells, block after block.
void writeRowBlocks(Stream &out, const SheetLayout &layout, const std::vector<SheetRow> &sheetRows)
{
    const std::vector<RowEntry> &rows = layout.rows;
    for (size_t start = 0; start < rows.size(); start += kRowsPerBlock) {
        const size_t end = std::min(rows.size(), start + kRowsPerBlock);
        for (size_t i = start; i < end; ++i) {
            const RowEntry &r = rows[i];
            const bool hasCells = r.firstCell != r.endCell;
            biff8::row(out, r.row - 1, hasCells ? r.firstColumn - 1 : 0, hasCells ? r.lastColumn : 0, r.xf);
        }
        for (size_t i = start; i < end; ++i) {
            const RowEntry &r = rows[i];
            const std::vector<SheetCell> &rowCells = sheetRows[size_t(r.row) - 1].cells;
            for (qsizetype c = r.firstCell; c < r.endCell; ++c) {
                const Cell &cell = layout.cells[size_t(c)];
                const SheetCell &value = rowCells[size_t(c - r.firstCell)];
                if (cell.sst >= 0)
                    biff8::labelSst(out, r.row - 1, value.column - 1, cell.xf, cell.sst);
                else
                    biff8::number(out, r.row - 1, value.column - 1, cell.xf, value.value.number);
            }
        }
    }
}

// The worksheet substream, from its BOF to its EOF.
void writeSheet(Stream &out, const SheetLayout &layout, const SheetModel &sheet)
{
    biff8::bof(out, biff8::Substream::Worksheet);
    biff8::defaultRowHeight(out);
    biff8::wsBool(out);
    biff8::defColWidth(out);
    for (const auto &[column, xf] : layout.columnXfs)
        biff8::colInfo(out, column - 1, xf, layout.columnFormats[size_t(column)].width);

    // The rows and columns used; a row with a fill alone counts as a row only.
    int firstColumn = 0, lastColumn = 0;
    for (const RowEntry &r : layout.rows) {
        if (r.firstCell == r.endCell)
            continue;
        firstColumn = firstColumn ? std::min(firstColumn, r.firstColumn) : r.firstColumn;
        lastColumn = std::max(lastColumn, r.lastColumn);
    }
    const bool empty = layout.rows.empty();
    biff8::dimensions(out, empty ? 0 : layout.rows.front().row - 1, empty ? 0 : layout.rows.back().row,
                      firstColumn ? firstColumn - 1 : 0, lastColumn);

    out.reserve(out.size() + qsizetype(layout.rows.size()) * 24 + qsizetype(layout.cells.size()) * 22 + 64);
    writeRowBlocks(out, layout, sheet.rows());
    biff8::window2(out);
    biff8::eof(out);
}

} // namespace

void checkBiff8Limits(const SheetModel &sheet)
{
    const int rows = sheet.lastRow();
    if (rows > kMaxRows)
        throw AutomationError(QStringLiteral("The sheet uses %1 rows; an Excel 97-2003 workbook holds at most %2 rows.")
                                  .arg(grouped(rows), grouped(kMaxRows)));
    const int columns = sheet.lastColumn();
    if (columns > kMaxColumns)
        throw AutomationError(
            QStringLiteral("The sheet uses %1 columns; an Excel 97-2003 workbook holds at most %2 columns.")
                .arg(grouped(columns), grouped(kMaxColumns)));
    for (size_t r = 0; r < sheet.rows().size(); ++r)
        for (const SheetCell &cell : sheet.rows()[r].cells)
            if (cell.value.text.size() > kMaxCellText)
                throw AutomationError(QStringLiteral("The cell at row %1, column %2 holds %3 characters; a cell of an "
                                                     "Excel 97-2003 workbook holds at most %4 characters.")
                                          .arg(grouped(qint64(r) + 1), grouped(cell.column),
                                               grouped(cell.value.text.size()), grouped(kMaxCellText)));
}

QByteArray biff8WorkbookStream(const SheetModel &sheet)
{
    checkBiff8Limits(sheet);
    const SheetLayout layout(sheet);
    Stream out;
    const int sheetOffsetAt = writeGlobals(out, layout, sheet.name());
    // One sheet: it begins where the globals end.
    out.patchU32(sheetOffsetAt, quint32(out.size()));
    writeSheet(out, layout, sheet);
    return out.toByteArray();
}

} // namespace spreadsheet
