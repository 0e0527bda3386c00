// The Excel workbook writer against a recording spreadsheet application: the
// exact calls, in order, for each outcome; what happens to a file the user
// agreed to replace; and that no object of the application outlives the
// writer.

#include "ExtractFixture.h"
#include "RecordingExcel.h"

#include "platform/Error.h"
#include "platform/MessageHost.h"
#include "platform/Regional.h"
#include "writers/ExcelWorkbook.h"
#include "writers/ExportContext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using platform::MessageButton;

namespace {

// The expected log, written the way the recording application writes it.
QString i2(int v) { return QStringLiteral("2:%1").arg(v); }
// Each argument is logged as a type tag, a colon and the value. The Ref helpers carry tags of
// their own, so an argument passed by reference is told apart from the same value passed by value.
QString i4(int v) { return QStringLiteral("3:%1").arg(v); }
QString i4Ref(int v) { return QStringLiteral("16387:%1").arg(v); }
QString str(const QString &v) { return QStringLiteral("8:") + v; }
QString strRef(const QString &v) { return QStringLiteral("16392:") + v; }
// A true argument is logged as -1 and false as 0, so boolean(true) gives "11:-1".
QString boolean(bool v) { return QStringLiteral("11:%1").arg(v ? -1 : 0); }

// The log line is object, member, kind and the joined arguments, so line("app", "Quit", 1) gives
// "app Quit 1 ()". Only kind 4 gets the " [-3]" suffix, so every expected kind-4 call must be
// built through this helper to match.
QString line(const QString &object, const QString &member, int kind, const QStringList &args = {})
{
    QString text = QStringLiteral("%1 %2 %3 (%4)").arg(object, member).arg(kind).arg(args.join(u", "));
    return kind == 4 ? text + QStringLiteral(" [-3]") : text;
}

// The calls of one export in a workbook numbered `book` whose sheet is `sheet`.
struct Expect {
    // Book 1 and "Sheet1" describe a fresh application with no workbooks open. The "later" row
    // overrides both, giving book 3 after two open workbooks and a translated sheet name.
    int book = 1;
    QString sheet = QStringLiteral("Sheet1");
    // Each builder method appends to this list and returns the Expect, so a whole export reads as
    // one chain ending in .calls.
    QStringList calls;

    // For book 3 and sheet "Tabelle1" this gives "app.Workbooks(3).WorkSheets(Tabelle1)", the
    // object name the recording logs for that sheet.
    QString sheetPath() const { return QStringLiteral("app.Workbooks(%1).WorkSheets(%2)").arg(book).arg(sheet); }

