// The spreadsheet server driven by name, as the Excel writer drives it; every
// saved workbook is read back by xlrd, those of a data table's rows in one run.
// tst_biff8_records checks the records themselves byte for byte.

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
#include <QTest>

#include <csignal>
#include <functional>
#include <sys/resource.h>

using namespace platform::automation;
using platform::RegionalSettings;

namespace {

// Drives the spreadsheet server through late-bound calls by member name and checks each saved
// workbook by reading it back through a Python script. Session keeps the application, a workbook
// number and a sheet name, and it resolves the sheet again on every call. Each data-driven test
// function passes a save lambda to savedBook. On the function's first data row, savedBook saves
// one workbook per case into its own folder, reads all of them in one readBack run, and caches the
// results in m_saved, so later rows only check. saveFailures, fullDisk, callErrors and
// argumentsByReference build their own Session instead. cleanup resets any regional override after
// every row.
constexpr int kColorIndexYellow = 19;
// The fill colour, as red, green and blue, that the reader must report for colour index
// kColorIndexYellow; both cell fills and row fills are compared against it.
const QJsonArray kPaleYellow{255, 255, 204};

// With no arguments the kind is GetOrMethod, so the name may be a property or a method without
// arguments. With arguments it is a property get, as for Workbooks(1) or Columns(n).
Variant get(const DispatchRef &target, const QString &name, const QList<Variant> &args = {})
{
    return call(target, name, args.isEmpty() ? InvokeKind::GetOrMethod : InvokeKind::PropertyGet, args);
}

// Like get, but the result is taken as an object reference, so the object chain can be walked one
// member at a time.
DispatchRef object(const DispatchRef &target, const QString &name, const QList<Variant> &args = {})
{
    return get(target, name, args).toDispatch();
}

// The application with one new workbook, and its sheet reached as the
// writer reaches it: by workbook number and sheet name, both by reference.
struct Session {
    // Created by name; initTestCase calls spreadsheet::registerApplication before any test
    // function builds a Session.
    DispatchRef app = CreateOleObject(QStringLiteral("Excel.Application"));
    // Passed by reference on every lookup. It is set from the workbook count right after Add, so
    // it numbers the workbook this Session added.
    qint32 book = 0;
    // The first sheet's name as the server reports it, used to reach the sheet by name rather than
    // by number.
    QString sheetName;

    // Order matters here. Add must run before Count so that book is the new workbook's number, and
    // book must be set before it is passed by reference to find the workbook whose first sheet
    // gives sheetName. On a fresh application Count is 1, which writerExport checks. The Add
    // argument goes as a two-byte integer (Variant::i2), not i4.
    Session()
    {
        call(object(app, QStringLiteral("Workbooks")), QStringLiteral("Add"), InvokeKind::Method, {Variant::i2(-4167)});
        book = get(object(app, QStringLiteral("Workbooks")), QStringLiteral("Count")).toInt();
        const DispatchRef workbook = object(app, QStringLiteral("Workbooks"), {Variant::byRef(&book)});
        sheetName = get(object(workbook, QStringLiteral("Sheets"), {Variant::i4(1)}), QStringLiteral("Name")).toString();
    }

    // Resolves the workbook by number and the sheet by name, both by reference, on every call.
    // Each put, shade and save therefore goes through the whole lookup chain again.
    DispatchRef sheet()
    {
        const DispatchRef workbook = object(app, QStringLiteral("Workbooks"), {Variant::byRef(&book)});
        return object(workbook, QStringLiteral("WorkSheets"), {Variant::byRef(&sheetName)});
    }

    // Writes through a Cells property put with the row by reference. row is a by-value parameter,
    // so the reference points at this local and the caller's variable is never touched.
    void put(qint32 row, int column, const QString &text)
    {
        call(sheet(), QStringLiteral("Cells"), InvokeKind::PropertyPut,
             {Variant::byRef(&row), Variant::i4(column), Variant::string(text)});
    }

    // Shades a whole row through Rows(row).Interior.ColorIndex. It serves for data rows and, in
    // limits, for a row that has no cells.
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
        // Column 1 is looked up twice, once for the bold font and once for its orientation, so
        // each property put starts from a fresh lookup; orientation 0 reads back as rotation 0.
        const DispatchRef first = object(sheet(), QStringLiteral("Columns"), {Variant::i4(1)});
        call(object(first, QStringLiteral("Font")), QStringLiteral("Bold"), InvokeKind::PropertyPut,
             {Variant::boolean(true)});
        call(object(sheet(), QStringLiteral("Columns"), {Variant::i4(1)}), QStringLiteral("Orientation"),
             InvokeKind::PropertyPut, {Variant::i4(0)});
        // Each column is fitted through a workbook found by Count passed by value rather than by
        // book. This reaches this Session's workbook only while it is still the last one added.
        for (int n = 1; n <= columns; ++n) {
            const Variant count = get(object(app, QStringLiteral("Workbooks")), QStringLiteral("Count"));
            const DispatchRef workbook = object(app, QStringLiteral("Workbooks"), {count});
            const DispatchRef ws = object(workbook, QStringLiteral("WorkSheets"), {Variant::byRef(&sheetName)});
            call(object(ws, QStringLiteral("Columns"), {Variant::i4(n)}), QStringLiteral("Autofit"), InvokeKind::Method);
        }
    }

    void saveAs(QString path)
    {
        // The path goes by reference and the second argument is the fixed value 56. A failed save
        // throws AutomationError, which callers catch to check its message.
        call(sheet(), QStringLiteral("SaveAs"), InvokeKind::Method, {Variant::byRef(&path), Variant::i4(56)});
    }
};

