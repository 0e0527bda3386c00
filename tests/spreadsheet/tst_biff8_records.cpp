// The records of a saved workbook byte for byte, one table per record kind:
// the record type, its length and its data as the format lays them out.
// tst_spreadsheet reads whole workbooks back.

#include "spreadsheet/Biff8Records.h"

#include <QTest>

#include <functional>

using namespace spreadsheet::biff8;

using RecordWriter = std::function<void(Stream &)>;
Q_DECLARE_METATYPE(RecordWriter)
Q_DECLARE_METATYPE(spreadsheet::biff8::Look)
Q_DECLARE_METATYPE(spreadsheet::biff8::Substream)
Q_DECLARE_METATYPE(spreadsheet::biff8::XfKind)

namespace {

// Hex digits; the spaces are for the eye.
QByteArray hex(const char *digits)
{
    return QByteArray::fromHex(digits);
}

QByteArray repeated(const char *digits, int times)
{
    return hex(digits).repeated(times);
}

QByteArray letters(char c, int times)
{
    return QByteArray(times, c);
}

// The EXTSST of a table whose one bucket starts right after the SST header.
QByteArray oneBucketIndex()
{
    return hex("FF 00 0A 00  08 00  0C 00 00 00  0C 00  00 00");
}

// Empty when equal, else the sizes and the first offset that differs.
QString difference(const QByteArray &actual, const QByteArray &expected)
{
    if (actual == expected)
        return {};
    qsizetype at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    const qsizetype from = std::max<qsizetype>(0, at - 4);
    return QStringLiteral("%1 bytes, expected %2; first difference at offset %3:\n   actual   %4\n   expected %5")
        .arg(actual.size())
        .arg(expected.size())
        .arg(at)
        .arg(QString::fromLatin1(actual.mid(from, 16).toHex(' ')), QString::fromLatin1(expected.mid(from, 16).toHex(' ')));
}

} // namespace

#define COMPARE_BYTES(actual, expected)                                   \
    do {                                                                  \
        const QString why = difference((actual), (expected));             \
        QVERIFY2(why.isEmpty(), qPrintable(why));                         \
    } while (false)

class TestBiff8Records : public QObject {
    Q_OBJECT

private slots:
    void bof_data();
    void bof();
    void fixedRecords_data();
    void fixedRecords();
    void font_data();
    void font();
    void format_data();
    void format();
    void xf_data();
    void xf();
    void boundSheet_data();
    void boundSheet();
    void sst_data();
    void sst();
    void sstBuckets_data();
    void sstBuckets();
    void colInfo_data();
    void colInfo();
    void dimensions_data();
    void dimensions();
    void row_data();
    void row();
    void labelSst_data();
    void labelSst();
    void number_data();
    void number();
};

void TestBiff8Records::bof_data()
{
    QTest::addColumn<Substream>("type");
    QTest::addColumn<QByteArray>("expected");
    // BIFF8, the substream type, build 0x0DBB, year 0x07CC, no history, lowest version 6.
    QTest::addRow("workbook globals") << Substream::Globals
                                      << hex("09 08 10 00  00 06 05 00 BB 0D CC 07 00 00 00 00 06 00 00 00");
    QTest::addRow("worksheet") << Substream::Worksheet
                               << hex("09 08 10 00  00 06 10 00 BB 0D CC 07 00 00 00 00 06 00 00 00");
}

void TestBiff8Records::bof()
{
    QFETCH(Substream, type);
    QFETCH(QByteArray, expected);
    Stream out;
    spreadsheet::biff8::bof(out, type);
    COMPARE_BYTES(out.toByteArray(), expected);
}

