#include "spreadsheet/Biff8Writer.h"

#include "platform/Automation.h"

#include <QHash>
#include <QList>
#include <QtEndian>

#include <cstring>

namespace spreadsheet {

namespace {

using platform::automation::AutomationError;

// Record identifiers.
enum : quint16 {
    rtEof = 0x000A,
    rtProtect = 0x0012,
    rtPassword = 0x0013,
    rtWindowProtect = 0x0019,
    rtDateMode = 0x0022,
    rtPrecision = 0x000E,
    rtFont = 0x0031,
    rtContinue = 0x003C,
    rtWindow1 = 0x003D,
    rtBackup = 0x0040,
    rtCodePage = 0x0042,
    rtDefColWidth = 0x0055,
    rtObjProtect = 0x0063,
    rtColInfo = 0x007D,
    rtWsBool = 0x0081,
    rtBoundSheet = 0x0085,
    rtHideObj = 0x008D,
    rtFnGroupCount = 0x009C,
    rtMms = 0x00C1,
    rtBookBool = 0x00DA,
    rtXf = 0x00E0,
    rtInterfaceHdr = 0x00E1,
    rtInterfaceEnd = 0x00E2,
    rtSst = 0x00FC,
    rtLabelSst = 0x00FD,
    rtExtSst = 0x00FF,
    rtTabId = 0x013D,
    rtUsesElfs = 0x0160,
    rtDsf = 0x0161,
    rtProt4Rev = 0x01AF,
    rtRefreshAll = 0x01B7,
    rtProt4RevPass = 0x01BC,
    rtDimensions = 0x0200,
    rtNumber = 0x0203,
    rtRow = 0x0208,
    rtDefaultRowHeight = 0x0225,
    rtWindow2 = 0x023E,
    rtStyle = 0x0293,
    rtBof = 0x0809,
    rtFormat = 0x041E,
};

constexpr int kMaxRecordData = 8224;
constexpr int kRowHeight = 0x00FF;       // twips, the standard height
constexpr int kDefaultColumnWidth = 2340;   // 8.43 digits
constexpr int kStyleXfCount = 15;
constexpr int kFirstUserFormat = 164;
constexpr int kBoldFont = 1;             // the second FONT record
constexpr int kRowsPerBlock = 32;

class Bytes {
public:
    void u8(int v) { m_data.append(char(quint8(v))); }
    void u16(int v) { put<quint16>(quint16(v)); }
    void u32(quint32 v) { put<quint32>(v); }
    void f64(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        put<quint64>(bits);
    }
    void raw(const QByteArray &bytes) { m_data.append(bytes); }
    void reserve(qsizetype size) { m_data.reserve(size); }
    int size() const { return int(m_data.size()); }
    const QByteArray &data() const { return m_data; }
    QByteArray &data() { return m_data; }

private:
    template <typename T>
    void put(T v)
    {
        char little[sizeof(T)];
        qToLittleEndian<T>(v, little);
        m_data.append(little, sizeof(T));
    }