// The workbooks as xlrd reads them, in one run of it: one object per path,
// or an empty object and the reason in `failures` at the same place.
QList<QJsonObject> readBack(const QStringList &paths, QStringList *failures)
{
    // Both lists get one slot per path before anything runs, so every path has an entry even when
    // the run fails. An empty list returns at once without starting Python.
    QList<QJsonObject> books(paths.size());
    *failures = QStringList(paths.size());
    if (paths.isEmpty())
        return books;
    QProcess reader;
    // One run covers all paths. The script named by TALLYPORT_READ_XLS gets every path as an
    // argument and must print a JSON array with one object per path, in the same order.
    reader.start(QStringLiteral(TALLYPORT_PYTHON3), QStringList{QStringLiteral(TALLYPORT_READ_XLS)} + paths);
    QString failure;
    QJsonArray read;
    // A run that is not finished after 120000 ms (two minutes), crashes or exits non-zero fails
    // every path with its standard error text.
    if (!reader.waitForFinished(120000) || reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0) {
        failure = QString::fromUtf8(reader.readAllStandardError());
    } else {
        QJsonParseError error;
        // A parse error leaves array() empty, so it shows up as a size mismatch. For example, 3
        // paths and 2 objects give "2 workbooks read of 3: " followed by the parser's error text.
        read = QJsonDocument::fromJson(reader.readAllStandardOutput(), &error).array();
        if (read.size() != paths.size())
            failure = QStringLiteral("%1 workbooks read of %2: %3").arg(read.size()).arg(paths.size()).arg(error.errorString());
    }
    // A run-wide failure goes to every path. Otherwise a book that carries an "error" key becomes
    // a per-file failure and its object is not kept. read.at(i) is used as a book only when
    // failure is empty, which means the sizes matched.
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QJsonObject book = read.at(i).toObject();
        if (!failure.isEmpty())
            (*failures)[i] = failure;
        else if (book.contains(QStringLiteral("error")))
            (*failures)[i] = book.value(QStringLiteral("error")).toString();
        else
            books[i] = book;
    }
    return books;
}

// One-path form for tests that read back outside savedBook. first() always has an element, because
// the list form returns one slot per path.
QJsonObject readBack(const QString &path, QString *failure)
{
    QStringList failures;
    const QJsonObject book = readBack(QStringList{path}, &failures).first();
    *failure = failures.first();
    return book;
}

// A workbook saved for one row of a data table, and what xlrd read from it.
struct SavedBook {
    QString folder;        // a new folder for this row alone
    QString path;          // where the save went
    QString error;         // why the save failed; empty when it did not
    QJsonObject noted;     // what the save saw on the way
    QJsonObject book;      // as xlrd reads it; empty when it cannot
    QString readFailure;   // why it cannot
};

// Saves the workbook of one row into book.folder and sets book.path; throws
// AutomationError when the save fails. Makes no checks of its own: those
// belong to the row.
using SaveRow = std::function<void(int row, SavedBook &book)>;

// The row of a data table whose tag is running, by its place in `cases`.
template <typename Case>
int currentCase(const QList<Case> &cases)
{
    // Matches the running data tag against the case tags. This works because every _data function
    // adds its rows with addRow("%s", tag) from the same table, so tags must stay unique. It
    // returns -1 when nothing matches, and savedBook turns that into an error.
    const QString tag = QString::fromUtf8(QTest::currentDataTag());
    for (qsizetype i = 0; i < cases.size(); ++i)
        if (tag == QLatin1String(cases[i].tag))
            return int(i);
    return -1;
}

QJsonObject firstSheet(const QJsonObject &book)
{
    // Takes the first sheet in the reader's order. A failed read gives an empty object here, which
    // callers check with QVERIFY2 before they look at cells.
    return book.value(QStringLiteral("sheets")).toArray().first().toObject();
}

// Cells by "row,column".
QHash<QString, QJsonObject> cellsOf(const QJsonObject &sheet)
{
    // Keys use row and column as the reader reports them, e.g. row 2, column 3 gives "2,3". A
    // later cell with the same key replaces an earlier one.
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
    // Hidden entries are listed too, so a leftover temporary file whose name starts with a dot
    // still shows up. The . and .. entries are left out, so an empty folder lists as empty.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Gift lines: zero-padded congregation numbers, descriptions that grow,
// dates in the US short pattern, amounts with one decimal.
QList<QStringList> giftLines(int count)
{
    QList<QStringList> lines;
    // For i = 13 the fields are "00113", "General Fund - Missions and Outreach 13", "2/14/2024"
    // and "14.5". Days stop at 28, so every date exists, and the unpadded month and day match the
    // M/d/yyyy parse in writerExport.
    for (int i = 0; i < count; ++i)
        lines.append({QStringLiteral("%1").arg(100 + i, 5, 10, QLatin1Char('0')),
                      QStringLiteral("General Fund - Missions and Outreach %1").arg(i),
                      QStringLiteral("%1/%2/2024").arg(i % 12 + 1).arg(i % 28 + 1),
                      QStringLiteral("%1.5").arg(i + 1)});
    return lines;
}

} // namespace

// QTest runs the private slots in declaration order, and each foo_data slot fills the table for
// foo. Data-driven functions share their saved workbooks through savedBook, and m_dir holds every
// folder they write.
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
    // The workbook of row `row` of the running test function. When its first
    // row asks, the workbooks of all `rows` rows are saved and then read back
    // by one xlrd run, which spares a start of Python for every row.
    const SavedBook &savedBook(int rows, int row, const SaveRow &save);

    // Root of every savedBook folder and of argumentsByReference's file; it is removed with the
    // test object.
    QTemporaryDir m_dir;
    // Filled on a function's first data row and kept for the rest of the run, so the rows after it
    // only check what was already saved.
    QHash<QByteArray, QList<SavedBook>> m_saved;   // by test function
};

