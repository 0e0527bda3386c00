// The spreadsheet server driven by name, as the Excel writer drives it; every
// saved workbook is read back by xlrd.

#include "FileSizeLimit.h"
#include "Unprivileged.h"

#include "platform/Automation.h"
#include "platform/Regional.h"
#include "spreadsheet/ExcelServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using namespace platform::automation;
using platform::RegionalSettings;

namespace {

constexpr int kColorIndexYellow = 19;
const QJsonArray kPaleYellow{255, 255, 204};

Variant get(const DispatchRef &target, const QString &name, const QList<Variant> &args = {})
{
    return call(target, name, args.isEmpty() ? InvokeKind::GetOrMethod : InvokeKind::PropertyGet, args);
}

DispatchRef object(const DispatchRef &target, const QString &name, const QList<Variant> &args = {})
{
    return get(target, name, args).toDispatch();
}

// The application with one new workbook, and its sheet reached as the
// writer reaches it: by workbook number and sheet name, both by reference.
struct Session {
    DispatchRef app = CreateOleObject(QStringLiteral("Excel.Application"));
    qint32 book = 0;
    QString sheetName;

    Session()
    {
        call(object(app, QStringLiteral("Workbooks")), QStringLiteral("Add"), InvokeKind::Method, {Variant::i2(-4167)});
        book = get(object(app, QStringLiteral("Workbooks")), QStringLiteral("Count")).toInt();
        const DispatchRef workbook = object(app, QStringLiteral("Workbooks"), {Variant::byRef(&book)});
        sheetName = get(object(workbook, QStringLiteral("Sheets"), {Variant::i4(1)}), QStringLiteral("Name")).toString();
    }

    DispatchRef sheet()
    {
        const DispatchRef workbook = object(app, QStringLiteral("Workbooks"), {Variant::byRef(&book)});
        return object(workbook, QStringLiteral("WorkSheets"), {Variant::byRef(&sheetName)});
    }

    void put(qint32 row, int column, const QString &text)
    {
        call(sheet(), QStringLiteral("Cells"), InvokeKind::PropertyPut,
             {Variant::byRef(&row), Variant::i4(column), Variant::string(text)});
    }

    void shade(qint32 row)
    {
        const DispatchRef rows = object(sheet(), QStringLiteral("Rows"), {Variant::byRef(&row)});
        call(object(rows, QStringLiteral("Interior")), QStringLiteral("ColorIndex"), InvokeKind::PropertyPut,
             {Variant::i4(kColorIndexYellow)});
    }

    // The closing formatting: column 1 bold and horizontal, columns fitted,
    // the workbook found again through the count passed by value.
    void formatColumns(int columns)
    {
        const DispatchRef first = object(sheet(), QStringLiteral("Columns"), {Variant::i4(1)});
        call(object(first, QStringLiteral("Font")), QStringLiteral("Bold"), InvokeKind::PropertyPut,
             {Variant::boolean(true)});
        call(object(sheet(), QStringLiteral("Columns"), {Variant::i4(1)}), QStringLiteral("Orientation"),
             InvokeKind::PropertyPut, {Variant::i4(0)});
        for (int n = 1; n <= columns; ++n) {
            const Variant count = get(object(app, QStringLiteral("Workbooks")), QStringLiteral("Count"));
            const DispatchRef workbook = object(app, QStringLiteral("Workbooks"), {count});
            const DispatchRef ws = object(workbook, QStringLiteral("WorkSheets"), {Variant::byRef(&sheetName)});
            call(object(ws, QStringLiteral("Columns"), {Variant::i4(n)}), QStringLiteral("Autofit"), InvokeKind::Method);
        }
    }