    // The opening sequence adds a workbook, then reads the workbook count and fetches the workbook
    // with that number by reference. It then reads the name of its first sheet. That is why two
    // workbooks open beforehand move every later call to book 3, and why the sheet name comes from
    // the application rather than being fixed.
    Expect &start()
    {
        const QString wb = QStringLiteral("app.Workbooks(%1)").arg(book);
        calls << line("app", "Workbooks", 3) << line("app.Workbooks", "Add", 1, {i2(-4167)})
              << line("app", "Workbooks", 3) << line("app.Workbooks", "Count", 3)
              << line("app", "Workbooks", 2, {i4Ref(book)}) << line(wb, "Sheets", 2, {i4(1)})
              << line(wb + ".Sheets(1)", "Name", 3);
        return *this;
    }
    // The workbook and then the sheet, by name, are fetched again before every sheet operation, so
    // each cell costs three log lines rather than one.
    Expect &lookUpSheet()
    {
        calls << line("app", "Workbooks", 2, {i4Ref(book)})
              << line(QStringLiteral("app.Workbooks(%1)").arg(book), "WorkSheets", 2, {strRef(sheet)});
        return *this;
    }
    // There is one Cells call per value: the row by reference, the column as c + 1 by value, then
    // the text. Odd rows also get their Interior.ColorIndex set to 19, so rows 1 and 3 are shaded
    // and row 2 is not.
    Expect &row(int row, const QStringList &values)
    {
        for (int c = 0; c < values.size(); ++c) {
            lookUpSheet();
            calls << line(sheetPath(), "Cells", 4, {i4Ref(row), i4(c + 1), str(values[c])});
        }
        if (row % 2 == 1) {
            lookUpSheet();
            const QString rows = sheetPath() + QStringLiteral(".Rows(%1)").arg(row);
            calls << line(sheetPath(), "Rows", 2, {i4Ref(row)}) << line(rows, "Interior", 3)
                  << line(rows + ".Interior", "ColorIndex", 4, {i4(19)});
        }
        return *this;
    }
    // The first column is made bold and its orientation set to 0. Then each of columns 1..columns
    // is autofitted, each time after re-counting the workbooks and fetching the workbook by value
    // rather than by reference. The default of 4 matches the four extract columns.
    Expect &format(int columns = 4)
    {
        const QString first = sheetPath() + QStringLiteral(".Columns(1)");
        lookUpSheet();
        calls << line(sheetPath(), "Columns", 2, {i4(1)}) << line(first, "Font", 3)
              << line(first + ".Font", "Bold", 4, {boolean(true)});
        lookUpSheet();
        calls << line(sheetPath(), "Columns", 2, {i4(1)}) << line(first, "Orientation", 4, {i4(0)});
        for (int n = 1; n <= columns; ++n) {
            const QString wb = QStringLiteral("app.Workbooks(%1)").arg(book);
            const QString ws = wb + QStringLiteral(".WorkSheets(%1)").arg(sheet);
            calls << line("app", "Workbooks", 3) << line("app.Workbooks", "Count", 3)
                  << line("app", "Workbooks", 2, {i4(book)}) << line(wb, "WorkSheets", 2, {strRef(sheet)})
                  << line(ws, "Columns", 2, {i4(n)}) << line(ws + QStringLiteral(".Columns(%1)").arg(n), "Autofit", 1);
        }
        return *this;
    }
    Expect &version() { calls << line("app", "Version", 3); return *this; }
    // The output path goes in as the %path placeholder, which calls() replaces with the real path.
    // The second argument, 56, is added only when withFormat is true.
    Expect &save(bool withFormat)
    {
        lookUpSheet();
        QStringList args{strRef(QStringLiteral("%path"))};
        if (withFormat)
            args << i4(56);
        calls << line(sheetPath(), "SaveAs", 1, args);
        return *this;
    }
    Expect &quit() { calls << line("app", "Quit", 1); return *this; }
    // This is the usual ending of a successful run: read the version, save with the format
    // argument, quit.
    Expect &saveAndQuit() { return version().save(true).quit(); }
};

// These are the cells expected for threeLines() under United States settings. The stored amounts
// are scaled by 10000, so 255000 becomes "25.5" and -35000 becomes "-3.5". A null amount or a null
// date becomes an empty cell.
const QStringList kRow1{"10001", "Building Fund", "1/15/2005", "25.5"};
const QStringList kRow2{"10001", "Roof Fund", "1/16/2005", ""};
const QStringList kRow3{"10002", "", "", "-3.5"};

// The lines are added in the reverse of the order kRow1..kRow3 expect them in. The expected rows
// therefore show the table's own order and not the order of adding.
QList<GiftLine> threeLines()
{
    return {{QStringLiteral("10002"), QString(), QDate(), -35000},
            {QStringLiteral("10001"), QStringLiteral("Roof Fund"), QDate(2005, 1, 16), std::nullopt},
            {QStringLiteral("10001"), QStringLiteral("Building Fund"), QDate(2005, 1, 15), 255000}};
}

QByteArray readAll(const QString &fileName)
{
    QFile file(fileName);
    // A file that cannot be opened reads as "<missing>", which the cases compare against for "no
    // file at the path".
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

struct Case {
    QList<GiftLine> lines;
    // The hook counter is incremented before it is compared and so starts at 1. The default of 0
    // therefore never matches, and the flag is never set.
    int cancelAtHook = 0;               // the hook call that sets the cancel flag
    // When false, no Registration is made, and the writer finds no application to start.
    bool registered = true;
    bool commaDecimal = false;
    bool oldFile = false;
    MessageButton answer = MessageButton::Yes;
    std::function<void(recording::Excel &)> tell;   // what the application is to do
    QStringList calls;                  // %path for the output path
    QString error;                      // the message raised; empty for none
    bool canceled = false;
    // The literal "<old>" stands for the old file's bytes; calls() substitutes them before
    // comparing.
    QByteArray file;                    // what stands at the path afterwards; <old> for the old file
};

} // namespace

// QFETCH of a Case needs the struct known to the meta-type system.
Q_DECLARE_METATYPE(Case)

class TestExcelWriter : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // Every row starts from United States settings; calls() may switch to a comma decimal for
        // a single row, and cleanup() removes the override either way.
        platform::setRegionalOverride(platform::RegionalSettings::unitedStates());
    }
    void cleanup() { platform::setRegionalOverride(std::nullopt); }

    void calls_data()
    {
        QTest::addColumn<Case>("c");
        // These are the bytes the recording application writes when SaveAs succeeds.
        const QByteArray saved = recording::kSavedBytes;
        const QByteArray old = "<old>";
        const QByteArray none = "<missing>";

        QTest::addRow("no records") << Case{{}, 0, true, false, false, MessageButton::Yes, {},
                                            Expect().start().format().saveAndQuit().calls, {}, false, saved};
        QTest::addRow("three records: rows 1 and 3 shaded")
            << Case{threeLines(), 0, true, false, false, MessageButton::Yes, {},
                    Expect().start().row(1, kRow1).row(2, kRow2).row(3, kRow3).format().saveAndQuit().calls,
                    {}, false, saved};
        // Hook call 3 comes before the third record, so two rows are written. The column
        // formatting is skipped, but the workbook is still saved and the application quit.
        QTest::addRow("cancel after two records: saved, not formatted")
            << Case{threeLines(), 3, true, false, false, MessageButton::Yes, {},
                    Expect().start().row(1, kRow1).row(2, kRow2).saveAndQuit().calls, {}, true, saved};
        for (const char *version : {"16.0", "14.0", "12.0", "11.0", "9.0"}) {
            // The format argument is expected only from version 12 on. "11.0" gives 11, so its
            // SaveAs carries the path alone.
            const bool withFormat = QString::fromLatin1(version).toDouble() >= 12;
            QTest::addRow("version %s", version)
                << Case{{}, 0, true, false, false, MessageButton::Yes,
                        [version](recording::Excel &x) { x.version = QString::fromLatin1(version); },
                        Expect().start().format().version().save(withFormat).quit().calls, {}, false, saved};
        }
        // The cell texts follow the comma-decimal settings ("25,5", "15.01.2005") while "16.0" is
        // still read as version 16 and saved with the format argument.
        QTest::addRow("comma decimal separator: the version still reads")
            << Case{{threeLines().last()}, 0, true, true, false, MessageButton::Yes, {},
                    Expect().start().row(1, {"10001", "Building Fund", "15.01.2005", "25,5"}).format().saveAndQuit().calls,
                    {}, false, saved};
        Expect later{3, QStringLiteral("Tabelle1"), {}};
        QTest::addRow("two workbooks open before, a translated sheet name")
            << Case{{threeLines().last()}, 0, true, false, false, MessageButton::Yes,
                    [](recording::Excel &x) { x.workbooks = 2; x.sheetName = QStringLiteral("Tabelle1"); },
                    later.start().row(1, kRow1).format().saveAndQuit().calls, {}, false, saved};
        QTest::addRow("old file replaced")
            << Case{threeLines(), 0, true, false, true, MessageButton::Yes, {},
                    Expect().start().row(1, kRow1).row(2, kRow2).row(3, kRow3).format().saveAndQuit().calls,
                    {}, false, saved};
        // Answering No gives an empty log and no application created. The flag, set before the
        // run, is expected to stay set.
        QTest::addRow("answer No: nothing started, old file kept")
            << Case{threeLines(), 0, true, false, true, MessageButton::No, {}, {}, {}, true, old};
        // Without a registration the log stays empty and the raised message is the one given for
        // the missing application.
        QTest::addRow("no server: the missing application's error, old file kept")
            << Case{threeLines(), 0, false, false, true, MessageButton::Yes, {}, {},
                    "Variant does not reference an automation object.", false, old};
        QTest::addRow("no server, no old file")
            << Case{threeLines(), 0, false, false, false, MessageButton::Yes, {}, {},
                    "Variant does not reference an automation object.", false, none};
        // The failed SaveAs is the last logged call, so Quit is never reached.
        QTest::addRow("save fails: no quit, old file kept")
            << Case{{}, 0, true, false, true, MessageButton::Yes,
                    [](recording::Excel &x) { x.failMember = "SaveAs"; x.failDescription = "Cannot access 'x.xls'."; },
                    Expect().start().format().version().save(true).calls, "Cannot access 'x.xls'.", false, old};
        // The save call succeeds but writes nothing, and the writer still raises an error naming
        // the path.
        QTest::addRow("save leaves no new file: an error, old file kept")
            << Case{{}, 0, true, false, true, MessageButton::Yes,
                    [](recording::Excel &x) { x.saveWritesFile = false; },
                    Expect().start().format().saveAndQuit().calls,
                    "The workbook was not saved: there is no new file at %path", false, old};
        QTest::addRow("save leaves no file at all: an error")
            << Case{{}, 0, true, false, false, MessageButton::Yes,
                    [](recording::Excel &x) { x.saveWritesFile = false; },
                    Expect().start().format().saveAndQuit().calls,
                    "The workbook was not saved: there is no new file at %path", false, none};
        // A version that cannot be read as a number stops the run right after the Version read,
        // before any save or quit.
        QTest::addRow("version no number: no save, no quit")
            << Case{{}, 0, true, false, true, MessageButton::Yes,
                    [](recording::Excel &x) { x.version = "sixteen"; },
                    Expect().start().format().version().calls,
                    "The spreadsheet application's version \"sixteen\" is not a number.", false, old};
        // failAt = 5 fails the fifth Cells call. Row 1 uses four, so the first cell of row 2
        // fails. No shading or formatting follows, yet the save and quit still happen and that
        // cell's error is the one raised.
        Expect cellFails = Expect().start().row(1, kRow1);
        cellFails.lookUpSheet();
        cellFails.calls << line(cellFails.sheetPath(), "Cells", 4, {i4Ref(2), i4(1), str("10001")});
        QTest::addRow("a cell fails: saved and quit all the same, that error raised")
            << Case{threeLines(), 0, true, false, true, MessageButton::Yes,
                    [](recording::Excel &x) { x.failMember = "Cells"; x.failAt = 5; x.failDescription = "Cell refused."; },
                    cellFails.saveAndQuit().calls, "Cell refused.", false, saved};
        // After the failed Add, the logged calls are only a Version read and a workbook fetch by
        // number 0, because the workbook count was never read. The error raised is the later
        // "Subscript out of range" and not the Add's own error.
        QTest::addRow("the add fails: the save's error replaces it")
            << Case{{}, 0, true, false, true, MessageButton::Yes,
                    [](recording::Excel &x) { x.failMember = "Add"; },
                    QStringList{line("app", "Workbooks", 3), line("app.Workbooks", "Add", 1, {i2(-4167)}),
                                line("app", "Version", 3), line("app", "Workbooks", 2, {i4Ref(0)})},
                    "Subscript out of range", false, old};
        // The new file stays even though Quit's "Busy." error is raised.
        QTest::addRow("quit fails after the save: the new file stays")
            << Case{{}, 0, true, false, true, MessageButton::Yes,
                    [](recording::Excel &x) { x.failMember = "Quit"; x.failDescription = "Busy."; },
                    Expect().start().format().saveAndQuit().calls, "Busy.", false, saved};
    }

    void calls()
    {
        QFETCH(Case, c);
        if (c.commaDecimal)
            platform::setRegionalOverride(platform::RegionalSettings::commaDecimal());
        ExtractFixture fx;
        fx.add(c.lines);
        const QString path = fx.path(QStringLiteral("gifts.xls"));
        // The old bytes hold a NUL and a 0xff byte, so the length is given explicitly. Each copy
        // is 14 bytes, 12 characters plus those two, and 500 copies make 7000 bytes.
        const QByteArray old = QByteArray("old workbook\0\xff", 14).repeated(500);
        if (c.oldFile) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(old);
        }
        // The pointer is shared so the registration and this test see the same recording, log and
        // object counts.
        auto excel = std::make_shared<recording::Excel>();
        if (c.tell)
            c.tell(*excel);
        std::optional<recording::Registration> registration;
        if (c.registered)
            registration.emplace(excel);
        platform::ScriptedMessageHost boxes;
        boxes.addAnswer(c.answer);

        CancelFlag flag;
        // The flag is set beforehand so every row checks that going ahead clears it. The No case
        // is the only one expecting it to stay set.
        flag.set();   // left from an earlier export
        ExportContext context(flag);
        int hookCalls = 0;
        // This replaces the default hook, so the cases count calls directly instead of relying on
        // throttled event processing.
        context.beforeRecord = [&] {
            if (++hookCalls == c.cancelAtHook)
                flag.set();
        };
        QString raised;
        try {
            WriteExcel(path, ExtractFixture::columns(), fx.table(), context);
        } catch (const platform::Error &e) {
            raised = e.message();
        }

        // Expected messages may name the output path through %path, which is replaced here before
        // comparing.
        QCOMPARE(raised, QString(c.error).replace(QStringLiteral("%path"), path));
        QStringList expected = c.calls;
        expected.replaceInStrings(QStringLiteral("%path"), path);
        QCOMPARE(excel->log, expected);
        // The application is created exactly once when it is registered and the user answered Yes,
        // and never otherwise.
        QCOMPARE(excel->created, c.registered && c.answer == MessageButton::Yes ? 1 : 0);
        // No object of the application may outlive the writer, whether the run finished or raised.
        QCOMPARE(excel->alive(), 0);
        QCOMPARE(flag.isSet(), c.canceled);
        QCOMPARE(boxes.texts(), c.oldFile ? QStringList{QStringLiteral("Overwrite existing file: ") + path}
                                          : QStringList{});
        QCOMPARE(readAll(path), c.file == "<old>" ? old : c.file);
        // Nothing but the file itself is left in the folder.
        const QStringList left = QDir(fx.dir()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)
                                     .filter(QStringLiteral("gifts.xls"));
        // The filter keeps any name containing "gifts.xls", so a temporary left beside the output
        // would make the list differ.
        QCOMPARE(left, readAll(path) == "<missing>" ? QStringList{} : QStringList{QStringLiteral("gifts.xls")});
    }

    // One hook call before each record, the flag tested after it; progress
    // as the other writers give it.
    void hookAndProgress()
    {
        ExtractFixture fx;
        fx.add(threeLines());
        auto excel = std::make_shared<recording::Excel>();
        recording::Registration registration(excel);
        CancelFlag flag;
        ExportContext context(flag);
        QStringList events;
        // Each hook logs the number of Cells calls so far. "hook 4" before the second record shows
        // the first record's four cells were written in between.
        context.beforeRecord = [&] { events << QStringLiteral("hook %1").arg(excel->calls("Cells")); };
        context.progress = [&](int position, int maximum) {
            events << QStringLiteral("progress %1/%2").arg(position).arg(maximum);
        };
        WriteExcel(fx.path(QStringLiteral("p.xls")), ExtractFixture::columns(), fx.table(), context);
        QCOMPARE(events, (QStringList{"progress 0/3", "hook 0", "progress 1/3", "hook 4", "progress 2/3",
                                      "hook 8", "progress 3/3"}));
        // The writer reads the table through to its end.
        QVERIFY(fx.table().eof());
    }

    void versionNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("number");   // -1: not a number
        QTest::addRow("16.0") << "16.0" << 16.0;
        QTest::addRow("12.0") << "12.0" << 12.0;
        QTest::addRow("9.0") << "9.0" << 9.0;
        QTest::addRow("whole") << "15" << 15.0;
        QTest::addRow("comma") << "16,0" << -1.0;
        QTest::addRow("empty") << "" << -1.0;
    }

    // The same under a comma decimal separator: the version never follows
    // the regional settings.
    void versionNumber()
    {
        QFETCH(QString, text);
        QFETCH(double, number);
        platform::setRegionalOverride(platform::RegionalSettings::commaDecimal());
        // Rows with a negative expected number are the ones whose text must raise platform::Error.
        if (number < 0)
            QVERIFY_THROWS_EXCEPTION(platform::Error, writers::excelVersionNumber(text));
        else
            QCOMPARE(writers::excelVersionNumber(text), number);
    }
};

QTEST_GUILESS_MAIN(TestExcelWriter)
#include "tst_excelwriter.moc"