const SavedBook &TestSpreadsheet::savedBook(int rows, int row, const SaveRow &save)
{
    // Rows out of range, including -1 from currentCase, get a static book whose error fails the
    // row with a readable message instead of indexing past the list.
    if (row < 0 || row >= rows) {
        static const SavedBook unknown{{}, {}, QStringLiteral("this row is not among the saved cases"), {}, {}, {}};
        return unknown;
    }
    const QByteArray function = QTest::currentTestFunction();
    auto found = m_saved.find(function);
    // Keyed by the running test function, so each function saves only once however many rows it
    // has. Passing rows = 1 and row = 0, as typedText and orientation do, makes every row share
    // one workbook.
    if (found == m_saved.end()) {
        QList<SavedBook> books(rows);
        QStringList paths;
        QList<int> read;
        for (int i = 0; i < rows; ++i) {
            SavedBook &book = books[i];
            // The folder name is the function name and the row index, e.g. "limits-3", so every
            // case saves into a folder that starts empty.
            book.folder = m_dir.filePath(QStringLiteral("%1-%2").arg(QString::fromLatin1(function)).arg(i));
            QDir().mkpath(book.folder);
            // Only AutomationError becomes a row error. Any other exception leaves savedBook, and
            // nothing is cached for the function.
            try {
                save(i, book);
            } catch (const AutomationError &e) {
                book.error = e.message();
            }
            // Only saved books are read, and read records which row each path belongs to. With
            // rows 0 and 2 saved and row 1 refused, paths has two entries and read is {0, 2}.
            if (book.error.isEmpty()) {
                paths.append(book.path);
                read.append(i);
            }
        }
        QStringList failures;
        const QList<QJsonObject> readBooks = readBack(paths, &failures);
        // Results map back through read, so in that example readBooks[1] lands in books[2].
        // Refused rows keep an empty book and an empty readFailure.
        for (qsizetype k = 0; k < read.size(); ++k) {
            books[read[k]].book = readBooks[k];
            books[read[k]].readFailure = failures[k];
        }
        found = m_saved.insert(function, books);
    }
    return found->at(row);
}

void TestSpreadsheet::initTestCase()
{
    // m_dir must exist before any savedBook call, and registration must come before any Session is
    // created; initTestCase runs before every test function.
    QVERIFY(m_dir.isValid());
    spreadsheet::registerApplication();
}

void TestSpreadsheet::cleanup()
{
    // A row may set a regional override inside a save lambda or directly, and resetting it after
    // each row keeps one row's settings out of the next. A function's saves all run during its
    // first row, so this reset follows all of them.
    platform::setRegionalOverride(std::nullopt);
}

namespace {

// One row of writerExport: its tag and the number of gift lines to write.
struct ExportCase {
    const char *tag;
    int records;
};

const QList<ExportCase> &exportCases()
{
    // Zero records checks an empty sheet that is still formatted and saved; 70 records go past the
    // block size its tag names.
    static const QList<ExportCase> cases{
        {"no records: an empty sheet", 0},
        {"three records", 3},
        {"past one block of rows", 70},
    };
    return cases;
}

} // namespace

void TestSpreadsheet::writerExport_data()
{
    QTest::addColumn<int>("records");
    // The table holds only the record count. currentCase finds the case again from the tag.
    for (const ExportCase &c : exportCases())
        QTest::addRow("%s", c.tag) << c.records;
}