    void saveAs(QString path)
    {
        call(sheet(), QStringLiteral("SaveAs"), InvokeKind::Method, {Variant::byRef(&path), Variant::i4(56)});
    }
};

// The workbook as xlrd reads it; an empty object and the reason when it cannot.
QJsonObject readBack(const QString &path, QString *failure)
{
    QProcess reader;
    reader.start(QStringLiteral(TALLYPORT_PYTHON3), {QStringLiteral(TALLYPORT_READ_XLS), path});
    if (!reader.waitForFinished(60000) || reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0) {
        *failure = QString::fromUtf8(reader.readAllStandardError());
        return {};
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(reader.readAllStandardOutput(), &error);
    if (!doc.isObject())
        *failure = error.errorString();
    return doc.object();
}

QJsonObject firstSheet(const QJsonObject &book)
{
    return book.value(QStringLiteral("sheets")).toArray().first().toObject();
}

// Cells by "row,column".
QHash<QString, QJsonObject> cellsOf(const QJsonObject &sheet)
{
    QHash<QString, QJsonObject> cells;
    for (const QJsonValue &value : sheet.value(QStringLiteral("cells")).toArray()) {
        const QJsonObject cell = value.toObject();
        cells.insert(QStringLiteral("%1,%2").arg(cell.value(QStringLiteral("row")).toInt())
                         .arg(cell.value(QStringLiteral("column")).toInt()),
                     cell);
    }
    return cells;
}

QStringList entriesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Gift lines: zero-padded congregation numbers, descriptions that grow,
// dates in the US short pattern, amounts with one decimal.
QList<QStringList> giftLines(int count)
{
    QList<QStringList> lines;
    for (int i = 0; i < count; ++i)
        lines.append({QStringLiteral("%1").arg(100 + i, 5, 10, QLatin1Char('0')),
                      QStringLiteral("General Fund - Missions and Outreach %1").arg(i),
                      QStringLiteral("%1/%2/2024").arg(i % 12 + 1).arg(i % 28 + 1),
                      QStringLiteral("%1.5").arg(i + 1)});
    return lines;
}

} // namespace

class TestSpreadsheet : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void writerExport_data();
    void writerExport();
    void typedText_data();
    void typedText();
    void wideStrings_data();
    void wideStrings();
    void orientation_data();
    void orientation();
    void limits_data();
    void limits();
    void saveFailures_data();
    void saveFailures();
    void fullDisk_data();
    void fullDisk();
    void fileNames_data();
    void fileNames();
    void callErrors_data();
    void callErrors();
    void memberNamesIgnoreCase_data();
    void memberNamesIgnoreCase();
    void argumentsByReference();

private:
    QTemporaryDir m_dir;
};

void TestSpreadsheet::initTestCase()
{
    QVERIFY(m_dir.isValid());
    spreadsheet::registerApplication();
}

void TestSpreadsheet::cleanup()
{
    platform::setRegionalOverride(std::nullopt);
}

void TestSpreadsheet::writerExport_data()
{
    QTest::addColumn<int>("records");
    QTest::newRow("no records: an empty sheet") << 0;
    QTest::newRow("three records") << 3;
    QTest::newRow("past one block of rows") << 70;
}

