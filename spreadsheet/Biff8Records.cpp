#include "spreadsheet/Biff8Records.h"

#include <QStringView>

#include <algorithm>

namespace spreadsheet::biff8 {

namespace {

void record16(Stream &out, quint16 id, int value)
{
    out.header(id, 2);
    out.u16(value);
}

bool fitsLatin1(QStringView text)
{
    for (QChar c : text)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

// The characters of a string, one byte each when all fit, else UTF-16LE.
void appendCharacters(Stream &out, QStringView text, bool wide)
{
    for (QChar c : text) {
        if (wide)
            out.u16(c.unicode());
        else
            out.u8(c.unicode());
    }
}

// XLUnicodeString (16-bit count) or ShortXLUnicodeString (8-bit count).
void appendString(Stream &out, const QString &text, bool shortCount)
{
    const bool wide = !fitsLatin1(text);
    if (shortCount)
        out.u8(int(text.size()));
    else
        out.u16(int(text.size()));
    out.u8(wide ? 1 : 0);
    appendCharacters(out, text, wide);
}

} // namespace

void Stream::reallocate(qsizetype capacity)
{
    // Left uninitialised: every byte up to the size is written before it is read.
    auto data = std::make_unique_for_overwrite<char[]>(size_t(capacity));
    if (m_size)
        std::memcpy(data.get(), m_data.get(), size_t(m_size));
    m_data = std::move(data);
    m_capacity = capacity;
}

void bof(Stream &out, Substream type)
{
    out.header(rtBof, 16);
    out.u16(0x0600);   // BIFF8
    out.u16(int(type));
    out.u16(0x0DBB);   // build
    out.u16(0x07CC);   // year
    out.u32(0);        // file history
    out.u32(6);        // lowest version that can read every record
}

void eof(Stream &out)
{
    out.header(rtEof, 0);
}

void interfaceHdr(Stream &out)
{
    record16(out, rtInterfaceHdr, 1200);   // the code page of the user interface
}

void mms(Stream &out)
{
    record16(out, rtMms, 0);
}

void interfaceEnd(Stream &out)
{
    out.header(rtInterfaceEnd, 0);
}

void codePage(Stream &out)
{
    record16(out, rtCodePage, 1200);   // UTF-16
}

void dsf(Stream &out)
{
    record16(out, rtDsf, 0);
}

void tabId(Stream &out)
{
    record16(out, rtTabId, 1);   // the one sheet's id
}

void fnGroupCount(Stream &out)
{
    record16(out, rtFnGroupCount, 0x0E);   // the built-in function groups
}

void windowProtect(Stream &out)
{
    record16(out, rtWindowProtect, 0);
}

void protect(Stream &out)
{
    record16(out, rtProtect, 0);
}

void objProtect(Stream &out)
{
    record16(out, rtObjProtect, 0);
}

void password(Stream &out)
{
    record16(out, rtPassword, 0);
}

void prot4Rev(Stream &out)
{
    record16(out, rtProt4Rev, 0);
}

void prot4RevPass(Stream &out)
{
    record16(out, rtProt4RevPass, 0);
}

void backup(Stream &out)
{
    record16(out, rtBackup, 0);
}

void hideObj(Stream &out)
{
    record16(out, rtHideObj, 0);
}

void window1(Stream &out)
{
    out.header(rtWindow1, 18);
    for (int v : {0x01E0, 0x005A, 0x3FCF, 0x2A4E,   // position and size, twips
                  0x0038,                           // scroll bars and sheet tabs shown
                  0, 0, 1, 0x0258})                 // first sheet active and selected; tab bar ratio
        out.u16(v);
}

void dateMode(Stream &out)
{
    record16(out, rtDateMode, 0);   // the 1900 date system
}

void precision(Stream &out)
{
    record16(out, rtPrecision, 1);   // full precision, not as displayed
}

void refreshAll(Stream &out)
{
    record16(out, rtRefreshAll, 0);
}

void bookBool(Stream &out)
{
    record16(out, rtBookBool, 0);
}

void font(Stream &out, bool bold, bool italic)
{
    out.begin(rtFont);
    out.u16(200);                                        // 10 points
    out.u16((bold ? 0x01 : 0) | (italic ? 0x02 : 0));    // bit 0 is what some readers take for bold
    out.u16(0x7FFF);                                     // automatic colour
    out.u16(bold ? 700 : 400);
    out.u16(0);   // no super/subscript
    out.u8(0);    // no underline
    out.u8(0);    // family
    out.u8(0);    // character set
    out.u8(0);
    appendString(out, QStringLiteral("Arial"), true);
    out.end();
}

void format(Stream &out, int index, const QString &code)
{
    out.begin(rtFormat);
    out.u16(index);
    appendString(out, code, false);
    out.end();
}

void xf(Stream &out, const Look &look, XfKind kind)
{
    const bool styleXf = kind == XfKind::Style;
    out.header(rtXf, 20);
    out.u16(look.bold ? kBoldFont : 0);
    out.u16(look.format);
    out.u16(styleXf ? 0xFFF5 : 0x0001);   // locked; a style XF, or a cell XF under style 0
    out.u8(0x20);                         // general horizontal, bottom vertical
    out.u8(look.rotation);
    out.u8(0);
    out.u8(styleXf ? 0xF4 : 0xFC);        // attribute groups this XF sets
    // Borders: none, automatic colours.
    out.u32((0x40u << 16) | (0x40u << 23));
    const quint32 pattern = look.fill ? 1u : 0u;
    out.u32(0x40u | (0x40u << 7) | (0x40u << 14) | (pattern << 26));
    const int fore = look.fill ? look.fill : 0x40;
    out.u16(fore | (0x41 << 7));
}

void style(Stream &out)
{
    out.header(rtStyle, 4);
    out.u16(0x8000);   // built-in style on XF 0
    out.u8(0);         // Normal
    out.u8(0xFF);
}

void usesElfs(Stream &out)
{
    record16(out, rtUsesElfs, 1);
}

int boundSheet(Stream &out, const QString &name)
{
    out.begin(rtBoundSheet);
    const int offsetAt = out.size();
    out.u32(0);   // the sheet's BOF offset
    out.u8(0);    // visible
    out.u8(0);    // worksheet
    appendString(out, name, true);
    out.end();
    return offsetAt;
}

SstIndex sst(Stream &out, int total, const QList<QString> &strings)
{
    const int unique = int(strings.size());
    SstIndex index;
    index.bucketSize = std::max(unique / 128 + 1, 8);
    out.begin(rtSst);
    out.u32(quint32(total));
    out.u32(quint32(unique));
    for (int i = 0; i < unique; ++i) {
        const QString &text = strings[i];
        const bool wide = !fitsLatin1(text);
        const int unit = wide ? 2 : 1;
        // The count, the flags and the first character share a record.
        if (kMaxRecordData - out.recordLength() < 3 + unit) {
            out.end();
            out.begin(rtContinue);
        }
        if (i % index.bucketSize == 0)
            index.buckets.append({quint32(out.size()), quint16(4 + out.recordLength())});
        out.u16(int(text.size()));
        out.u8(wide ? 1 : 0);
        qsizetype done = 0;
        while (true) {
            const qsizetype room = (kMaxRecordData - out.recordLength()) / unit;
            const qsizetype take = std::min(room, text.size() - done);
            appendCharacters(out, QStringView(text).mid(done, take), wide);
            done += take;
            if (done == text.size())
                break;
            // The rest goes on in a CONTINUE that restates the width.
            out.end();
            out.begin(rtContinue);
            out.u8(wide ? 1 : 0);
        }
    }
    out.end();
    return index;
}

void extSst(Stream &out, const SstIndex &index)
{
    out.begin(rtExtSst);
    out.u16(index.bucketSize);
    for (const SstIndex::Bucket &bucket : index.buckets) {
        out.u32(bucket.streamOffset);
        out.u16(bucket.fromHeader);
        out.u16(0);
    }
    out.end();
}

void defaultRowHeight(Stream &out)
{
    out.header(rtDefaultRowHeight, 4);
    out.u16(0);
    out.u16(kRowHeight);
}

void wsBool(Stream &out)
{
    record16(out, rtWsBool, 0x0C01);
}

void defColWidth(Stream &out)
{
    record16(out, rtDefColWidth, 8);   // characters
}

void colInfo(Stream &out, int column, int xf, int fittedWidth)
{
    out.header(rtColInfo, 12);
    out.u16(column);
    out.u16(column);
    out.u16(fittedWidth >= 0 ? fittedWidth : kDefaultColumnWidth);
    out.u16(xf);
    out.u16(fittedWidth >= 0 ? 0x0006 : 0);   // user set, best fit
    out.u16(0);
}

void dimensions(Stream &out, int firstRow, int endRow, int firstColumn, int endColumn)
{
    out.header(rtDimensions, 14);
    out.u32(quint32(firstRow));
    out.u32(quint32(endRow));
    out.u16(firstColumn);
    out.u16(endColumn);
    out.u16(0);
}

void window2(Stream &out)
{
    out.header(rtWindow2, 18);
    out.u16(0x06B6);   // grid, headers, zeros, automatic grid colour, outline, selected, shown
    out.u16(0);        // top row
    out.u16(0);        // left column
    out.u16(0x40);     // grid colour: automatic
    out.u16(0);
    out.u16(0);        // zoom: default
    out.u16(0);
    out.u32(0);
}

} // namespace spreadsheet::biff8