void TestSpreadsheet::writerExport()
{
    QFETCH(int, records);
    // The lambda takes no captures and builds its own lines from the same table, so these lines
    // and the saved ones match.
    const QList<QStringList> lines = giftLines(records);

    // The lambda runs once per case during the first row, each time under US settings, so dates
    // are read as M/d/yyyy and amounts use a point.
    const SavedBook &saved = savedBook(int(exportCases().size()), currentCase(exportCases()), [](int row, SavedBook &book) {
        platform::setRegionalOverride(RegionalSettings::unitedStates());
        const int count = exportCases()[row].records;
        const QList<QStringList> lines = giftLines(count);
        Session s;
        // What the save sees is stored in book.noted and checked outside the lambda. The lambda
        // runs while QTest is on the first row, so checks inside it would count against that row.
        book.noted.insert(QStringLiteral("version"), get(s.app, QStringLiteral("Version")).toString());
        book.noted.insert(QStringLiteral("book"), s.book);
        book.noted.insert(QStringLiteral("sheet"), s.sheetName);
        // Rows are 1-based. (r - 1) % 2 == 0 shades rows 1, 3 and 5 and so on, the odd rows the
        // checks below expect.
        for (qint32 r = 1; r <= count; ++r) {
            for (int c = 0; c < 4; ++c)
                s.put(r, c + 1, lines[r - 1][c]);
            if ((r - 1) % 2 == 0)
                s.shade(r);
        }
        // Formatting comes after every cell is written, so fitting sees the longest text in each
        // column. Quit ends the application once the save is done.
        s.formatColumns(4);
        book.path = QDir(book.folder).filePath(QStringLiteral("export.xls"));
        s.saveAs(book.path);
        call(s.app, QStringLiteral("Quit"), InvokeKind::Method);
    });
    QVERIFY2(saved.error.isEmpty(), qPrintable(saved.error));
    // The version string, workbook number 1 and sheet name are checked for each case's fresh
    // application.
    QCOMPARE(saved.noted.value(QStringLiteral("version")).toString(), QStringLiteral("16.0"));
    QCOMPARE(saved.noted.value(QStringLiteral("book")).toInt(), 1);
    QCOMPARE(saved.noted.value(QStringLiteral("sheet")).toString(), QStringLiteral("Sheet1"));

    const QJsonObject sheet = firstSheet(saved.book);
    QVERIFY2(!sheet.isEmpty(), qPrintable(saved.readFailure));
    QCOMPARE(sheet.value(QStringLiteral("name")).toString(), QStringLiteral("Sheet1"));
    QCOMPARE(sheet.value(QStringLiteral("nrows")).toInt(), records);
    // An empty sheet reads as 0 rows and 0 columns even though column 1 was formatted.
    QCOMPARE(sheet.value(QStringLiteral("ncols")).toInt(), records ? 4 : 0);

    const QHash<QString, QJsonObject> cells = cellsOf(sheet);
    QCOMPARE(cells.size(), records * 4);
    const QJsonObject rowFormats = sheet.value(QStringLiteral("rows")).toObject();
    for (int row = 1; row <= records; ++row) {
        const QStringList &line = lines[row - 1];
        // Ids in column 1 must stay text because of their leading zeros, e.g. "00100", while
        // amounts such as "1.5" must become numbers under US settings.
        const QJsonObject id = cells.value(QStringLiteral("%1,1").arg(row));
        QCOMPARE(id.value(QStringLiteral("type")).toString(), QStringLiteral("text"));
        QCOMPARE(id.value(QStringLiteral("value")).toString(), line[0]);
        const QJsonObject description = cells.value(QStringLiteral("%1,2").arg(row));
        QCOMPARE(description.value(QStringLiteral("type")).toString(), QStringLiteral("text"));
        QCOMPARE(description.value(QStringLiteral("value")).toString(), line[1]);
        const QJsonObject date = cells.value(QStringLiteral("%1,3").arg(row));
        QCOMPARE(date.value(QStringLiteral("type")).toString(), QStringLiteral("date"));
        // Dates must come back as a date cell with the m/d/yyyy format, compared as [year, month,
        // day]; "2/14/2024" gives [2024, 2, 14].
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
        // Only shaded rows have an entry in rows, keyed by the row number as a string.
        QCOMPARE(rowFormats.contains(QString::number(row)), shaded);
        if (shaded) {
            const QJsonObject fill = rowFormat.value(QStringLiteral("fill")).toObject();
            QCOMPARE(fill.value(QStringLiteral("rgb")).toArray(), kPaleYellow);
            // The reader's row fill index is the colour index plus 7, here 19 + 7 = 26.
            QCOMPARE(fill.value(QStringLiteral("index")).toInt(), kColorIndexYellow + 7);
            QCOMPARE(rowFormat.value(QStringLiteral("bold")).toBool(), false);
        }
    }

    // Column 1 bold as a whole; fitted columns, wider for longer text.
    const QJsonObject columns = sheet.value(QStringLiteral("columns")).toObject();
    // Column 1 carries bold but no fill, because the shading went on rows, not columns.
    const QJsonObject first = columns.value(QStringLiteral("1")).toObject();
    QCOMPARE(first.value(QStringLiteral("bold")).toBool(), true);
    QVERIFY(first.value(QStringLiteral("fill")).isNull());
    // With no records, only column 1 may have a column entry. Fitting the empty columns 2 to 4
    // must add none.
    if (records == 0) {
        QCOMPARE(columns.keys(), QStringList{QStringLiteral("1")});
        return;
    }
    // With records, exactly the four written columns have entries.
    QCOMPARE(columns.keys(), QStringList({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                          QStringLiteral("4")}));
    auto width = [&columns](int c) { return columns.value(QString::number(c)).toObject().value(QStringLiteral("width")).toInt(); };
    for (int c = 2; c <= 4; ++c)
        QCOMPARE(columns.value(QString::number(c)).toObject().value(QStringLiteral("bold")).toBool(), false);
    // Widths must follow the longest text in each column: descriptions of up to 39 characters,
    // dates of up to ten, amounts such as "70.5". Column 1's five-digit ids must still come out
    // wider than the amounts.
    QVERIFY2(width(2) > width(3), qPrintable(QStringLiteral("%1 %2").arg(width(2)).arg(width(3))));
    QVERIFY2(width(3) > width(4), qPrintable(QStringLiteral("%1 %2").arg(width(3)).arg(width(4))));
    QVERIFY2(width(1) > width(4), qPrintable(QStringLiteral("%1 %2").arg(width(1)).arg(width(4))));
    // A description of 40 characters needs more than the standard 8.43 digits.
    QVERIFY(width(2) > 2340 * 3);
}

namespace {

// One typed string and what the reader must make of it, typed under US or comma-decimal settings.
struct TypedCase {
    const char *tag;
    bool commaDecimal;
    const char *text;
    const char *type;
    QVariant value;   // a number; for a date cell a date or its day serial
};

const QList<TypedCase> &typedCases()
{
    // An invalid QVariant for text cases, whose expected value is the typed text itself. It is a
    // plain local that is copied into the static table when the table is first built.
    const QVariant same;
    // The text cases look numeric or date-like but must stay text: more than fifteen digits,
    // leading zeros, exponents, signs, separators, trailing zeros or points, padded or impossible
    // dates. The comma setting swaps which decimal mark and which date pattern are recognised.
    static const QList<TypedCase> cases{
        {"whole number", false, "25", "number", 25.0},
        {"negative decimal", false, "-3.5", "number", -3.5},
        {"leading zero before the point", false, "0.25", "number", 0.25},
        {"zero", false, "0", "number", 0.0},
        {"fifteen digits", false, "123456789012345", "number", 123456789012345.0},
        {"fifteen digits with decimals", false, "1234567.12345678", "number", 1234567.12345678},
        {"sixteen-digit id", false, "1234567890123456", "text", same},
        {"leading zeros", false, "00123", "text", same},
        {"exponent", false, "1e5", "text", same},
        {"plus sign", false, "+5", "text", same},
        {"thousands separator", false, "1,000", "text", same},
        {"trailing zero", false, "25.50", "text", same},
        {"trailing point", false, "25.", "text", same},
        {"bare fraction", false, ".5", "text", same},
        {"negative zero", false, "-0", "text", same},
        {"spaces", false, " 25", "text", same},
        {"comma decimal under US settings", false, "25,5", "text", same},
        {"fund code", false, "A-100", "text", same},
        {"US date", false, "3/15/2024", "date", QDate(2024, 3, 15)},
        {"date before the 1900 leap day", false, "2/28/1900", "date", 59.0},
        {"date after the leap day", false, "3/1/1900", "date", QDate(1900, 3, 1)},
        {"date with a padded month", false, "03/15/2024", "text", same},
        {"no such day", false, "2/30/2024", "text", same},
        {"before 1900", false, "12/31/1899", "text", same},
        {"other pattern", false, "15.03.2024", "text", same},
        {"comma decimal", true, "25,5", "number", 25.5},
        {"point under comma settings", true, "25.5", "text", same},
        {"date under comma settings", true, "15.03.2024", "date", QDate(2024, 3, 15)},
        {"US date under comma settings", true, "3/15/2024", "text", same},
    };
    return cases;
}

} // namespace