void TestSpreadsheet::writerExport()
{
    QFETCH(int, records);
    platform::setRegionalOverride(RegionalSettings::unitedStates());
    const QList<QStringList> lines = giftLines(records);

    Session s;
    QCOMPARE(get(s.app, QStringLiteral("Version")).toString(), QStringLiteral("16.0"));
    QCOMPARE(s.book, 1);
    QCOMPARE(s.sheetName, QStringLiteral("Sheet1"));
    for (qint32 row = 1; row <= records; ++row) {
        for (int c = 0; c < 4; ++c)
            s.put(row, c + 1, lines[row - 1][c]);
        if ((row - 1) % 2 == 0)
            s.shade(row);
    }
    s.formatColumns(4);
    const QString path = m_dir.filePath(QStringLiteral("export%1.xls").arg(records));
    s.saveAs(path);
    call(s.app, QStringLiteral("Quit"), InvokeKind::Method);

    QString failure;
    const QJsonObject sheet = firstSheet(readBack(path, &failure));
    QVERIFY2(!sheet.isEmpty(), qPrintable(failure));
    QCOMPARE(sheet.value(QStringLiteral("name")).toString(), QStringLiteral("Sheet1"));
    QCOMPARE(sheet.value(QStringLiteral("nrows")).toInt(), records);
    QCOMPARE(sheet.value(QStringLiteral("ncols")).toInt(), records ? 4 : 0);

    const QHash<QString, QJsonObject> cells = cellsOf(sheet);
    QCOMPARE(cells.size(), records * 4);
    const QJsonObject rowFormats = sheet.value(QStringLiteral("rows")).toObject();
    for (int row = 1; row <= records; ++row) {
        const QStringList &line = lines[row - 1];
        const QJsonObject id = cells.value(QStringLiteral("%1,1").arg(row));
        QCOMPARE(id.value(QStringLiteral("type")).toString(), QStringLiteral("text"));
        QCOMPARE(id.value(QStringLiteral("value")).toString(), line[0]);
        const QJsonObject description = cells.value(QStringLiteral("%1,2").arg(row));
        QCOMPARE(description.value(QStringLiteral("type")).toString(), QStringLiteral("text"));
        QCOMPARE(description.value(QStringLiteral("value")).toString(), line[1]);
        const QJsonObject date = cells.value(QStringLiteral("%1,3").arg(row));
        QCOMPARE(date.value(QStringLiteral("type")).toString(), QStringLiteral("date"));
        const QDate expectedDate = QDate::fromString(line[2], QStringLiteral("M/d/yyyy"));
        QCOMPARE(date.value(QStringLiteral("value")).toArray(),
                 QJsonArray({expectedDate.year(), expectedDate.month(), expectedDate.day()}));
        QCOMPARE(date.value(QStringLiteral("format")).toString(), QStringLiteral("m/d/yyyy"));
        const QJsonObject amount = cells.value(QStringLiteral("%1,4").arg(row));
        QCOMPARE(amount.value(QStringLiteral("type")).toString(), QStringLiteral("number"));
        QCOMPARE(amount.value(QStringLiteral("value")).toDouble(), line[3].toDouble());

        // Odd rows shaded, cell by cell and as a whole row; bold in column 1 only.
        const bool shaded = row % 2 == 1;
        for (int c = 1; c <= 4; ++c) {
            const QJsonObject cell = cells.value(QStringLiteral("%1,%2").arg(row).arg(c));
            const QJsonValue fill = cell.value(QStringLiteral("fill"));
            QCOMPARE(fill.isObject(), shaded);
            if (shaded)
                QCOMPARE(fill.toObject().value(QStringLiteral("rgb")).toArray(), kPaleYellow);
            QCOMPARE(cell.value(QStringLiteral("bold")).toBool(), c == 1);
            QCOMPARE(cell.value(QStringLiteral("rotation")).toInt(), 0);
        }
        const QJsonObject rowFormat = rowFormats.value(QString::number(row)).toObject();
        QCOMPARE(rowFormats.contains(QString::number(row)), shaded);
        if (shaded) {
            const QJsonObject fill = rowFormat.value(QStringLiteral("fill")).toObject();
            QCOMPARE(fill.value(QStringLiteral("rgb")).toArray(), kPaleYellow);
            QCOMPARE(fill.value(QStringLiteral("index")).toInt(), kColorIndexYellow + 7);
            QCOMPARE(rowFormat.value(QStringLiteral("bold")).toBool(), false);
        }
    }

    // Column 1 bold as a whole; fitted columns, wider for longer text.
    const QJsonObject columns = sheet.value(QStringLiteral("columns")).toObject();
    const QJsonObject first = columns.value(QStringLiteral("1")).toObject();
    QCOMPARE(first.value(QStringLiteral("bold")).toBool(), true);
    QVERIFY(first.value(QStringLiteral("fill")).isNull());
    if (records == 0) {
        QCOMPARE(columns.keys(), QStringList{QStringLiteral("1")});
        return;
    }
    QCOMPARE(columns.keys(), QStringList({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                          QStringLiteral("4")}));
    auto width = [&columns](int c) { return columns.value(QString::number(c)).toObject().value(QStringLiteral("width")).toInt(); };
    for (int c = 2; c <= 4; ++c)
        QCOMPARE(columns.value(QString::number(c)).toObject().value(QStringLiteral("bold")).toBool(), false);
    QVERIFY2(width(2) > width(3), qPrintable(QStringLiteral("%1 %2").arg(width(2)).arg(width(3))));
    QVERIFY2(width(3) > width(4), qPrintable(QStringLiteral("%1 %2").arg(width(3)).arg(width(4))));
    QVERIFY2(width(1) > width(4), qPrintable(QStringLiteral("%1 %2").arg(width(1)).arg(width(4))));
    // A description of 40 characters needs more than the standard 8.43 digits.
    QVERIFY(width(2) > 2340 * 3);
}