    QByteArray m_data;
};

bool fitsLatin1(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

// The characters of a string, one byte each when all fit, else UTF-16LE.
void appendCharacters(Bytes &out, const QString &text, bool wide)
{
    for (QChar c : text) {
        if (wide)
            out.u16(c.unicode());
        else
            out.u8(c.unicode());
    }
}

// XLUnicodeString (16-bit count) or ShortXLUnicodeString (8-bit count).
void appendString(Bytes &out, const QString &text, bool shortCount)
{
    const bool wide = !fitsLatin1(text);
    if (shortCount)
        out.u8(int(text.size()));
    else
        out.u16(int(text.size()));
    out.u8(wide ? 1 : 0);
    appendCharacters(out, text, wide);
}

class Stream {
public:
    void record(quint16 id, const Bytes &data = Bytes())
    {
        Q_ASSERT(data.size() <= kMaxRecordData);
        m_out.u16(id);
        m_out.u16(data.size());
        m_out.raw(data.data());
    }
    void record16(quint16 id, int value)
    {
        Bytes b;
        b.u16(value);
        record(id, b);
    }
    // A record written straight into the stream, for the many small ones:
    // begin, the fields through out(), end.
    Bytes &begin(quint16 id)
    {
        m_out.u16(id);
        m_lengthAt = m_out.size();
        m_out.u16(0);
        return m_out;
    }
    void end()
    {
        const int length = m_out.size() - m_lengthAt - 2;
        Q_ASSERT(length <= kMaxRecordData);
        qToLittleEndian<quint16>(quint16(length), m_out.data().data() + m_lengthAt);
    }
    void reserve(qsizetype size) { m_out.reserve(size); }
    int size() const { return m_out.size(); }
    QByteArray &bytes() { return m_out.data(); }

private:
    Bytes m_out;
    int m_lengthAt = 0;
};

void appendBof(Stream &stream, int substreamType)
{
    Bytes b;
    b.u16(0x0600);   // BIFF8
    b.u16(substreamType);
    b.u16(0x0DBB);   // build
    b.u16(0x07CC);   // year
    b.u32(0);        // file history
    b.u32(6);        // lowest version that can read every record
    stream.record(rtBof, b);
}

// The look of a cell, a whole row or a whole column.
struct Style {
    bool bold = false;
    int fill = 0;        // palette colour of a solid fill; 0: none
    int format = 0;      // number format index
    int rotation = 0;
    bool operator==(const Style &) const = default;
};

quint64 packed(const Style &s)
{
    return quint64(s.bold) | quint64(s.fill) << 1 | quint64(s.format) << 16 | quint64(s.rotation) << 32;
}

class XfTable {
public:
    // The cell XF index for a style; the default style is XF 15.
    int indexOf(const Style &style)
    {
        if (style == Style())
            return kStyleXfCount;
        const quint64 key = packed(style);
        auto it = m_index.find(key);
        if (it != m_index.end())
            return *it;
        const int index = kStyleXfCount + 1 + int(m_styles.size());
        m_styles.append(style);
        m_index.insert(key, index);
        return index;
    }
    const QList<Style> &userStyles() const { return m_styles; }

private:
    QList<Style> m_styles;
    QHash<quint64, int> m_index;
};

void appendXf(Stream &stream, const Style &style, bool styleXf)
{
    Bytes b;
    b.u16(style.bold ? kBoldFont : 0);
    b.u16(style.format);
    b.u16(styleXf ? 0xFFF5 : 0x0001);   // locked; a style XF, or a cell XF under style 0
    b.u8(0x20);                         // general horizontal, bottom vertical
    b.u8(style.rotation);
    b.u8(0);
    b.u8(styleXf ? 0xF4 : 0xFC);        // attribute groups this XF sets
    // Borders: none, automatic colours.
    b.u32((0x40u << 16) | (0x40u << 23));
    const quint32 pattern = style.fill ? 1u : 0u;
    b.u32(0x40u | (0x40u << 7) | (0x40u << 14) | (pattern << 26));
    const int fore = style.fill ? style.fill : 0x40;
    b.u16(fore | (0x41 << 7));
    stream.record(rtXf, b);
}

void appendFont(Stream &stream, bool bold, bool italic)
{
    Bytes b;
    b.u16(200);                                   // 10 points
    b.u16((bold ? 0x01 : 0) | (italic ? 0x02 : 0));   // bit 0 is what some readers take for bold
    b.u16(0x7FFF);                                // automatic colour
    b.u16(bold ? 700 : 400);
    b.u16(0);   // no super/subscript
    b.u8(0);    // no underline
    b.u8(0);    // family
    b.u8(0);    // character set
    b.u8(0);
    appendString(b, QStringLiteral("Arial"), true);
    stream.record(rtFont, b);
}

// The shared string table: SST and CONTINUE records, and the EXTSST index.
class StringTable {
public:
    int indexOf(const QString &text)
    {
        ++m_total;
        auto it = m_index.find(text);
        if (it != m_index.end())
            return *it;
        const int index = int(m_strings.size());
        m_strings.append(text);
        m_index.insert(text, index);
        return index;
    }

    void write(Stream &stream) const
    {
        const int unique = int(m_strings.size());
        const int bucketSize = std::max(unique / 128 + 1, 8);
        struct Piece {
            Bytes data;
        };
        QList<Piece> pieces(1);
        pieces[0].data.u32(quint32(m_total));
        pieces[0].data.u32(quint32(unique));
        struct Start {
            int piece;
            int offset;   // within the piece's data
        };
        QList<Start> bucketStarts;

        for (int i = 0; i < unique; ++i) {
            const QString &text = m_strings[i];
            const bool wide = !fitsLatin1(text);
            const int unit = wide ? 2 : 1;
            // The count, the flags and the first character share a record.
            if (kMaxRecordData - pieces.last().data.size() < 3 + unit)
                pieces.append(Piece());
            if (i % bucketSize == 0)
                bucketStarts.append({int(pieces.size()) - 1, pieces.last().data.size()});
            Bytes &head = pieces.last().data;
            head.u16(int(text.size()));
            head.u8(wide ? 1 : 0);
            qsizetype done = 0;
            while (true) {
                Bytes &current = pieces.last().data;
                const qsizetype room = (kMaxRecordData - current.size()) / unit;
                const qsizetype take = std::min(room, text.size() - done);
                appendCharacters(current, text.mid(done, take), wide);
                done += take;
                if (done == text.size())
                    break;
                // The rest goes on in a CONTINUE that restates the width.
                pieces.append(Piece());
                pieces.last().data.u8(wide ? 1 : 0);
            }
        }

        QList<int> pieceOffsets;
        for (int p = 0; p < pieces.size(); ++p) {
            pieceOffsets.append(stream.size());
            stream.record(p == 0 ? rtSst : rtContinue, pieces[p].data);
        }

        Bytes ext;
        ext.u16(bucketSize);
        for (const Start &start : bucketStarts) {
            const int fromHeader = 4 + start.offset;
            ext.u32(quint32(pieceOffsets[start.piece] + fromHeader));
            ext.u16(fromHeader);
            ext.u16(0);
        }
        stream.record(rtExtSst, ext);
    }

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

    // Number formats, XFs and strings are gathered from the sheet first:
    // the globals list them before the sheet that uses them.
    QList<QString> formats;
    auto formatIndex = [&formats](const QString &code) {
        qsizetype i = formats.indexOf(code);
        if (i < 0) {
            formats.append(code);
            i = formats.size() - 1;
        }
        return kFirstUserFormat + int(i);
    };
    XfTable xfs;
    StringTable strings;

    // The column formats by number; the limits above keep the list short.
    std::vector<ColumnFormat> columnFormats(size_t(sheet.lastColumn()) + 1);
    for (const auto &[column, format] : sheet.columns())
        columnFormats[size_t(column)] = format;

    struct Cell {
        int xf;
        int sst;   // < 0: a number or date, written as a NUMBER record
    };
    struct RowEntry {
        int row, firstColumn, lastColumn, xf;   // xf < 0: no row format
        qsizetype firstCell, endCell;           // its cells in the list below
    };
    std::vector<Cell> cells;
    std::vector<RowEntry> rows;
    const std::vector<SheetRow> &sheetRows = sheet.rows();
    for (size_t r = 0; r < sheetRows.size(); ++r) {
        const SheetRow &sheetRow = sheetRows[r];
        if (sheetRow.isEmpty())
            continue;
        const int fill = sheetRow.fill;
        RowEntry entry{int(r) + 1, 0, 0, -1, qsizetype(cells.size()), 0};
        if (fill)
            entry.xf = xfs.indexOf(Style{false, fill, 0, 0});
        if (!sheetRow.cells.empty()) {
            entry.firstColumn = sheetRow.cells.front().column;
            entry.lastColumn = sheetRow.cells.back().column;
        }
        for (const SheetCell &cell : sheetRow.cells) {
            const ColumnFormat &format = columnFormats[size_t(cell.column)];
            Style style{format.bold, fill, 0, format.rotation};
            int sst = -1;
            if (cell.value.kind == CellValue::Kind::Date)
                style.format = formatIndex(cell.value.dateFormat);
            else if (cell.value.kind == CellValue::Kind::Text)
                sst = strings.indexOf(cell.value.text);
            cells.push_back({xfs.indexOf(style), sst});
        }
        entry.endCell = qsizetype(cells.size());
        rows.push_back(entry);
    }
    QList<std::pair<int, int>> columnXfs;   // column, XF
    for (const auto &[column, format] : sheet.columns())
        columnXfs.append({column, xfs.indexOf(Style{format.bold, 0, 0, format.rotation})});

    // Workbook globals.
    Stream globals;
    appendBof(globals, 0x0005);
    globals.record16(rtInterfaceHdr, 1200);
    globals.record16(rtMms, 0);
    globals.record(rtInterfaceEnd);
    globals.record16(rtCodePage, 1200);
    globals.record16(rtDsf, 0);
    globals.record16(rtTabId, 1);
    globals.record16(rtFnGroupCount, 0x0E);
    globals.record16(rtWindowProtect, 0);
    globals.record16(rtProtect, 0);
    globals.record16(rtObjProtect, 0);
    globals.record16(rtPassword, 0);
    globals.record16(rtProt4Rev, 0);
    globals.record16(rtProt4RevPass, 0);
    globals.record16(rtBackup, 0);
    globals.record16(rtHideObj, 0);
    {
        Bytes w;
        for (int v : {0x01E0, 0x005A, 0x3FCF, 0x2A4E, 0x0038, 0, 0, 1, 0x0258})
            w.u16(v);
        globals.record(rtWindow1, w);
    }
    globals.record16(rtDateMode, 0);   // the 1900 date system
    globals.record16(rtPrecision, 1);
    globals.record16(rtRefreshAll, 0);
    globals.record16(rtBookBool, 0);
    appendFont(globals, false, false);
    appendFont(globals, true, false);
    appendFont(globals, false, true);
    appendFont(globals, true, true);
    for (int i = 0; i < formats.size(); ++i) {
        Bytes f;
        f.u16(kFirstUserFormat + i);
        appendString(f, formats[i], false);
        globals.record(rtFormat, f);
    }
    for (int i = 0; i < kStyleXfCount; ++i)
        appendXf(globals, Style(), true);
    appendXf(globals, Style(), false);
    for (const Style &style : xfs.userStyles())
        appendXf(globals, style, false);
    {
        Bytes s;
        s.u16(0x8000);   // built-in style on XF 0
        s.u8(0);         // Normal
        s.u8(0xFF);
        globals.record(rtStyle, s);
    }
    globals.record16(rtUsesElfs, 1);
    int sheetOffsetAt;
    {
        Bytes bs;
        bs.u32(0);   // the sheet's BOF offset, patched below
        bs.u8(0);    // visible
        bs.u8(0);    // worksheet
        appendString(bs, sheet.name(), true);
        sheetOffsetAt = globals.size() + 4;
        globals.record(rtBoundSheet, bs);
    }
    strings.write(globals);
    globals.record(rtEof);
    qToLittleEndian<quint32>(quint32(globals.size()), globals.bytes().data() + sheetOffsetAt);

    // The worksheet.
    Stream ws;
    appendBof(ws, 0x0010);
    {
        Bytes h;
        h.u16(0);
        h.u16(kRowHeight);
        ws.record(rtDefaultRowHeight, h);
    }
    ws.record16(rtWsBool, 0x0C01);
    ws.record16(rtDefColWidth, 8);
    for (const auto &[column, xf] : columnXfs) {
        const ColumnFormat &format = columnFormats[size_t(column)];
        Bytes c;
        c.u16(column - 1);
        c.u16(column - 1);
        c.u16(format.width >= 0 ? format.width : kDefaultColumnWidth);
        c.u16(xf);
        c.u16(format.width >= 0 ? 0x0006 : 0);   // user set, best fit
        c.u16(0);
        ws.record(rtColInfo, c);
    }
    {
        Bytes d;
        int firstColumn = 0, lastColumn = 0;
        for (const RowEntry &r : rows) {
            if (r.firstCell == r.endCell)
                continue;
            firstColumn = firstColumn ? std::min(firstColumn, r.firstColumn) : r.firstColumn;
            lastColumn = std::max(lastColumn, r.lastColumn);
        }
        d.u32(rows.empty() ? 0 : quint32(rows.front().row - 1));
        d.u32(rows.empty() ? 0 : quint32(rows.back().row));
        d.u16(firstColumn ? firstColumn - 1 : 0);
        d.u16(lastColumn);
        d.u16(0);
        ws.record(rtDimensions, d);
    }
    // Rows in blocks: the ROW records of up to 32 rows, then their cells.
    ws.reserve(ws.size() + qsizetype(rows.size()) * 24 + qsizetype(cells.size()) * 22 + 64);
    for (size_t start = 0; start < rows.size(); start += kRowsPerBlock) {
        const size_t end = std::min(rows.size(), start + kRowsPerBlock);
        for (size_t i = start; i < end; ++i) {
            const RowEntry &r = rows[i];
            const bool hasCells = r.firstCell != r.endCell;
            Bytes &b = ws.begin(rtRow);
            b.u16(r.row - 1);
            b.u16(hasCells ? r.firstColumn - 1 : 0);
            b.u16(hasCells ? r.lastColumn : 0);
            b.u16(kRowHeight);
            b.u16(0);
            b.u16(0);
            quint32 flags = 0x0100;
            if (r.xf >= 0)
                flags |= 0x0080 | (quint32(r.xf) << 16);   // the row has a format of its own
            b.u32(flags);
            ws.end();
        }
        for (size_t i = start; i < end; ++i) {
            const RowEntry &r = rows[i];
            const std::vector<SheetCell> &rowCells = sheetRows[size_t(r.row) - 1].cells;
            for (qsizetype c = r.firstCell; c < r.endCell; ++c) {
                const Cell &cell = cells[size_t(c)];
                const SheetCell &value = rowCells[size_t(c - r.firstCell)];
                Bytes &b = ws.begin(cell.sst >= 0 ? rtLabelSst : rtNumber);
                b.u16(r.row - 1);
                b.u16(value.column - 1);
                b.u16(cell.xf);
                if (cell.sst >= 0)
                    b.u32(quint32(cell.sst));
                else
                    b.f64(value.value.number);
                ws.end();
            }
        }
    }
    {
        Bytes w;
        w.u16(0x06B6);   // grid, headers, zeros, automatic grid colour, outline, selected, shown
        w.u16(0);
        w.u16(0);
        w.u16(0x40);
        w.u16(0);
        w.u16(0);
        w.u16(0);
        w.u32(0);
        ws.record(rtWindow2, w);
    }
    ws.record(rtEof);

    return globals.bytes() + ws.bytes();
}

} // namespace spreadsheet