void TestSpreadsheet::typedText_data()
{
    QTest::addColumn<bool>("commaDecimal");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QVariant>("value");
    for (const TypedCase &c : typedCases())
        QTest::addRow("%s", c.tag) << c.commaDecimal << QString::fromUtf8(c.text) << QString::fromUtf8(c.type) << c.value;
}

void TestSpreadsheet::typedText()
{
    QFETCH(bool, commaDecimal);
    QFETCH(QString, text);
    QFETCH(QString, type);
    QFETCH(QVariant, value);

    // Every case in one workbook, case n in row n + 1, each typed under its
    // own settings.
    const SavedBook &saved = savedBook(1, 0, [](int, SavedBook &book) {
        Session s;
        for (qsizetype i = 0; i < typedCases().size(); ++i) {
            const TypedCase &c = typedCases()[i];
            // The override is set before each case's put, so each text is typed under its own
            // case's settings; "25,5" becomes 25.5 only in the comma rows.
            platform::setRegionalOverride(c.commaDecimal ? RegionalSettings::commaDecimal()
                                                         : RegionalSettings::unitedStates());
            s.put(qint32(i) + 1, 1, QString::fromUtf8(c.text));
        }
        book.path = QDir(book.folder).filePath(QStringLiteral("typed.xls"));
        s.saveAs(book.path);
    });
    QVERIFY2(saved.error.isEmpty(), qPrintable(saved.error));
    const QJsonObject sheet = firstSheet(saved.book);
    QVERIFY2(!sheet.isEmpty(), qPrintable(saved.readFailure));
    // Case n is in row n + 1. "zero" is case 3, so it is read from key "4,1".
    const QJsonObject cell = cellsOf(sheet).value(QStringLiteral("%1,1").arg(currentCase(typedCases()) + 1));
    QCOMPARE(cell.value(QStringLiteral("type")).toString(), type);
    if (type == QLatin1String("text")) {
        QCOMPARE(cell.value(QStringLiteral("value")).toString(), text);
    } else if (type == QLatin1String("number")) {
        QCOMPARE(cell.value(QStringLiteral("value")).toDouble(), value.toDouble());
    } else {
        // A Double expected value is a day serial and is compared with the reader's serial, so
        // "2/28/1900" must give 59.0. Any other date is compared as [year, month, day].
        if (value.typeId() == QMetaType::Double) {
            QCOMPARE(cell.value(QStringLiteral("serial")).toDouble(), value.toDouble());
        } else {
            const QDate date = value.toDate();
            QCOMPARE(cell.value(QStringLiteral("value")).toArray(), QJsonArray({date.year(), date.month(), date.day()}));
        }
        // The date format follows the settings the text was typed under.
        QCOMPARE(cell.value(QStringLiteral("format")).toString(),
                 commaDecimal ? QStringLiteral("dd.mm.yyyy") : QStringLiteral("m/d/yyyy"));
    }
}

namespace {

// Texts written one per row in column 2; the first is also written to row 1, column 3.
struct WideCase {
    const char *tag;
    QStringList texts;
};

const QList<WideCase> &wideCases()
{
    // Built once through a lambda because the "many strings" case needs a loop. Of its 3000 texts,
    // each i not divisible by 3 adds Greek letters: i = 0 gives "Project 0", and i = 1 gives a
    // string that is not Latin-1.
    static const QList<WideCase> cases = [] {
        QStringList many;
        for (int i = 0; i < 3000; ++i)
            many.append(i % 3 ? QStringLiteral("Project %1 Ελπίδα").arg(i) : QStringLiteral("Project %1").arg(i));
        return QList<WideCase>{
            {"Greek", {QStringLiteral("Καλή χρονιά")}},
            {"one string wide, one in single bytes", {QStringLiteral("Café – not Latin-1"), QStringLiteral("Café")}},
            {"outside the basic plane", {QStringLiteral("Gift \U0001F381 for the choir")}},
            // Long strings of both widths cross the 8,224-byte record limit, so
            // the table goes on in CONTINUE records that restate the width.
            {"long strings of both widths",
             {QString(9000, QChar(u'a')), QString(5000, QChar(0x0416)) + QStringLiteral("end"),
              QString(7000, QChar(u'b')) + QChar(0x4E2D)}},
            {"many strings", many},
        };
    }();
    return cases;
}

} // namespace

void TestSpreadsheet::wideStrings_data()
{
    QTest::addColumn<QStringList>("texts");
    for (const WideCase &c : wideCases())
        QTest::addRow("%s", c.tag) << c.texts;
}

void TestSpreadsheet::wideStrings()
{
    QFETCH(QStringList, texts);
    // A workbook for each case: each lays out its string table differently.
    const SavedBook &saved = savedBook(int(wideCases().size()), currentCase(wideCases()), [](int row, SavedBook &book) {
        const QStringList &texts = wideCases()[row].texts;
        Session s;
        for (int i = 0; i < texts.size(); ++i)
            s.put(i + 1, 2, texts[i]);
        // A repeated string is stored once and read back in both cells.
        s.put(1, 3, texts[0]);
        book.path = QDir(book.folder).filePath(QStringLiteral("wide.xls"));
        s.saveAs(book.path);
    });
    QVERIFY2(saved.error.isEmpty(), qPrintable(saved.error));
    const QJsonObject sheet = firstSheet(saved.book);
    QVERIFY2(!sheet.isEmpty(), qPrintable(saved.readFailure));
    // The reader must report an empty list of string index faults for the workbook.
    QCOMPARE(saved.book.value(QStringLiteral("string_index_faults")).toArray(), QJsonArray());
    const QHash<QString, QJsonObject> cells = cellsOf(sheet);
    // One cell per text plus the repeat at "1,3", so 3000 texts give 3001 cells.
    QCOMPARE(cells.size(), texts.size() + 1);
    for (int i = 0; i < texts.size(); ++i)
        QCOMPARE(cells.value(QStringLiteral("%1,2").arg(i + 1)).value(QStringLiteral("value")).toString(), texts[i]);
    QCOMPARE(cells.value(QStringLiteral("1,3")).value(QStringLiteral("value")).toString(), texts[0]);
}