void TestSpreadsheet::typedText_data()
{
    QTest::addColumn<bool>("commaDecimal");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QVariant>("value");   // a number; for a date cell a date or its day serial

    const QVariant same;
    QTest::newRow("whole number") << false << "25" << "number" << QVariant(25.0);
    QTest::newRow("negative decimal") << false << "-3.5" << "number" << QVariant(-3.5);
    QTest::newRow("leading zero before the point") << false << "0.25" << "number" << QVariant(0.25);
    QTest::newRow("zero") << false << "0" << "number" << QVariant(0.0);
    QTest::newRow("fifteen digits") << false << "123456789012345" << "number" << QVariant(123456789012345.0);
    QTest::newRow("fifteen digits with decimals") << false << "1234567.12345678" << "number"
                                                   << QVariant(1234567.12345678);
    QTest::newRow("sixteen-digit id") << false << "1234567890123456" << "text" << same;
    QTest::newRow("leading zeros") << false << "00123" << "text" << same;
    QTest::newRow("exponent") << false << "1e5" << "text" << same;
    QTest::newRow("plus sign") << false << "+5" << "text" << same;
    QTest::newRow("thousands separator") << false << "1,000" << "text" << same;
    QTest::newRow("trailing zero") << false << "25.50" << "text" << same;
    QTest::newRow("trailing point") << false << "25." << "text" << same;
    QTest::newRow("bare fraction") << false << ".5" << "text" << same;
    QTest::newRow("negative zero") << false << "-0" << "text" << same;
    QTest::newRow("spaces") << false << " 25" << "text" << same;
    QTest::newRow("comma decimal under US settings") << false << "25,5" << "text" << same;
    QTest::newRow("fund code") << false << "A-100" << "text" << same;
    QTest::newRow("US date") << false << "3/15/2024" << "date" << QVariant(QDate(2024, 3, 15));
    QTest::newRow("date before the 1900 leap day") << false << "2/28/1900" << "date" << QVariant(59.0);
    QTest::newRow("date after the leap day") << false << "3/1/1900" << "date" << QVariant(QDate(1900, 3, 1));
    QTest::newRow("date with a padded month") << false << "03/15/2024" << "text" << same;
    QTest::newRow("no such day") << false << "2/30/2024" << "text" << same;
    QTest::newRow("before 1900") << false << "12/31/1899" << "text" << same;
    QTest::newRow("other pattern") << false << "15.03.2024" << "text" << same;
    QTest::newRow("comma decimal") << true << "25,5" << "number" << QVariant(25.5);
    QTest::newRow("point under comma settings") << true << "25.5" << "text" << same;
    QTest::newRow("date under comma settings") << true << "15.03.2024" << "date" << QVariant(QDate(2024, 3, 15));
    QTest::newRow("US date under comma settings") << true << "3/15/2024" << "text" << same;
}

void TestSpreadsheet::typedText()
{
    QFETCH(bool, commaDecimal);
    QFETCH(QString, text);
    QFETCH(QString, type);
    QFETCH(QVariant, value);
    platform::setRegionalOverride(commaDecimal ? RegionalSettings::commaDecimal() : RegionalSettings::unitedStates());

    Session s;
    s.put(1, 1, text);
    const QString path = m_dir.filePath(QStringLiteral("typed.xls"));
    QFile::remove(path);
    s.saveAs(path);

    QString failure;
    const QJsonObject sheet = firstSheet(readBack(path, &failure));
    QVERIFY2(!sheet.isEmpty(), qPrintable(failure));
    const QJsonObject cell = cellsOf(sheet).value(QStringLiteral("1,1"));
    QCOMPARE(cell.value(QStringLiteral("type")).toString(), type);
    if (type == QLatin1String("text")) {
        QCOMPARE(cell.value(QStringLiteral("value")).toString(), text);
    } else if (type == QLatin1String("number")) {
        QCOMPARE(cell.value(QStringLiteral("value")).toDouble(), value.toDouble());
    } else {
        if (value.typeId() == QMetaType::Double) {
            QCOMPARE(cell.value(QStringLiteral("serial")).toDouble(), value.toDouble());
        } else {
            const QDate date = value.toDate();
            QCOMPARE(cell.value(QStringLiteral("value")).toArray(), QJsonArray({date.year(), date.month(), date.day()}));
        }
        QCOMPARE(cell.value(QStringLiteral("format")).toString(),
                 commaDecimal ? QStringLiteral("dd.mm.yyyy") : QStringLiteral("m/d/yyyy"));
    }
}

void TestSpreadsheet::wideStrings_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("Greek") << QStringList{QStringLiteral("Καλή χρονιά")};
    QTest::newRow("one string wide, one in single bytes") << QStringList{QStringLiteral("Café – not Latin-1"),
                                                                           QStringLiteral("Café")};
    QTest::newRow("outside the basic plane") << QStringList{QStringLiteral("Gift \U0001F381 for the choir")};
    // Long strings of both widths cross the 8,224-byte record limit, so the
    // table goes on in CONTINUE records that restate the width.
    QTest::newRow("long strings of both widths") << QStringList{QString(9000, QChar(u'a')),
                                                                QString(5000, QChar(0x0416)) + QStringLiteral("end"),
                                                                QString(7000, QChar(u'b')) + QChar(0x4E2D)};
    QStringList many;
    for (int i = 0; i < 3000; ++i)
        many.append(i % 3 ? QStringLiteral("Project %1 Ελπίδα").arg(i) : QStringLiteral("Project %1").arg(i));
    QTest::newRow("many strings") << many;
}