void TestBiff8Records::fixedRecords_data()
{
    QTest::addColumn<RecordWriter>("write");
    QTest::addColumn<QByteArray>("expected");
    // The globals.
    QTest::addRow("INTERFACEHDR, code page 1200") << RecordWriter(interfaceHdr) << hex("E1 00 02 00  B0 04");
    QTest::addRow("MMS") << RecordWriter(mms) << hex("C1 00 02 00  00 00");
    QTest::addRow("INTERFACEEND, empty") << RecordWriter(interfaceEnd) << hex("E2 00 00 00");
    QTest::addRow("CODEPAGE, UTF-16") << RecordWriter(codePage) << hex("42 00 02 00  B0 04");
    QTest::addRow("DSF") << RecordWriter(dsf) << hex("61 01 02 00  00 00");
    QTest::addRow("TABID, one sheet") << RecordWriter(tabId) << hex("3D 01 02 00  01 00");
    QTest::addRow("FNGROUPCOUNT") << RecordWriter(fnGroupCount) << hex("9C 00 02 00  0E 00");
    QTest::addRow("WINDOWPROTECT") << RecordWriter(windowProtect) << hex("19 00 02 00  00 00");
    QTest::addRow("PROTECT") << RecordWriter(protect) << hex("12 00 02 00  00 00");
    QTest::addRow("OBJPROTECT") << RecordWriter(objProtect) << hex("63 00 02 00  00 00");
    QTest::addRow("PASSWORD") << RecordWriter(password) << hex("13 00 02 00  00 00");
    QTest::addRow("PROT4REV") << RecordWriter(prot4Rev) << hex("AF 01 02 00  00 00");
    QTest::addRow("PROT4REVPASS") << RecordWriter(prot4RevPass) << hex("BC 01 02 00  00 00");
    QTest::addRow("BACKUP") << RecordWriter(backup) << hex("40 00 02 00  00 00");
    QTest::addRow("HIDEOBJ") << RecordWriter(hideObj) << hex("8D 00 02 00  00 00");
    // x, y, width, height in twips; scroll bars and tabs; sheet 0 active and
    // first, one selected; tab bar ratio 600.
    QTest::addRow("WINDOW1") << RecordWriter(window1)
                             << hex("3D 00 12 00  E0 01 5A 00 CF 3F 4E 2A 38 00 00 00 00 00 01 00 58 02");
    QTest::addRow("DATEMODE, 1900") << RecordWriter(dateMode) << hex("22 00 02 00  00 00");
    QTest::addRow("PRECISION, full") << RecordWriter(precision) << hex("0E 00 02 00  01 00");
    QTest::addRow("REFRESHALL") << RecordWriter(refreshAll) << hex("B7 01 02 00  00 00");
    QTest::addRow("BOOKBOOL") << RecordWriter(bookBool) << hex("DA 00 02 00  00 00");
    QTest::addRow("STYLE, built-in Normal on XF 0") << RecordWriter(style) << hex("93 02 04 00  00 80 00 FF");
    QTest::addRow("USESELFS") << RecordWriter(usesElfs) << hex("60 01 02 00  01 00");
    QTest::addRow("EOF") << RecordWriter(eof) << hex("0A 00 00 00");
    // The worksheet.
    QTest::addRow("DEFAULTROWHEIGHT, 255 twips") << RecordWriter(defaultRowHeight) << hex("25 02 04 00  00 00 FF 00");
    QTest::addRow("WSBOOL") << RecordWriter(wsBool) << hex("81 00 02 00  01 0C");
    QTest::addRow("DEFCOLWIDTH, 8 characters") << RecordWriter(defColWidth) << hex("55 00 02 00  08 00");
    // Grid, headers, zeros, automatic grid colour, outline, selected, shown;
    // top-left cell A1; grid colour 0x40; default zoom.
    QTest::addRow("WINDOW2") << RecordWriter(window2)
                             << hex("3E 02 12 00  B6 06 00 00 00 00 40 00 00 00 00 00 00 00 00 00 00 00");
}

void TestBiff8Records::fixedRecords()
{
    QFETCH(RecordWriter, write);
    QFETCH(QByteArray, expected);
    Stream out;
    write(out);
    COMPARE_BYTES(out.toByteArray(), expected);
}