namespace {

// orientation is the value put through Columns(n).Orientation, and rotation is what the reader
// must report; -45 reads back as 135 and vertical as 255.
struct OrientationCase {
    const char *tag;
    int orientation;
    int rotation;
};

const QList<OrientationCase> &orientationCases()
{
    static const QList<OrientationCase> cases{
        {"horizontal", -4128, 0},
        {"45 degrees up", 45, 45},
        {"45 degrees down", -45, 135},
        {"upward", -4171, 90},
        {"downward", -4170, 180},
        {"vertical", -4166, 255},
    };
    return cases;
}

} // namespace

void TestSpreadsheet::orientation_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("rotation");
    for (const OrientationCase &c : orientationCases())
        QTest::addRow("%s", c.tag) << c.orientation << c.rotation;
}

void TestSpreadsheet::orientation()
{
    QFETCH(int, rotation);
    // Every case in one workbook, case n in column n + 1.
    const SavedBook &saved = savedBook(1, 0, [](int, SavedBook &book) {
        Session s;
        for (qsizetype i = 0; i < orientationCases().size(); ++i) {
            const int column = int(i) + 1;
            s.put(1, column, QStringLiteral("Heading"));
            call(object(s.sheet(), QStringLiteral("Columns"), {Variant::i4(column)}), QStringLiteral("Orientation"),
                 InvokeKind::PropertyPut, {Variant::i4(orientationCases()[i].orientation)});
        }
        book.path = QDir(book.folder).filePath(QStringLiteral("orientation.xls"));
        s.saveAs(book.path);
    });
    QVERIFY2(saved.error.isEmpty(), qPrintable(saved.error));
    const QJsonObject sheet = firstSheet(saved.book);
    QVERIFY2(!sheet.isEmpty(), qPrintable(saved.readFailure));
    // Both the heading cell's rotation and the column's rotation must match the expected value.
    const int column = currentCase(orientationCases()) + 1;
    QCOMPARE(cellsOf(sheet).value(QStringLiteral("1,%1").arg(column)).value(QStringLiteral("rotation")).toInt(), rotation);
    QCOMPARE(sheet.value(QStringLiteral("columns")).toObject().value(QString::number(column)).toObject()
                 .value(QStringLiteral("rotation")).toInt(), rotation);
}

namespace {

// One write at row and column of length characters of 'x', or with shadeOnly a shaded row and no
// cell. refusal lists the parts a refused save's error must contain, with the numbers in
// thousands-separated form.
struct LimitCase {
    const char *tag;
    int row;
    int column;
    int length;
    bool shadeOnly;
    QStringList refusal;   // empty: saved
};

const QList<LimitCase> &limitCases()
{
    // Accepted rows sit exactly on the limits (row 65536, column 256, 32767 characters), and each
    // refused row is one past a limit.
    static const QList<LimitCase> cases{
        {"last row", 65536, 1, 1, false, {}},
        {"last column", 1, 256, 1, false, {}},
        {"longest text", 1, 1, 32767, false, {}},
        {"one row too many", 65537, 1, 1, false, {"65,537 rows", "65,536 rows"}},
        {"a shaded row too many", 65537, 1, 0, true, {"65,537 rows", "65,536 rows"}},
        {"one column too many", 1, 257, 1, false, {"257 columns", "256 columns"}},
        {"text too long", 2, 3, 32768, false, {"row 2, column 3", "32,768 characters", "32,767 characters"}},
    };
    return cases;
}

} // namespace

void TestSpreadsheet::limits_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("length");
    QTest::addColumn<QStringList>("refusal");
    for (const LimitCase &c : limitCases())
        QTest::addRow("%s", c.tag) << c.row << c.column << c.length << c.refusal;
}

void TestSpreadsheet::limits()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, length);
    QFETCH(QStringList, refusal);
    const QString text = QString(length, QChar(u'x'));
    // One workbook per case. text is rebuilt here from length because the lambda takes no
    // captures.
    const SavedBook &saved = savedBook(int(limitCases().size()), currentCase(limitCases()), [](int index, SavedBook &book) {
        const LimitCase &c = limitCases()[index];
        Session s;
        if (c.shadeOnly)
            s.shade(c.row);
        else
            s.put(c.row, c.column, QString(c.length, QChar(u'x')));
        book.path = QDir(book.folder).filePath(QStringLiteral("limits.xls"));
        s.saveAs(book.path);
    });
    // Every listed part must appear; for "text too long" the error must name row 2, column 3 and
    // both 32,768 and 32,767 characters.
    if (!refusal.isEmpty()) {
        for (const QString &part : refusal)
            QVERIFY2(saved.error.contains(part), qPrintable(saved.error));
        QVERIFY(!QFile::exists(saved.path));
        return;
    }
    QVERIFY2(saved.error.isEmpty(), qPrintable(saved.error));
    const QJsonObject sheet = firstSheet(saved.book);
    QVERIFY2(!sheet.isEmpty(), qPrintable(saved.readFailure));
    // A single cell at (row, column) makes nrows and ncols equal to those 1-based numbers, so the
    // last-column case must give ncols 256.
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
    // 252 letters plus ".xls" make 256 characters, one more than the 255 of the longest name in
    // fileNames.
    QTest::newRow("name one past the longest") << QString(252, QLatin1Char('n')) + QStringLiteral(".xls")
                                               << "File name too long";
}