void TestSpreadsheet::wideStrings()
{
    QFETCH(QStringList, texts);
    Session s;
    for (int i = 0; i < texts.size(); ++i)
        s.put(i + 1, 2, texts[i]);
    // A repeated string is stored once and read back in both cells.
    s.put(1, 3, texts[0]);
    const QString path = m_dir.filePath(QStringLiteral("wide.xls"));
    QFile::remove(path);
    s.saveAs(path);

    QString failure;
    const QJsonObject book = readBack(path, &failure);
    const QJsonObject sheet = firstSheet(book);
    QVERIFY2(!sheet.isEmpty(), qPrintable(failure));
    QCOMPARE(book.value(QStringLiteral("string_index_faults")).toArray(), QJsonArray());
    const QHash<QString, QJsonObject> cells = cellsOf(sheet);
    QCOMPARE(cells.size(), texts.size() + 1);
    for (int i = 0; i < texts.size(); ++i)
        QCOMPARE(cells.value(QStringLiteral("%1,2").arg(i + 1)).value(QStringLiteral("value")).toString(), texts[i]);
    QCOMPARE(cells.value(QStringLiteral("1,3")).value(QStringLiteral("value")).toString(), texts[0]);
}

void TestSpreadsheet::orientation_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("rotation");
    QTest::newRow("horizontal") << -4128 << 0;
    QTest::newRow("45 degrees up") << 45 << 45;
    QTest::newRow("45 degrees down") << -45 << 135;
    QTest::newRow("upward") << -4171 << 90;
    QTest::newRow("downward") << -4170 << 180;
    QTest::newRow("vertical") << -4166 << 255;
}

void TestSpreadsheet::orientation()
{
    QFETCH(int, orientation);
    QFETCH(int, rotation);
    Session s;
    s.put(1, 2, QStringLiteral("Heading"));
    call(object(s.sheet(), QStringLiteral("Columns"), {Variant::i4(2)}), QStringLiteral("Orientation"),
         InvokeKind::PropertyPut, {Variant::i4(orientation)});
    const QString path = m_dir.filePath(QStringLiteral("orientation.xls"));
    QFile::remove(path);
    s.saveAs(path);

    QString failure;
    const QJsonObject sheet = firstSheet(readBack(path, &failure));
    QVERIFY2(!sheet.isEmpty(), qPrintable(failure));
    QCOMPARE(cellsOf(sheet).value(QStringLiteral("1,2")).value(QStringLiteral("rotation")).toInt(), rotation);
    QCOMPARE(sheet.value(QStringLiteral("columns")).toObject().value(QStringLiteral("2")).toObject()
                 .value(QStringLiteral("rotation")).toInt(), rotation);
}

void TestSpreadsheet::limits_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("shadeOnly");
    QTest::addColumn<QStringList>("refusal");   // empty: saved
    QTest::newRow("last row") << 65536 << 1 << 1 << false << QStringList();
    QTest::newRow("last column") << 1 << 256 << 1 << false << QStringList();
    QTest::newRow("longest text") << 1 << 1 << 32767 << false << QStringList();
    QTest::newRow("one row too many") << 65537 << 1 << 1 << false << QStringList{"65,537 rows", "65,536 rows"};
    QTest::newRow("a shaded row too many") << 65537 << 1 << 0 << true << QStringList{"65,537 rows", "65,536 rows"};
    QTest::newRow("one column too many") << 1 << 257 << 1 << false << QStringList{"257 columns", "256 columns"};
    QTest::newRow("text too long") << 2 << 3 << 32768 << false
                                   << QStringList{"row 2, column 3", "32,768 characters", "32,767 characters"};
}

void TestSpreadsheet::limits()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, length);
    QFETCH(bool, shadeOnly);
    QFETCH(QStringList, refusal);
    Session s;
    const QString text = QString(length, QChar(u'x'));
    if (shadeOnly)
        s.shade(row);
    else
        s.put(row, column, text);
    const QString path = m_dir.filePath(QStringLiteral("limits.xls"));
    QFile::remove(path);

    QString error;
    try {
        s.saveAs(path);
    } catch (const AutomationError &e) {
        error = e.message();
    }
    if (!refusal.isEmpty()) {
        for (const QString &part : refusal)
            QVERIFY2(error.contains(part), qPrintable(error));
        QVERIFY(!QFile::exists(path));
        return;
    }
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QString failure;
    const QJsonObject sheet = firstSheet(readBack(path, &failure));
    QVERIFY2(!sheet.isEmpty(), qPrintable(failure));
    QCOMPARE(sheet.value(QStringLiteral("nrows")).toInt(), row);
    QCOMPARE(sheet.value(QStringLiteral("ncols")).toInt(), column);
    QCOMPARE(cellsOf(sheet).value(QStringLiteral("%1,%2").arg(row).arg(column)).value(QStringLiteral("value")).toString(),
             text);
}