void TestBiff8Records::font_data()
{
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<QByteArray>("expected");
    // 200 twips; bit 0 bold, bit 1 italic; automatic colour; weight 400 or
    // 700; no script, underline, family or character set; "Arial" with an
    // 8-bit count and single-byte characters.
    QTest::addRow("regular") << false << false
                             << hex("31 00 15 00  C8 00 00 00 FF 7F 90 01 00 00 00 00 00 00  05 00 41 72 69 61 6C");
    QTest::addRow("bold") << true << false
                          << hex("31 00 15 00  C8 00 01 00 FF 7F BC 02 00 00 00 00 00 00  05 00 41 72 69 61 6C");
    QTest::addRow("italic") << false << true
                            << hex("31 00 15 00  C8 00 02 00 FF 7F 90 01 00 00 00 00 00 00  05 00 41 72 69 61 6C");
    QTest::addRow("bold italic") << true << true
                                 << hex("31 00 15 00  C8 00 03 00 FF 7F BC 02 00 00 00 00 00 00  05 00 41 72 69 61 6C");
}

void TestBiff8Records::font()
{
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(QByteArray, expected);
    Stream out;
    spreadsheet::biff8::font(out, bold, italic);
    COMPARE_BYTES(out.toByteArray(), expected);
}

void TestBiff8Records::format_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QByteArray>("expected");
    // The index, then the code with a 16-bit count.
    QTest::addRow("US date") << 164 << QStringLiteral("m/d/yyyy")
                             << hex("1E 04 0D 00  A4 00  08 00 00 6D 2F 64 2F 79 79 79 79");
    QTest::addRow("day first") << 165 << QStringLiteral("dd.mm.yyyy")
                               << hex("1E 04 0F 00  A5 00  0A 00 00 64 64 2E 6D 6D 2E 79 79 79 79");
    QTest::addRow("a literal past 8 bits, in UTF-16") << 166 << QStringLiteral("d\"\u65e5\"")
                                                      << hex("1E 04 0D 00  A6 00  04 00 01 64 00 22 00 E5 65 22 00");
}

void TestBiff8Records::format()
{
    QFETCH(int, index);
    QFETCH(QString, code);
    QFETCH(QByteArray, expected);
    Stream out;
    spreadsheet::biff8::format(out, index, code);
    COMPARE_BYTES(out.toByteArray(), expected);
}

void TestBiff8Records::xf_data()
{
    QTest::addColumn<Look>("look");
    QTest::addColumn<XfKind>("kind");
    QTest::addColumn<QByteArray>("expected");
    // Font, number format, locked with the style bit and parent 0xFFF for a
    // style XF or parent 0 for a cell XF, general and bottom aligned, the
    // rotation, no indent, the attribute groups set, no borders in automatic
    // colours (0x40), then the fill: pattern in bits 26-31, foreground and
    // background colours (default 0x40, 0x41).
    QTest::addRow("style XF") << Look() << XfKind::Style
                              << hex("E0 00 14 00  00 00 00 00 F5 FF 20 00 00 F4  00 00 40 20  40 20 10 00  C0 20");
    QTest::addRow("default cell XF") << Look() << XfKind::Cell
                                     << hex("E0 00 14 00  00 00 00 00 01 00 20 00 00 FC  00 00 40 20  40 20 10 00  C0 20");
    QTest::addRow("bold: the second font") << Look{true, 0, 0, 0} << XfKind::Cell
                                           << hex("E0 00 14 00  01 00 00 00 01 00 20 00 00 FC  00 00 40 20  40 20 10 00  C0 20");
    QTest::addRow("solid pale yellow fill") << Look{false, 0x1A, 0, 0} << XfKind::Cell
                                            << hex("E0 00 14 00  00 00 00 00 01 00 20 00 00 FC  00 00 40 20  40 20 10 04  9A 20");
    QTest::addRow("last palette colour") << Look{false, 0x3F, 0, 0} << XfKind::Cell
                                         << hex("E0 00 14 00  00 00 00 00 01 00 20 00 00 FC  00 00 40 20  40 20 10 04  BF 20");
    QTest::addRow("bold date, filled, turned 90 degrees") << Look{true, 0x1A, 164, 90} << XfKind::Cell
                                                          << hex("E0 00 14 00  01 00 A4 00 01 00 20 5A 00 FC  00 00 40 20  40 20 10 04  9A 20");
    QTest::addRow("stacked vertically") << Look{false, 0, 0, 255} << XfKind::Cell
                                        << hex("E0 00 14 00  00 00 00 00 01 00 20 FF 00 FC  00 00 40 20  40 20 10 00  C0 20");
}

