#pragma once

// The records of a BIFF8 Workbook stream, one function per record kind. Each
// appends its record to a Stream; the shared strings add the CONTINUE
// records they need. What goes into them is Biff8Writer's choice; only the
// spreadsheet library and its tests use this header.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <memory>

namespace spreadsheet::biff8 {

// Record identifiers.
enum RecordType : quint16 {
    rtEof = 0x000A,
    rtPrecision = 0x000E,
    rtProtect = 0x0012,
    rtPassword = 0x0013,
    rtWindowProtect = 0x0019,
    rtDateMode = 0x0022,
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
    rtFormat = 0x041E,
    rtBof = 0x0809,
};

// The most data one record holds; the shared strings go on in CONTINUE
// records past it.
inline constexpr int kMaxRecordData = 8224;
inline constexpr int kRowHeight = 0x00FF;            // twips, the standard height
inline constexpr int kDefaultColumnWidth = 2340;     // 8.43 digits
inline constexpr int kStyleXfCount = 15;             // XFs 0-14; XF 15 is the default cell XF
inline constexpr int kBoldFont = 1;                  // the second FONT record

// The Workbook stream as it grows: records of little-endian fields. The
// appends are the hottest path of a save, so they stay inline and write
// straight into the buffer.
class Stream {
public:
    void u8(int v)
    {
        room(1);
        m_data[m_size++] = char(quint8(v));
    }
    void u16(int v) { put<quint16>(quint16(v)); }
    void u32(quint32 v) { put<quint32>(v); }
    void f64(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        put<quint64>(bits);
    }

    // A record whose length is known before its fields.
    void header(quint16 id, int length)
    {
        u16(id);
        u16(length);
    }
    // A record whose length is known after: begin, the fields, end.
    void begin(quint16 id)
    {
        u16(id);
        m_lengthAt = size();
        u16(0);
    }
    void end()
    {
        Q_ASSERT(recordLength() <= kMaxRecordData);
        qToLittleEndian<quint16>(quint16(recordLength()), m_data.get() + m_lengthAt);
    }
    // The data written so far into the record begun last.
    int recordLength() const { return size() - m_lengthAt - 2; }
    // A field written earlier, set once its value is known.
    void patchU32(int offset, quint32 v) { qToLittleEndian<quint32>(v, m_data.get() + offset); }

    void reserve(qsizetype size)
    {
        if (size > m_capacity)
            reallocate(size);
    }
    int size() const { return int(m_size); }
    QByteArray toByteArray() const { return QByteArray(m_data.get(), m_size); }

private:
    void room(qsizetype bytes)
    {
        if (m_capacity - m_size < bytes)
            reallocate(std::max(2 * m_capacity, m_size + bytes));
    }
    void reallocate(qsizetype capacity);
    template <typename T>
    void put(T v)
    {
        room(sizeof(T));
        qToLittleEndian<T>(v, m_data.get() + m_size);
        m_size += sizeof(T);
    }

    std::unique_ptr<char[]> m_data;
    qsizetype m_size = 0;
    qsizetype m_capacity = 0;
    int m_lengthAt = 0;
};

// The look of a cell, a whole row or a whole column, as one XF holds it.
struct Look {
    bool bold = false;
    int fill = 0;        // palette colour of a solid fill; 0: none
    int format = 0;      // number format index
    int rotation = 0;    // as stored: 0-180, or 255 vertical
    bool operator==(const Look &) const = default;
};

// Where the string table's index (EXTSST) finds every n-th string.
struct SstIndex {
    struct Bucket {
        quint32 streamOffset;   // of the string's count
        quint16 fromHeader;     // the same, from the header of its SST or CONTINUE record
    };
    int bucketSize = 0;
    QList<Bucket> buckets;
};

enum class Substream : quint16 { Globals = 0x0005, Worksheet = 0x0010 };
enum class XfKind { Style, Cell };

// Both substreams.
void bof(Stream &out, Substream type);
void eof(Stream &out);

// The workbook globals, in the order they are written.
void interfaceHdr(Stream &out);
void mms(Stream &out);
void interfaceEnd(Stream &out);
void codePage(Stream &out);
void dsf(Stream &out);
void tabId(Stream &out);
void fnGroupCount(Stream &out);
void windowProtect(Stream &out);
void protect(Stream &out);
void objProtect(Stream &out);
void password(Stream &out);
void prot4Rev(Stream &out);
void prot4RevPass(Stream &out);
void backup(Stream &out);
void hideObj(Stream &out);
void window1(Stream &out);
void dateMode(Stream &out);
void precision(Stream &out);
void refreshAll(Stream &out);
void bookBool(Stream &out);
// 10-point Arial.
void font(Stream &out, bool bold, bool italic);
void format(Stream &out, int index, const QString &code);
void xf(Stream &out, const Look &look, XfKind kind);
// The built-in Normal style on XF 0.
void style(Stream &out);
void usesElfs(Stream &out);
// A visible worksheet; returns where its BOF offset goes, written as 0
// until the globals are complete (see Stream::patchU32).
int boundSheet(Stream &out, const QString &name);
// The SST record with its CONTINUE records: the count of cells that show a
// string, then every string once.
SstIndex sst(Stream &out, int total, const QList<QString> &strings);
void extSst(Stream &out, const SstIndex &index);

// The worksheet, in the order they are written; the row blocks (ROW, then
// the cells of those rows) come after DIMENSIONS.
void defaultRowHeight(Stream &out);
void wsBool(Stream &out);
void defColWidth(Stream &out);
// Column and XF indexes count from 0; a width below 0 is the standard one.
void colInfo(Stream &out, int column, int xf, int fittedWidth);
// Ends are one past the last row and column used.
void dimensions(Stream &out, int firstRow, int endRow, int firstColumn, int endColumn);
void window2(Stream &out);

// Rows and columns count from 0. endColumn is one past the last cell; xf < 0:
// the row has no format of its own.
inline void row(Stream &out, int row, int firstColumn, int endColumn, int xf)
{
    out.header(rtRow, 16);
    out.u16(row);
    out.u16(firstColumn);
    out.u16(endColumn);
    out.u16(kRowHeight);
    out.u16(0);
    out.u16(0);
    quint32 flags = 0x0100;
    if (xf >= 0)
        flags |= 0x0080 | (quint32(xf) << 16);   // the row's own XF is present
    out.u32(flags);
}

inline void labelSst(Stream &out, int row, int column, int xf, int string)
{
    out.header(rtLabelSst, 10);
    out.u16(row);
    out.u16(column);
    out.u16(xf);
    out.u32(quint32(string));
}

inline void number(Stream &out, int row, int column, int xf, double value)
{
    out.header(rtNumber, 14);
    out.u16(row);
    out.u16(column);
    out.u16(xf);
    out.f64(value);
}

} // namespace spreadsheet::biff8