void TestSpreadsheet::saveFailures_data()
{
    QTest::addColumn<QString>("path");   // under the test folder, unless absolute
    QTest::addColumn<QString>("cause");
    QTest::newRow("folder that does not exist") << "missing/out.xls" << "No such file or directory";
    QTest::newRow("path of a directory") << "folder" << "Is a directory";
    // A device is written directly, as the text files are.
    QTest::newRow("device") << "/dev/full" << "No space left on device";
    QTest::newRow("read-only folder") << "readonly/out.xls" << "Permission denied";
    // sysfs refuses new files even to an administrator, who writes into
    // read-only folders; the cause varies with the system.
    QTest::newRow("folder no one may write") << "/sys/out.xls" << "";
    QTest::newRow("no name") << "" << "no file name";
    QTest::newRow("name one past the longest") << QString(252, QLatin1Char('n')) + QStringLiteral(".xls")
                                               << "File name too long";
}

void TestSpreadsheet::saveFailures()
{
    QFETCH(QString, path);
    QFETCH(QString, cause);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("readonly")));
    const QString readOnly = dir.filePath(QStringLiteral("readonly"));
    QVERIFY(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner));
    if (path.startsWith(QLatin1String("readonly/"))) {
        QFile probe(dir.filePath(QStringLiteral("readonly/probe")));
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QSKIP("this user writes into read-only folders");
        }
    }
    const QString target = path.isEmpty() || QDir::isAbsolutePath(path) ? path : dir.filePath(path);

    Session s;
    s.put(1, 1, QStringLiteral("Gift"));
    QString error;
    try {
        s.saveAs(target);
    } catch (const AutomationError &e) {
        error = e.message();
    }
    QVERIFY2(error.contains(cause), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("could not be saved")), qPrintable(error));
    if (!target.isEmpty() && !target.startsWith(QLatin1String("/dev/")))
        QVERIFY2(error.contains(target), qPrintable(error));
    if (target != QLatin1String("/dev/full"))
        QVERIFY(!QFileInfo::exists(target) || QFileInfo(target).isDir());
    // Nothing new in the folder: no workbook, no temporary file.
    QCOMPARE(entriesIn(dir.path()), QStringList({QStringLiteral("folder"), QStringLiteral("readonly")}));
    QCOMPARE(entriesIn(dir.filePath(QStringLiteral("folder"))), QStringList());
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(entriesIn(readOnly), QStringList());
}

void TestSpreadsheet::fullDisk_data()
{
    QTest::addColumn<bool>("oldFile");
    QTest::addColumn<bool>("readOnlyFolder");   // a writable old file in a folder that takes no new files
    QTest::addRow("new file") << false << false;
    QTest::addRow("old file") << true << false;
    QTest::addRow("old file in a read-only folder") << true << true;
}

void TestSpreadsheet::fullDisk()
{
    QFETCH(bool, oldFile);
    QFETCH(bool, readOnlyFolder);
    if (readOnlyFolder && unprivileged::runAgainIfRoot())
        return;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Session s;
    for (qint32 row = 1; row <= 2000; ++row)
        s.put(row, 2, QStringLiteral("Description of gift line %1").arg(row));
    const QString path = dir.filePath(QStringLiteral("full.xls"));
    const QByteArray old = QByteArray("an old workbook\0", 16).repeated(100);
    if (oldFile) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    if (readOnlyFolder)
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    const auto writable = qScopeGuard(
        [&] { QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });

    // A file size limit makes the writes fail part way, as a full disk does.
    QString error;
    try {
        FileSizeLimit limit(16384);
        s.saveAs(path);
    } catch (const AutomationError &e) {
        error = e.message();
    }
    QVERIFY2(error.contains(QStringLiteral("could not be saved")), qPrintable(error));
    QVERIFY2(error.contains(path), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("File too large")), qPrintable(error));
    if (oldFile) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), old);
    }
    QCOMPARE(entriesIn(dir.path()), oldFile ? QStringList{QStringLiteral("full.xls")} : QStringList());

    // The same sheet saves once there is room.
    s.saveAs(path);
    QString failure;
    const QJsonObject sheet = firstSheet(readBack(path, &failure));
    QVERIFY2(!sheet.isEmpty(), qPrintable(failure));
    QCOMPARE(sheet.value(QStringLiteral("nrows")).toInt(), 2000);
    QCOMPARE(entriesIn(dir.path()), QStringList{QStringLiteral("full.xls")});
}