void TestBiff8Records::xf()
{
    QFETCH(Look, look);
    QFETCH(XfKind, kind);
    QFETCH(QByteArray, expected);
    Stream out;
    spreadsheet::biff8::xf(out, look, kind);
    COMPARE_BYTES(out.toByteArray(), expected);
}

void TestBiff8Records::boundSheet_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("expected");
    // The sheet's offset (0 until known), visible, a worksheet, the name with
    // an 8-bit count.
    QTest::addRow("Sheet1") << QStringLiteral("Sheet1")
                            << hex("85 00 0E 00  00 00 00 00 00 00  06 00 53 68 65 65 74 31");
    QTest::addRow("8-bit characters stay single bytes") << QStringLiteral("\u00d6sterreich")
                                                        << hex("85 00 12 00  00 00 00 00 00 00  0A 00 D6 73 74 65 72 72 65 69 63 68");
    QTest::addRow("past 8 bits, UTF-16") << QStringLiteral("\u0141\u00f3d\u017a")
                                         << hex("85 00 10 00  00 00 00 00 00 00  04 01 41 01 F3 00 64 00 7A 01");
}

void TestBiff8Records::boundSheet()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, expected);
    Stream out;
    out.u16(0);   // a record before it, so the returned place is not the record's own start
    const int offsetAt = spreadsheet::biff8::boundSheet(out, name);
    COMPARE_BYTES(out.toByteArray().mid(2), expected);
    QCOMPARE(offsetAt, 2 + 4);
    out.patchU32(offsetAt, 0x00012345);
    COMPARE_BYTES(out.toByteArray().mid(2 + 4, 4), hex("45 23 01 00"));
}