void TestSpreadsheet::saveFailures()
{
    QFETCH(QString, path);
    QFETCH(QString, cause);
    // Folder permissions mean nothing to root: that row runs as another user.
    if (path.startsWith(QLatin1String("readonly/")) && unprivileged::runAgainIfRoot())
        return;
    // A fresh folder for each row, holding an empty "folder" and "readonly", so the listings
    // afterwards show whether the save left anything behind.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("readonly")));
    const QString readOnly = dir.filePath(QStringLiteral("readonly"));
    // Owner read and execute only, so the row that targets readonly/out.xls cannot create its
    // file.
    QVERIFY(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner));
    // Empty and absolute paths are used as they are, e.g. "/dev/full". Relative ones go under the
    // folder, so "missing/out.xls" points into a subfolder that does not exist.
    const QString target = path.isEmpty() || QDir::isAbsolutePath(path) ? path : dir.filePath(path);

    Session s;
    s.put(1, 1, QStringLiteral("Gift"));
    QString error;
    try {
        s.saveAs(target);
    } catch (const AutomationError &e) {
        error = e.message();
    }
    // A save that does not throw leaves error empty, which fails the "could not be saved" check
    // even for the row whose cause is empty.
    QVERIFY2(error.contains(cause), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("could not be saved")), qPrintable(error));
    // The message must name the path, except for an empty path and for devices.
    if (!target.isEmpty() && !target.startsWith(QLatin1String("/dev/")))
        QVERIFY2(error.contains(target), qPrintable(error));
    // /dev/full exists before and after the save, so only other targets must be absent or be the
    // directory row's own folder.
    if (target != QLatin1String("/dev/full"))
        QVERIFY(!QFileInfo::exists(target) || QFileInfo(target).isDir());
    // Nothing new in the folder: no workbook, no temporary file.
    QCOMPARE(entriesIn(dir.path()), QStringList({QStringLiteral("folder"), QStringLiteral("readonly")}));
    QCOMPARE(entriesIn(dir.filePath(QStringLiteral("folder"))), QStringList());
    // Write permission is given back before the last listing and before dir is removed.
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
    // As in saveFailures, the read-only folder row returns at once when runAgainIfRoot returns
    // true.
    if (readOnlyFolder && unprivileged::runAgainIfRoot())
        return;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Session s;
    // 2000 rows of text make the workbook far larger than the 16384-byte limit below, so the save
    // must fail part way through.
    for (qint32 row = 1; row <= 2000; ++row)
        s.put(row, 2, QStringLiteral("Description of gift line %1").arg(row));
    const QString path = dir.filePath(QStringLiteral("full.xls"));
    // 16 bytes including the zero byte, repeated 100 times: 1600 bytes that a failed save must
    // leave exactly as they were.
    const QByteArray old = QByteArray("an old workbook\0", 16).repeated(100);
    if (oldFile) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    // Owner read and execute only: the old file stays writable, but no new file can be created
    // beside it.
    if (readOnlyFolder)
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    // The guard gives write permission back whenever the function returns, so the temporary folder
    // and full.xls can be removed.
    const auto writable = qScopeGuard(
        [&] { QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });

    // A file size limit makes the writes fail part way, as a full disk does.
    QString error;
    try {
        // The limit lives only inside the try block, so it is gone once the save throws, and the
        // second save below runs without it.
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
        // The old workbook must be intact byte for byte after the failed save.
        QCOMPARE(file.readAll(), old);
    }
    // No partial or temporary file may remain: the folder holds only the old file, or nothing.
    QCOMPARE(entriesIn(dir.path()), oldFile ? QStringList{QStringLiteral("full.xls")} : QStringList());

    // The same sheet saves once there is room.
    s.saveAs(path);
    // In the read-only folder row, this second save must succeed while the folder is still
    // read-only, because the guard has not run yet.
    QString failure;
    const QJsonObject sheet = firstSheet(readBack(path, &failure));
    QVERIFY2(!sheet.isEmpty(), qPrintable(failure));
    // All 2000 rows come back, and the folder still holds just the one file.
    QCOMPARE(sheet.value(QStringLiteral("nrows")).toInt(), 2000);
    QCOMPARE(entriesIn(dir.path()), QStringList{QStringLiteral("full.xls")});
}

namespace {

struct NameCase {
    const char *tag;
    QString name;
};

const QList<NameCase> &nameCases()
{
    // 251 letters plus ".xls" make 255 characters, while saveFailures expects 256 to be refused.
    // The other names cover quoting characters, letters outside Latin-1, and a name that starts
    // with a dash.
    static const QList<NameCase> cases{
        {"the longest name a folder holds", QString(251, QLatin1Char('n')) + QStringLiteral(".xls")},
        {"quotes, commas and signs", QStringLiteral("Gifts 'Dec' \"2026\", #1 & 50% ;.xls")},
        {"outside the 8-bit range", QStringLiteral("Gaben \u00d6sterreich \u20ac \u0141\u00f3d\u017a \u65e5.xls")},
        {"leading dash and dot", QStringLiteral("-.gifts.xls")},
    };
    return cases;
}

} // namespace

void TestSpreadsheet::fileNames_data()
{
    QTest::addColumn<QString>("name");
    for (const NameCase &c : nameCases())
        QTest::addRow("%s", c.tag) << c.name;
}

void TestSpreadsheet::fileNames()
{
    QFETCH(QString, name);
    // Each in a new folder of its own.
    const SavedBook &saved = savedBook(int(nameCases().size()), currentCase(nameCases()), [](int row, SavedBook &book) {
        Session s;
        s.put(1, 1, QStringLiteral("Gift"));
        book.path = QDir(book.folder).filePath(nameCases()[row].name);
        s.saveAs(book.path);
    });
    QVERIFY2(saved.error.isEmpty(), qPrintable(saved.error));
    // The folder must hold exactly the given name: no temporary file beside it and no change to
    // the name.
    QCOMPARE(entriesIn(saved.folder), QStringList({name}));
    const QJsonObject sheet = firstSheet(saved.book);
    QVERIFY2(!sheet.isEmpty(), qPrintable(saved.readFailure));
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

    // kind travels through the table as an int and is cast back to InvokeKind in callErrors.
    const int method = int(InvokeKind::Method), getter = int(InvokeKind::PropertyGet),
              read = int(InvokeKind::GetOrMethod), put = int(InvokeKind::PropertyPut);
    // Each message is a substring the error must contain; "takes 3 to 3 arguments, not 2", for
    // example, is the count check for a put without its value.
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
    // "application", or any target not in the list, makes the call on the application itself.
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
    // QVariant types map to automation types: bool to boolean, int to i4, anything else to string,
    // so {0, 1, "x"} becomes i4, i4, string.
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
    // A call that does not throw leaves error empty, which fails this check because every message
    // in the table is non-empty.
    QVERIFY2(error.contains(message), qPrintable(error));
}