void TestSpreadsheet::fileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("the longest name a folder holds") << QString(251, QLatin1Char('n')) + QStringLiteral(".xls");
    QTest::newRow("quotes, commas and signs") << QStringLiteral("Gifts 'Dec' \"2026\", #1 & 50% ;.xls");
    QTest::newRow("outside the 8-bit range") << QStringLiteral("Gaben \u00d6sterreich \u20ac \u0141\u00f3d\u017a \u65e5.xls");
    QTest::newRow("leading dash and dot") << QStringLiteral("-.gifts.xls");
}

void TestSpreadsheet::fileNames()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Session s;
    s.put(1, 1, QStringLiteral("Gift"));
    const QString path = dir.filePath(name);
    s.saveAs(path);
    QCOMPARE(entriesIn(dir.path()), QStringList({name}));
    QString failure;
    const QJsonObject sheet = firstSheet(readBack(path, &failure));
    QVERIFY2(!sheet.isEmpty(), qPrintable(failure));
    QCOMPARE(cellsOf(sheet).value(QStringLiteral("1,1")).value(QStringLiteral("value")).toString(),
             QStringLiteral("Gift"));
}

void TestSpreadsheet::callErrors_data()
{
    QTest::addColumn<QString>("target");   // application, workbooks, workbook, sheet, interior, column
    QTest::addColumn<QString>("member");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QString>("message");

    const int method = int(InvokeKind::Method), getter = int(InvokeKind::PropertyGet),
              read = int(InvokeKind::GetOrMethod), put = int(InvokeKind::PropertyPut);
    QTest::newRow("unknown member of the application") << "application" << "Visible" << put << QVariantList{true}
                                                       << "Visible";
    QTest::newRow("unknown member of a sheet") << "sheet" << "Range" << getter << QVariantList{"A1"} << "Range";
    QTest::newRow("unknown member of a column") << "column" << "Interior" << read << QVariantList{} << "Interior";
    QTest::newRow("a read-only property written") << "sheet" << "Name" << put << QVariantList{"Gifts"}
                                                  << "Worksheet.Name cannot be written";
    QTest::newRow("no such workbook") << "application" << "Workbooks" << getter << QVariantList{2}
                                      << "no workbook 2";
    QTest::newRow("no such sheet name") << "workbook" << "Sheets" << getter << QVariantList{"Gifts"}
                                        << "no sheet Gifts";
    QTest::newRow("no such sheet number") << "workbook" << "Worksheets" << getter << QVariantList{2} << "no sheet 2";
    QTest::newRow("row zero") << "sheet" << "Cells" << put << QVariantList{0, 1, "x"} << "row 0";
    QTest::newRow("a cell without its value") << "sheet" << "Cells" << put << QVariantList{1, 1}
                                              << "takes 3 to 3 arguments, not 2";
    QTest::newRow("a colour outside the palette") << "interior" << "ColorIndex" << put << QVariantList{57} << "57";
    QTest::newRow("an orientation beyond 90 degrees") << "column" << "Orientation" << put << QVariantList{91}
                                                      << "91";
    QTest::newRow("an unknown template") << "workbooks" << "Add" << method << QVariantList{"Budget.xlt"}
                                         << "Budget.xlt";
    QTest::newRow("a save without a path") << "sheet" << "SaveAs" << method << QVariantList{}
                                           << "takes 1 to 2 arguments, not 0";
}

void TestSpreadsheet::callErrors()
{
    QFETCH(QString, target);
    QFETCH(QString, member);
    QFETCH(int, kind);
    QFETCH(QVariantList, args);
    QFETCH(QString, message);

    Session s;
    DispatchRef on = s.app;
    if (target == QLatin1String("workbooks"))
        on = object(s.app, QStringLiteral("Workbooks"));
    else if (target == QLatin1String("workbook"))
        on = object(s.app, QStringLiteral("Workbooks"), {Variant::i4(1)});
    else if (target == QLatin1String("sheet"))
        on = s.sheet();
    else if (target == QLatin1String("interior"))
        on = object(object(s.sheet(), QStringLiteral("Rows"), {Variant::i4(1)}), QStringLiteral("Interior"));
    else if (target == QLatin1String("column"))
        on = object(s.sheet(), QStringLiteral("Columns"), {Variant::i4(1)});

    QList<Variant> passed;
    for (const QVariant &arg : args) {
        if (arg.typeId() == QMetaType::Bool)
            passed.append(Variant::boolean(arg.toBool()));
        else if (arg.typeId() == QMetaType::Int)
            passed.append(Variant::i4(arg.toInt()));
        else
            passed.append(Variant::string(arg.toString()));
    }
    QString error;
    try {
        call(on, member, InvokeKind(kind), passed);
    } catch (const AutomationError &e) {
        error = e.message();
    }
    QVERIFY2(error.contains(message), qPrintable(error));
}