void TestBiff8Records::sst_data()
{
    QTest::addColumn<QStringList>("strings");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("before");   // bytes in the stream ahead of the SST
    QTest::addColumn<QByteArray>("expected");   // SST, its CONTINUE records and the EXTSST

    // The SST holds the cell count and the string count, then each string:
    // a 16-bit count, flags (bit 0: UTF-16), the characters. The EXTSST
    // holds the bucket size (at least 8), then for every bucket's first
    // string its stream offset, its offset from its record's header and 0.
    QTest::addRow("no strings") << QStringList() << 0 << 0
                                << hex("FC 00 08 00  00 00 00 00 00 00 00 00") + hex("FF 00 02 00  08 00");
    QTest::addRow("8-bit and UTF-16, a string in two cells")
        << QStringList{QStringLiteral("Gift"), QStringLiteral("\u039a\u03b1\u03bb\u03ae")} << 3 << 0
        << hex("FC 00 1A 00  03 00 00 00 02 00 00 00  04 00 00 47 69 66 74  04 00 01 9A 03 B1 03 BB 03 AE 03")
               + oneBucketIndex();

    // Past 8,224 bytes of data the characters go on in a CONTINUE record
    // that starts with the flags byte again.
    QTest::addRow("8-bit string across the limit")
        << QStringList{QString(8300, u'a')} << 1 << 0
        << hex("FC 00 20 20  01 00 00 00 01 00 00 00  6C 20 00") + letters('a', 8213)
               + hex("3C 00 58 00  00") + letters('a', 87) + oneBucketIndex();
    QTest::addRow("UTF-16 string across the limit, never half a character")
        << QStringList{QString(5000, QChar(0x0416))} << 1 << 0
        << hex("FC 00 1F 20  01 00 00 00 01 00 00 00  88 13 01") + repeated("16 04", 4106)
               + hex("3C 00 FD 06  01") + repeated("16 04", 894) + oneBucketIndex();
    QTest::addRow("string across two limits")
        << QStringList{QString(20000, u'a')} << 1 << 0
        << hex("FC 00 20 20  01 00 00 00 01 00 00 00  20 4E 00") + letters('a', 8213)
               + hex("3C 00 20 20  00") + letters('a', 8223)
               + hex("3C 00 ED 0D  00") + letters('a', 3564) + oneBucketIndex();

    // The count, the flags and the first character stay in one record.
    QTest::addRow("two bytes left: the next string starts a CONTINUE")
        << QStringList{QString(8211, u'a'), QStringLiteral("xy")} << 2 << 0
        << hex("FC 00 1E 20  02 00 00 00 02 00 00 00  13 20 00") + letters('a', 8211)
               + hex("3C 00 05 00  02 00 00 78 79") + oneBucketIndex();
    QTest::addRow("four bytes left: count, flags and one character, then the rest")
        << QStringList{QString(8209, u'a'), QStringLiteral("xyz")} << 2 << 0
        << hex("FC 00 20 20  02 00 00 00 02 00 00 00  11 20 00") + letters('a', 8209) + hex("03 00 00 78")
               + hex("3C 00 03 00  00 79 7A") + oneBucketIndex();
    QTest::addRow("four bytes left: too few for a UTF-16 first character")
        << QStringList{QString(8209, u'a'), QStringLiteral("\u0416x")} << 2 << 0
        << hex("FC 00 1C 20  02 00 00 00 02 00 00 00  11 20 00") + letters('a', 8209)
               + hex("3C 00 07 00  02 00 01 16 04 78 00") + oneBucketIndex();

    // Nine strings, buckets of 8: the second bucket's string is the 8th in
    // the CONTINUE, whose data starts at 20 + 4 + 8222 + 4 = 8250; so 8285 in
    // the stream and 39 from its header.
    QStringList nine{QString(8211, u'a')};
    QByteArray short8;
    for (int i = 1; i <= 8; ++i) {
        nine.append(QStringLiteral("s%1").arg(i));
        short8 += hex("02 00 00 73") + QByteArray::number(i);
    }
    QTest::addRow("a bucket that starts in a CONTINUE, offsets from the stream's start")
        << nine << 9 << 20
        << hex("FC 00 1E 20  09 00 00 00 09 00 00 00  13 20 00") + letters('a', 8211) + hex("3C 00 28 00") + short8
               + hex("FF 00 12 00  08 00  20 00 00 00 0C 00 00 00  5D 20 00 00 27 00 00 00");
}

void TestBiff8Records::sst()
{
    QFETCH(QStringList, strings);
    QFETCH(int, total);
    QFETCH(int, before);
    QFETCH(QByteArray, expected);
    Stream out;
    for (int i = 0; i < before; ++i)
        out.u8(0);
    extSst(out, spreadsheet::biff8::sst(out, total, strings));
    COMPARE_BYTES(out.toByteArray().mid(before), expected);
}

void TestBiff8Records::sstBuckets_data()
{
    QTest::addColumn<int>("strings");
    QTest::addColumn<int>("bucketSize");
    QTest::addColumn<int>("entries");
    // One entry per bucket of max(strings / 128 + 1, 8) strings.
    QTest::addRow("1") << 1 << 8 << 1;
    QTest::addRow("8: one full bucket") << 8 << 8 << 1;
    QTest::addRow("1,023: still 8") << 1023 << 8 << 128;
    QTest::addRow("1,024: buckets of 9") << 1024 << 9 << 114;
    QTest::addRow("65,536") << 65536 << 513 << 128;
}