namespace {

struct SpellingCase {
    const char *tag;
    const char *autofit;
    const char *worksheets;
};

const QList<SpellingCase> &spellingCases()
{
    // Each case spells the AutoFit method and the Worksheets collection differently.
    static const QList<SpellingCase> cases{
        {"as the writer spells them", "Autofit", "WorkSheets"},
        {"as the object model spells them", "AutoFit", "Worksheets"},
        {"shouted", "AUTOFIT", "WORKSHEETS"},
    };
    return cases;
}

} // namespace

void TestSpreadsheet::memberNamesIgnoreCase_data()
{
    QTest::addColumn<QString>("autofit");
    QTest::addColumn<QString>("worksheets");
    for (const SpellingCase &c : spellingCases())
        QTest::addRow("%s", c.tag) << QString::fromLatin1(c.autofit) << QString::fromLatin1(c.worksheets);
}

void TestSpreadsheet::memberNamesIgnoreCase()
{
    // One workbook per spelling. The other member names are spelled in other cases as well
    // ("wOrKbOoKs", "columns", "saveas"), and the sheet is found as "sheet1".
    const SavedBook &saved = savedBook(int(spellingCases().size()), currentCase(spellingCases()), [](int row, SavedBook &book) {
        const SpellingCase &c = spellingCases()[row];
        Session s;
        s.put(1, 1, QStringLiteral("A description long enough to widen the column"));
        const DispatchRef workbook = object(s.app, QStringLiteral("wOrKbOoKs"), {Variant::i4(1)});
        const DispatchRef sheet = object(workbook, QString::fromLatin1(c.worksheets),
                                         {Variant::string(QStringLiteral("sheet1"))});
        call(object(sheet, QStringLiteral("columns"), {Variant::i4(1)}), QString::fromLatin1(c.autofit),
             InvokeKind::Method);
        book.path = QDir(book.folder).filePath(QStringLiteral("case.xls"));
        call(sheet, QStringLiteral("saveas"), InvokeKind::Method, {Variant::string(book.path)});
    });
    QVERIFY2(saved.error.isEmpty(), qPrintable(saved.error));
    const QJsonObject read = firstSheet(saved.book);
    QVERIFY2(!read.isEmpty(), qPrintable(saved.readFailure));
    // A fitted column 1 must be wider than 2340 * 2 = 4680, which shows the fit was reached
    // whichever spelling was used.
    QVERIFY(read.value(QStringLiteral("columns")).toObject().value(QStringLiteral("1")).toObject()
                .value(QStringLiteral("width")).toInt() > 2340 * 2);
}

void TestSpreadsheet::argumentsByReference()
{
    // US settings, so "12.5" is typed as the number 12.5; cleanup resets them.
    platform::setRegionalOverride(RegionalSettings::unitedStates());
    Session s;
    // Every argument below goes by reference. The sheet is reached once by its name in capitals
    // and once by number 1, and both must lead to the same first sheet.
    qint32 book = 1, sheetNumber = 1, row = 2, column = 3;
    QString sheetName = QStringLiteral("SHEET1"), value = QStringLiteral("12.5"), text = QStringLiteral("Choir");
    const DispatchRef workbook = object(s.app, QStringLiteral("Workbooks"), {Variant::byRef(&book)});
    const DispatchRef byName = object(workbook, QStringLiteral("Sheets"), {Variant::byRef(&sheetName)});
    const DispatchRef byNumber = object(workbook, QStringLiteral("Worksheets"), {Variant::byRef(&sheetNumber)});
    call(byName, QStringLiteral("Cells"), InvokeKind::PropertyPut,
         {Variant::byRef(&row), Variant::byRef(&column), Variant::byRef(&value)});
    // Row and column are swapped here, so "Choir" must land at row 3, column 2 while "12.5" sits
    // at row 2, column 3.
    call(byNumber, QStringLiteral("Cells"), InvokeKind::PropertyPut,
         {Variant::byRef(&column), Variant::byRef(&row), Variant::byRef(&text)});
    // A string passed by reference comes back unchanged.
    QCOMPARE(value, QStringLiteral("12.5"));
    // The sheet name passed by reference must keep the capitals it was given.
    QCOMPARE(sheetName, QStringLiteral("SHEET1"));
    QString path = m_dir.filePath(QStringLiteral("byref.xls"));
    // Removed first, so the file read back can only come from this save.
    QFile::remove(path);
    call(byNumber, QStringLiteral("SaveAs"), InvokeKind::Method, {Variant::byRef(&path)});

    QString failure;
    const QJsonObject sheet = firstSheet(readBack(path, &failure));
    QVERIFY2(!sheet.isEmpty(), qPrintable(failure));
    const QHash<QString, QJsonObject> cells = cellsOf(sheet);
    // Both writes must land in the same sheet, whichever way it was reached.
    QCOMPARE(cells.value(QStringLiteral("2,3")).value(QStringLiteral("type")).toString(), QStringLiteral("number"));
    QCOMPARE(cells.value(QStringLiteral("2,3")).value(QStringLiteral("value")).toDouble(), 12.5);
    QCOMPARE(cells.value(QStringLiteral("3,2")).value(QStringLiteral("value")).toString(), QStringLiteral("Choir"));
}

// Runs the tests with a core application and no GUI. The moc include is needed because the
// Q_OBJECT class is defined in this file.
QTEST_GUILESS_MAIN(TestSpreadsheet)
#include "tst_spreadsheet.moc"