void TestSpreadsheet::memberNamesIgnoreCase_data()
{
    QTest::addColumn<QString>("autofit");
    QTest::addColumn<QString>("worksheets");
    QTest::newRow("as the writer spells them") << "Autofit" << "WorkSheets";
    QTest::newRow("as the object model spells them") << "AutoFit" << "Worksheets";
    QTest::newRow("shouted") << "AUTOFIT" << "WORKSHEETS";
}

void TestSpreadsheet::memberNamesIgnoreCase()
{
    QFETCH(QString, autofit);
    QFETCH(QString, worksheets);
    Session s;
    s.put(1, 1, QStringLiteral("A description long enough to widen the column"));
    const DispatchRef workbook = object(s.app, QStringLiteral("wOrKbOoKs"), {Variant::i4(1)});
    const DispatchRef sheet = object(workbook, worksheets, {Variant::string(QStringLiteral("sheet1"))});
    call(object(sheet, QStringLiteral("columns"), {Variant::i4(1)}), autofit, InvokeKind::Method);
    const QString path = m_dir.filePath(QStringLiteral("case.xls"));
    QFile::remove(path);
    call(sheet, QStringLiteral("saveas"), InvokeKind::Method, {Variant::string(path)});

    QString failure;
    const QJsonObject read = firstSheet(readBack(path, &failure));
    QVERIFY2(!read.isEmpty(), qPrintable(failure));
    QVERIFY(read.value(QStringLiteral("columns")).toObject().value(QStringLiteral("1")).toObject()
                .value(QStringLiteral("width")).toInt() > 2340 * 2);
}

void TestSpreadsheet::argumentsByReference()
{
    platform::setRegionalOverride(RegionalSettings::unitedStates());
    Session s;
    qint32 book = 1, sheetNumber = 1, row = 2, column = 3;
    QString sheetName = QStringLiteral("SHEET1"), value = QStringLiteral("12.5"), text = QStringLiteral("Choir");
    const DispatchRef workbook = object(s.app, QStringLiteral("Workbooks"), {Variant::byRef(&book)});
    const DispatchRef byName = object(workbook, QStringLiteral("Sheets"), {Variant::byRef(&sheetName)});
    const DispatchRef byNumber = object(workbook, QStringLiteral("Worksheets"), {Variant::byRef(&sheetNumber)});
    call(byName, QStringLiteral("Cells"), InvokeKind::PropertyPut,
         {Variant::byRef(&row), Variant::byRef(&column), Variant::byRef(&value)});
    call(byNumber, QStringLiteral("Cells"), InvokeKind::PropertyPut,
         {Variant::byRef(&column), Variant::byRef(&row), Variant::byRef(&text)});
    // A string passed by reference comes back unchanged.
    QCOMPARE(value, QStringLiteral("12.5"));
    QCOMPARE(sheetName, QStringLiteral("SHEET1"));
    QString path = m_dir.filePath(QStringLiteral("byref.xls"));
    QFile::remove(path);
    call(byNumber, QStringLiteral("SaveAs"), InvokeKind::Method, {Variant::byRef(&path)});

    QString failure;
    const QJsonObject sheet = firstSheet(readBack(path, &failure));
    QVERIFY2(!sheet.isEmpty(), qPrintable(failure));
    const QHash<QString, QJsonObject> cells = cellsOf(sheet);
    QCOMPARE(cells.value(QStringLiteral("2,3")).value(QStringLiteral("type")).toString(), QStringLiteral("number"));
    QCOMPARE(cells.value(QStringLiteral("2,3")).value(QStringLiteral("value")).toDouble(), 12.5);
    QCOMPARE(cells.value(QStringLiteral("3,2")).value(QStringLiteral("value")).toString(), QStringLiteral("Choir"));
}

QTEST_GUILESS_MAIN(TestSpreadsheet)
#include "tst_spreadsheet.moc"