void TestBiff8Records::sstBuckets()
{
    QFETCH(int, strings);
    QFETCH(int, bucketSize);
    QFETCH(int, entries);
    QStringList texts;
    for (int i = 0; i < strings; ++i)
        texts.append(QString::number(i));
    Stream out;
    const SstIndex index = spreadsheet::biff8::sst(out, strings, texts);
    const int sstEnd = out.size();
    extSst(out, index);
    const QByteArray stream = out.toByteArray();
    const char *record = stream.constData() + sstEnd;
    QCOMPARE(index.bucketSize, bucketSize);
    QCOMPARE(qFromLittleEndian<quint16>(record), quint16(rtExtSst));
    QCOMPARE(qFromLittleEndian<quint16>(record + 2), quint16(2 + 8 * entries));
    QCOMPARE(qFromLittleEndian<quint16>(record + 4), quint16(bucketSize));
    // Each entry points at its string's count and flags, in the SST or a
    // CONTINUE whose header lies the second offset before.
    for (int k = 0; k < entries; ++k) {
        const quint32 offset = qFromLittleEndian<quint32>(record + 6 + 8 * k);
        const quint16 fromHeader = qFromLittleEndian<quint16>(record + 10 + 8 * k);
        const QString text = texts[k * bucketSize];
        QVERIFY(offset >= fromHeader && offset + 4 <= quint32(sstEnd));
        const quint16 holder = qFromLittleEndian<quint16>(stream.constData() + offset - fromHeader);
        QVERIFY2(holder == rtSst || holder == rtContinue, qPrintable(QString::number(k)));
        QCOMPARE(qFromLittleEndian<quint16>(stream.constData() + offset), quint16(text.size()));
        QCOMPARE(stream.mid(offset + 2, 2), QByteArray(1, '\0') + text.left(1).toLatin1());
    }
}

void TestBiff8Records::colInfo_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("xf");
    QTest::addColumn<int>("width");
    QTest::addColumn<QByteArray>("expected");
    // First and last column, width in 1/256 of a digit, the XF of its empty
    // cells, flags (1: set by the user, 2: best fit), 0.
    QTest::addRow("column A fitted, bold") << 0 << 16 << 2925
                                           << hex("7D 00 0C 00  00 00 00 00 6D 0B 10 00 06 00 00 00");
    QTest::addRow("standard width: 8.43 digits, not set") << 3 << 15 << -1
                                                          << hex("7D 00 0C 00  03 00 03 00 24 09 0F 00 00 00 00 00");
    QTest::addRow("last column at the widest") << 255 << 20 << 65280
                                               << hex("7D 00 0C 00  FF 00 FF 00 00 FF 14 00 06 00 00 00");
}

void TestBiff8Records::colInfo()
{
    QFETCH(int, column);
    QFETCH(int, xf);
    QFETCH(int, width);
    QFETCH(QByteArray, expected);
    Stream out;
    spreadsheet::biff8::colInfo(out, column, xf, width);
    COMPARE_BYTES(out.toByteArray(), expected);
}

void TestBiff8Records::dimensions_data()
{
    QTest::addColumn<int>("firstRow");
    QTest::addColumn<int>("endRow");
    QTest::addColumn<int>("firstColumn");
    QTest::addColumn<int>("endColumn");
    QTest::addColumn<QByteArray>("expected");
    // 32-bit first row and row past the last, 16-bit first column and column
    // past the last, 0.
    QTest::addRow("empty sheet") << 0 << 0 << 0 << 0
                                 << hex("00 02 0E 00  00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    QTest::addRow("A1:D70") << 0 << 70 << 0 << 4 << hex("00 02 0E 00  00 00 00 00 46 00 00 00 00 00 04 00 00 00");
    QTest::addRow("B3:C5") << 2 << 5 << 1 << 3 << hex("00 02 0E 00  02 00 00 00 05 00 00 00 01 00 03 00 00 00");
    QTest::addRow("the whole grid: 65,536 rows need 32 bits") << 0 << 65536 << 0 << 256
                                                               << hex("00 02 0E 00  00 00 00 00 00 00 01 00 00 00 00 01 00 00");
}

void TestBiff8Records::dimensions()
{
    QFETCH(int, firstRow);
    QFETCH(int, endRow);
    QFETCH(int, firstColumn);
    QFETCH(int, endColumn);
    QFETCH(QByteArray, expected);
    Stream out;
    spreadsheet::biff8::dimensions(out, firstRow, endRow, firstColumn, endColumn);
    COMPARE_BYTES(out.toByteArray(), expected);
}

void TestBiff8Records::row_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("firstColumn");
    QTest::addColumn<int>("endColumn");
    QTest::addColumn<int>("xf");
    QTest::addColumn<QByteArray>("expected");
    // Row, first column, column past the last, height 255 twips, 0, 0, then
    // flags: bit 8 always set, bit 7 when the row has an XF of its own, in
    // bits 16-27.
    QTest::addRow("A1:D1, no format") << 0 << 0 << 4 << -1
                                      << hex("08 02 10 00  00 00 00 00 04 00 FF 00 00 00 00 00  00 01 00 00");
    QTest::addRow("shaded by XF 17") << 1 << 0 << 4 << 17
                                     << hex("08 02 10 00  01 00 00 00 04 00 FF 00 00 00 00 00  80 01 11 00");
    QTest::addRow("last row, a fill and no cells") << 65535 << 0 << 0 << 16
                                                   << hex("08 02 10 00  FF FF 00 00 00 00 FF 00 00 00 00 00  80 01 10 00");
    QTest::addRow("C5:IV5") << 4 << 2 << 256 << -1
                            << hex("08 02 10 00  04 00 02 00 00 01 FF 00 00 00 00 00  00 01 00 00");
    QTest::addRow("the highest XF, 4,095") << 2 << 0 << 1 << 4095
                                           << hex("08 02 10 00  02 00 00 00 01 00 FF 00 00 00 00 00  80 01 FF 0F");
}

void TestBiff8Records::row()
{
    QFETCH(int, row);
    QFETCH(int, firstColumn);
    QFETCH(int, endColumn);
    QFETCH(int, xf);
    QFETCH(QByteArray, expected);
    Stream out;
    spreadsheet::biff8::row(out, row, firstColumn, endColumn, xf);
    COMPARE_BYTES(out.toByteArray(), expected);
}

void TestBiff8Records::labelSst_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("xf");
    QTest::addColumn<int>("string");
    QTest::addColumn<QByteArray>("expected");
    // Row, column, XF, then the string's 32-bit index in the SST.
    QTest::addRow("A1, the first string") << 0 << 0 << 15 << 0 << hex("FD 00 0A 00  00 00 00 00 0F 00 00 00 00 00");
    QTest::addRow("A2 in bold") << 1 << 0 << 16 << 5 << hex("FD 00 0A 00  01 00 00 00 10 00 05 00 00 00");
    QTest::addRow("IV65536, a string past 65,535") << 65535 << 255 << 20 << 70000
                                                   << hex("FD 00 0A 00  FF FF FF 00 14 00 70 11 01 00");
}

void TestBiff8Records::labelSst()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, xf);
    QFETCH(int, string);
    QFETCH(QByteArray, expected);
    Stream out;
    spreadsheet::biff8::labelSst(out, row, column, xf, string);
    COMPARE_BYTES(out.toByteArray(), expected);
}

void TestBiff8Records::number_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("xf");
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("expected");
    // Row, column, XF, then the value as a little-endian IEEE double.
    QTest::addRow("25 in D1") << 0 << 3 << 17 << 25.0 << hex("03 02 0E 00  00 00 03 00 11 00  00 00 00 00 00 00 39 40");
    QTest::addRow("-3.5 in A3") << 2 << 0 << 15 << -3.5 << hex("03 02 0E 00  02 00 00 00 0F 00  00 00 00 00 00 00 0C C0");
    QTest::addRow("0.1, not exact in binary") << 0 << 0 << 15 << 0.1
                                              << hex("03 02 0E 00  00 00 00 00 0F 00  9A 99 99 99 99 99 B9 3F");
    QTest::addRow("15 March 2024: day 45,366 under a date XF") << 1 << 2 << 18 << 45366.0
                                                               << hex("03 02 0E 00  01 00 02 00 12 00  00 00 00 00 C0 26 E6 40");
}

void TestBiff8Records::number()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, xf);
    QFETCH(double, value);
    QFETCH(QByteArray, expected);
    Stream out;
    spreadsheet::biff8::number(out, row, column, xf, value);
    COMPARE_BYTES(out.toByteArray(), expected);
}

QTEST_APPLESS_MAIN(TestBiff8Records)
#include "tst_biff8_records.moc"
