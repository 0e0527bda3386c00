// The comma-delimited, fixed-length and HTML writers on a real extract table:
// exact bytes, regional settings, cancel, the overwrite question's outcome
// and failures of the file or the device.

#include "ExtractFixture.h"
#include "FailDevice.h"
#include "FileSizeLimit.h"
#include "Unprivileged.h"

#include "data/Engine.h"
#include "platform/Error.h"
#include "platform/CodePage.h"
#include "platform/MessageHost.h"
#include "platform/Regional.h"
#include "writers/CommaDelimited.h"
#include "writers/ExportContext.h"
#include "writers/ExportStream.h"
#include "writers/FixedLength.h"
#include "writers/Html.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <optional>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// CsvUnquoted is the comma-delimited writer with quoting turned off, not a writer of its own.
enum class Kind { Csv, CsvUnquoted, Fixed, Html };

// This calls the writer that takes a file name and so goes through the overwrite question.
void write(Kind kind, const QString &fileName, const TExtractList &columns, data::Table &table,
           ExportContext &context)
{
    switch (kind) {
    case Kind::Csv: WriteCommaDelimited(fileName, columns, table, true, context); break;
    case Kind::CsvUnquoted: WriteCommaDelimited(fileName, columns, table, false, context); break;
    case Kind::Fixed: WriteFixedLength(fileName, columns, table, context); break;
    case Kind::Html: WriteHtml(fileName, columns, table, context); break;
    }
}

// This is the stream-level counterpart of write(), used where the output goes to a device rather
// than a named file. For HTML it writes the whole document.
void writeRows(Kind kind, writers::ExportStream &out, const TExtractList &columns,
               data::Table &table, ExportContext &context)
{
    switch (kind) {
    case Kind::Csv: writers::writeCommaDelimitedRows(out, columns, table, true, context); break;
    case Kind::CsvUnquoted: writers::writeCommaDelimitedRows(out, columns, table, false, context); break;
    case Kind::Fixed: writers::writeFixedLengthRows(out, columns, table, context); break;
    case Kind::Html: writers::writeHtmlDocument(out, columns, table, context); break;
    }
}

// Pads on the right and never cuts, so left("10001", 30) is 5 characters and 25 spaces, and a text
// longer than its width stays whole.
QByteArray left(const QByteArray &text, int width)
{
    return text + QByteArray(qMax(0, width - int(text.size())), ' ');
}

// Pads on the left, so right("25.50", 21) is 16 spaces and then the amount.
QByteArray right(const QByteArray &text, int width)
{
    return QByteArray(qMax(0, width - int(text.size())), ' ') + text;
}

// Every line, the last included, ends with CR LF.
QByteArray lines(const QList<QByteArray> &list)
{
    QByteArray out;
    for (const QByteArray &l : list)
        out += l + "\r\n";
    return out;
}

// The head is 17 lines ending in a header row of four empty caption cells. With the 3-line tail,
// an empty extract gives 20 lines.
const QByteArray kHtmlHead = lines({
    "<HTML>", "<HEAD>", "   <TITLE> </TITLE>", "   <B> <BR>", "    <BR>", "    </B>", "</HEAD>", "",
    "<BODY TEXT=\"#000000\" BGCOLOR=\"#ffffff\">", "", "<TABLE CELLSPACING=0 BORDER=1 CELLPADDING=7>",
    "   <TR>", "      <TD><B><P></B></TD>", "      <TD><B><P></B></TD>", "      <TD><B><P></B></TD>",
    "      <TD><B><P></B></TD>", "   </TR>"});
const QByteArray kHtmlTail = lines({"</TABLE>", "</BODY>", "</HTML>"});

// An empty value becomes &nbsp; in its cell rather than an empty cell.
QByteArray htmlRow(const QList<QByteArray> &cells)
{
    QList<QByteArray> out{"   <TR>"};
    for (const QByteArray &c : cells)
        out.append(c.isEmpty() ? QByteArray("      <TD><P>&nbsp;</TD>") : "      <TD><P>" + c + "</TD>");
    out.append("   </TR>");
    return lines(out);
}

// The golden extract: quotes, commas, ampersands, angle brackets, letters
// inside and outside the code page, null and empty values, full-width values.
// In Sort_Index order already; added out of order to show the index at work.
QList<GiftLine> goldenLines()
{
    // The amounts are scaled by 10000: 12345678910 is 1234567.891 and 10000000 is 1000. The
    // 30-character id and the 25-character purpose exactly fill their fixed-length fields. The Ł,
    // ź, snowman and emoji have no place in code page 1252 and come out as '?', one for each, the
    // emoji included.
    return {
        {QStringLiteral("10004"), QStringLiteral("\u0141\u00f3d\u017a \u2603 \U0001F600"), QDate(2005, 3, 1), 12345678910},
        {QStringLiteral("10001"), QStringLiteral("Roof \"A\" Fund, East"), QDate(2005, 1, 16), 250000},
        {QStringLiteral("10002"), QStringLiteral("Caf\u00e9 & <Grounds>"), QDate(), std::nullopt},
        {QStringLiteral("10001"), QStringLiteral("Building Fund"), QDate(2005, 1, 15), 255000},
        {QStringLiteral("10003"), QString(), QDate(2005, 2, 1), -35000},
        {QStringLiteral("123456789012345678901234567890"), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXY"),
         QDate(2005, 12, 31), 10000000},
    };
}

// One expected piece per record, and what comes before and after the records.
struct Golden {
    QByteArray head;
    QList<QByteArray> records;
    QByteArray tail;
    // records.join() with no separator just concatenates the pieces, each of which already ends
    // its own lines.
    QByteArray whole() const { return head + records.join() + tail; }
    // There is no tail, so a cancelled HTML file is expected to stop after the nth row without its
    // closing lines.
    QByteArray firstRecords(int n) const { return head + records.mid(0, n).join(); }
};

Golden goldenUs(Kind kind)
{
    switch (kind) {
    case Kind::Csv:
        // Quoting doubles every embedded quote, so Roof "A" is written as Roof ""A"".
        // Comma-delimited amounts drop trailing zeros: 250000 is "25", not "25.00".
        return {{}, {
            "\"10001\",\"Building Fund\",\"1/15/2005\",\"25.5\"\r\n",
            "\"10001\",\"Roof \"\"A\"\" Fund, East\",\"1/16/2005\",\"25\"\r\n",
            "\"10002\",\"Caf\xe9 & <Grounds>\",\"\",\"\"\r\n",
            "\"10003\",\"\",\"2/1/2005\",\"-3.5\"\r\n",
            "\"10004\",\"?\xf3" "d? ? ?\",\"3/1/2005\",\"1234567.891\"\r\n",
            "\"123456789012345678901234567890\",\"ABCDEFGHIJKLMNOPQRSTUVWXY\",\"12/31/2005\",\"1000\"\r\n",
        }, {}};
    case Kind::CsvUnquoted:
        return {{}, {
            "10001,Building Fund,1/15/2005,25.5\r\n",
            "10001,Roof \"A\" Fund, East,1/16/2005,25\r\n",
            "10002,Caf\xe9 & <Grounds>,,\r\n",
            "10003,,2/1/2005,-3.5\r\n",
            "10004,?\xf3" "d? ? ?,3/1/2005,1234567.891\r\n",
            "123456789012345678901234567890,ABCDEFGHIJKLMNOPQRSTUVWXY,12/31/2005,1000\r\n",
        }, {}};
    case Kind::Fixed:
        // The widths are 30 + 25 + 11 + 21 = 87 characters before CR LF. Fixed-length amounts keep
        // two decimals, so 1234567.891 becomes "1234567.89". The last record's id and purpose
        // leave no space between them.
        return {{}, {
            left("10001", 30) + left("Building Fund", 25) + left("1/15/2005", 11) + right("25.50", 21) + "\r\n",
            left("10001", 30) + left("Roof \"A\" Fund, East", 25) + left("1/16/2005", 11) + right("25.00", 21) + "\r\n",
            left("10002", 30) + left("Caf\xe9 & <Grounds>", 25) + left("", 11) + right("", 21) + "\r\n",
            left("10003", 30) + left("", 25) + left("2/1/2005", 11) + right("-3.50", 21) + "\r\n",
            left("10004", 30) + left("?\xf3" "d? ? ?", 25) + left("3/1/2005", 11) + right("1234567.89", 21) + "\r\n",
            "123456789012345678901234567890ABCDEFGHIJKLMNOPQRSTUVWXY" + left("12/31/2005", 11)
                + right("1000.00", 21) + "\r\n",
        }, {}};
    case Kind::Html:
        // In HTML text, quotes, ampersands and angle brackets become &quot;, &amp;, &lt; and &gt;.
        return {kHtmlHead, {
            htmlRow({"10001", "Building Fund", "1/15/2005", "25.5"}),
            htmlRow({"10001", "Roof &quot;A&quot; Fund, East", "1/16/2005", "25"}),
            htmlRow({"10002", "Caf\xe9 &amp; &lt;Grounds&gt;", "", ""}),
            htmlRow({"10003", "", "2/1/2005", "-3.5"}),
            htmlRow({"10004", "?\xf3" "d? ? ?", "3/1/2005", "1234567.891"}),
            htmlRow({"123456789012345678901234567890", "ABCDEFGHIJKLMNOPQRSTUVWXY", "12/31/2005", "1000"}),
        }, kHtmlTail};
    }
    // This is reached only for a Kind value outside the four cases.
    return {};
}

QByteArray readAll(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

// A file system of a few pages mounted on a folder for one test, unmounted
// with it; only root may mount.
class SmallFileSystem {
public:
    // Mounting fails for a user without the right, and that leaves mounted() false so the test can
    // skip.
    explicit SmallFileSystem(const QString &folder) : m_folder(QFile::encodeName(folder))
    {
        m_mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs", 0, "size=64k") == 0;
    }
    ~SmallFileSystem()
    {
        // The unmount is lazy, so it goes ahead even if a file on it is still open.
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    // Takes every free byte with a file of that name.
    bool fill(const QString &name)
    {
        QFile file(QFile::decodeName(m_folder) + u'/' + name);
        // Unbuffered, each block is handed straight to the file system, so the loop stops at the
        // first write that fails once space runs out.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'x');
        while (file.write(block) > 0) {
        }
        // True only if at least one block fitted.
        return file.size() > 0;
    }

private:
    QByteArray m_folder;
    bool m_mounted = false;
};

// Every name in the folder, hidden ones included.
QStringList folderEntries(const QString &folder)
{
    // The list is sorted by name and takes in hidden and system entries, so a temporary file left
    // by a writer shows up in the comparison.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

int openDescriptors()
{
    // This counts this process's open descriptors. Tests compare the count before and after a
    // write to catch a file left open.
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// Data functions that run a test once for each of the four kinds share these rows.
void addKinds()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("csv") << Kind::Csv;
    QTest::newRow("csv unquoted") << Kind::CsvUnquoted;
    QTest::newRow("fixed") << Kind::Fixed;
    QTest::newRow("html") << Kind::Html;
}

// A context with the real overwrite question and a hook that counts the
// records and can set the flag at a given call.
struct TestContext {
    // The flag is declared before the context, so it is already constructed when the context is
    // built from it.
    CancelFlag flag;
    ExportContext context{flag};
    int hookCalls = 0;
    // The counter reaches 1 on the first call, so 0 never matches.
    int cancelAtCall = 0;   // 0: never
    TestContext()
    {
        context.beforeRecord = [this] {
            ++hookCalls;
            if (hookCalls == cancelAtCall)
                flag.set();
        };
    }
};

} // namespace

Q_DECLARE_METATYPE(Kind)

class TestWriters : public QObject {
    Q_OBJECT

    std::optional<platform::ScriptedMessageHost> m_boxes;

private slots:
    void init()
    {
        // Each test starts from code page 1252 and United States settings. A test may override
        // either, and cleanup() removes both.
        platform::setAnsiCodePageOverride(1252);
        platform::setRegionalOverride(platform::RegionalSettings::unitedStates());
        // A fresh message host for each test, so boxes and queued answers never carry over from an
        // earlier test.
        m_boxes.emplace();
    }
    void cleanup()
    {
        m_boxes.reset();
        platform::setRegionalOverride(std::nullopt);
        platform::setAnsiCodePageOverride(std::nullopt);
    }

    void golden_data() { addKinds(); }
    void golden()
    {
        QFETCH(Kind, kind);
        ExtractFixture fx;
        fx.add(goldenLines());
        TestContext tc;
        tc.flag.set();   // left from an earlier export: no file, so the question clears it
        const QString name = fx.path(QStringLiteral("gifts.out"));
        write(kind, name, ExtractFixture::columns(), fx.table(), tc.context);
        QCOMPARE(readAll(name), goldenUs(kind).whole());
        QVERIFY(!tc.flag.isSet());
        QVERIFY(m_boxes->boxes().isEmpty());
        // Six records, six hook calls.
        QCOMPARE(tc.hookCalls, 6);   // once before each record
        QVERIFY(fx.table().eof());
    }

    void emptyExtract_data() { addKinds(); }
    void emptyExtract()
    {
        QFETCH(Kind, kind);
        ExtractFixture fx;
        TestContext tc;
        const QString name = fx.path(QStringLiteral("empty.out"));
        write(kind, name, ExtractFixture::columns(), fx.table(), tc.context);
        const Golden g = goldenUs(kind);
        // Comma-delimited and fixed-length files are empty. HTML still gets its head, with the
        // empty caption row, and its tail.
        QCOMPARE(readAll(name), g.head + g.tail);  // zero bytes, or 20 lines of HTML
        QCOMPARE(tc.hookCalls, 0);
    }

    void everyFixedLineIs87Characters()
    {
        ExtractFixture fx;
        fx.add(goldenLines());
        TestContext tc;
        const QString name = fx.path(QStringLiteral("gifts.txt"));
        WriteFixedLength(name, ExtractFixture::columns(), fx.table(), tc.context);
        const QList<QByteArray> fileLines = readAll(name).split('\n');
        // Splitting on LF after six CR LF lines gives six pieces and an empty seventh.
        QCOMPARE(fileLines.size(), 7);   // six lines and nothing after the last CR LF
        QVERIFY(fileLines.last().isEmpty());
        for (qsizetype i = 0; i < 6; ++i)
            QCOMPARE(fileLines[i].size(), 88);   // 87 characters and CR
    }

    // Dates and amounts follow the settings in force when the file is written.
    void regionalSettings_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QByteArray>("expected");
        // Under comma-decimal settings a quoted amount keeps its comma inside the quotes. The
        // unquoted row shows the comma amount running into the field separators.
        QTest::newRow("csv") << Kind::Csv
            << QByteArray("\"10001\",\"Building Fund\",\"15.01.2005\",\"25,5\"\r\n"
                          "\"10003\",\"\",\"01.02.2005\",\"-3,5\"\r\n");
        QTest::newRow("csv unquoted") << Kind::CsvUnquoted
            << QByteArray("10001,Building Fund,15.01.2005,25,5\r\n10003,,01.02.2005,-3,5\r\n");
        // The second record's id and empty purpose are padded together: left("10003", 55) is the
        // 30 and 25 fields in one.
        QTest::newRow("fixed") << Kind::Fixed
            << QByteArray(left("10001", 30) + left("Building Fund", 25) + left("15.01.2005", 11)
                          + right("25,50", 21) + "\r\n" + left("10003", 55)
                          + left("01.02.2005", 11) + right("-3,50", 21) + "\r\n");
        QTest::newRow("html") << Kind::Html
            << QByteArray(kHtmlHead + htmlRow({"10001", "Building Fund", "15.01.2005", "25,5"})
                          + htmlRow({"10003", "", "01.02.2005", "-3,5"}) + kHtmlTail);
    }
    void regionalSettings()
    {
        QFETCH(Kind, kind);
        QFETCH(QByteArray, expected);
        // This is set after init(), so it replaces the United States settings for this test only.
        platform::setRegionalOverride(platform::RegionalSettings::commaDecimal());
        ExtractFixture fx;
        fx.add({{QStringLiteral("10001"), QStringLiteral("Building Fund"), QDate(2005, 1, 15), 255000},
                {QStringLiteral("10003"), QString(), QDate(2005, 2, 1), -35000}});
        TestContext tc;
        const QString name = fx.path(QStringLiteral("gifts.out"));
        write(kind, name, ExtractFixture::columns(), fx.table(), tc.context);
        QCOMPARE(readAll(name), expected);
    }

    // Text goes out in the code page in force: Central European here.
    void codePageInForce_data() { addKinds(); }
    void codePageInForce()
    {
        QFETCH(Kind, kind);
        // This replaces the 1252 set by init().
        platform::setAnsiCodePageOverride(1250);
        ExtractFixture fx;
        fx.add({{QStringLiteral("\u0141\u00f3d\u017a"), QStringLiteral("\u00e6\u0151"), QDate(), std::nullopt}});
        TestContext tc;
        const QString name = fx.path(QStringLiteral("gifts.out"));
        write(kind, name, ExtractFixture::columns(), fx.table(), tc.context);
        // The fixed-length file is also checked past the id: the four-character id is padded with
        // 26 spaces to its 30 before the purpose field starts. The other writers are checked for
        // the id alone.
        QVERIFY2(readAll(name).contains(kind == Kind::Fixed ? QByteArray("\xa3\xf3" "d\x9f" + QByteArray(26, ' ') + "?\xf5")
                                                            : QByteArray("\xa3\xf3" "d\x9f")),
                 readAll(name).constData());
    }

    // A short date longer than its 11 characters is written whole and pushes
    // the amount to the right.
    void longShortDatePushesAmount()
    {
        platform::RegionalSettings settings = platform::RegionalSettings::unitedStates();
        // "January 15, 2005" is 16 characters, five over the 11-character field. It is written
        // whole without padding, so the line grows to 92 characters and the amount field starts
        // right after it.
        settings.shortDateFormat = QStringLiteral("MMMM d, yyyy");
        platform::setRegionalOverride(settings);
        ExtractFixture fx;
        fx.add({{QStringLiteral("10001"), QStringLiteral("Building Fund"), QDate(2005, 1, 15), 255000}});
        TestContext tc;
        const QString name = fx.path(QStringLiteral("gifts.txt"));
        WriteFixedLength(name, ExtractFixture::columns(), fx.table(), tc.context);
        QCOMPARE(readAll(name), left("10001", 30) + left("Building Fund", 25) + "January 15, 2005"
                                    + right("25.50", 21) + "\r\n");
    }

    void captionsInHeaderCells()
    {
        ExtractFixture fx;
        TestContext tc;
        // Captions are escaped like values. "Café" must come out in code page 1252.
        TExtractList columns{{QStringLiteral("Congregation <No> & \"Id\""), QStringLiteral("Congregation ID")},
                             {QStringLiteral("Caf\u00e9"), QStringLiteral("Gift Amount")}};
        const QString name = fx.path(QStringLiteral("caption.htm"));
        WriteHtml(name, columns, fx.table(), tc.context);
        const QByteArray file = readAll(name);
        QVERIFY(file.contains("   <TR>\r\n      <TD><B><P>Congregation &lt;No&gt; &amp; &quot;Id&quot;</B></TD>\r\n"
                              "      <TD><B><P>Caf\xe9</B></TD>\r\n   </TR>\r\n"));
    }

    // The hook sets the flag when called before the fourth record: exactly
    // three records are in the file, and HTML has no closing lines.
    void cancelAfterThirdRecord_data() { addKinds(); }
    void cancelAfterThirdRecord()
    {
        QFETCH(Kind, kind);
        ExtractFixture fx;
        fx.add(goldenLines());
        TestContext tc;
        // The hook sets the flag at its fourth call, before the fourth record, and the writer
        // stops without writing that record.
        tc.cancelAtCall = 4;
        const QString name = fx.path(QStringLiteral("gifts.out"));
        const int before = openDescriptors();
        write(kind, name, ExtractFixture::columns(), fx.table(), tc.context);
        QCOMPARE(readAll(name), goldenUs(kind).firstRecords(3));
        QVERIFY(tc.flag.isSet());
        QCOMPARE(tc.hookCalls, 4);
        // A cancelled write must still close its file.
        QCOMPARE(openDescriptors(), before);
    }

    // An existing file: the question names it; No leaves it byte for byte,
    // sets the flag and visits no record; Yes truncates and rewrites it.
    void overwriteQuestion_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("yes");
        // The unquoted comma-delimited kind shares its writer with the quoted one and is left out
        // here.
        for (const auto &[kind, label] : {std::pair{Kind::Csv, "csv"}, std::pair{Kind::Fixed, "fixed"},
                                          std::pair{Kind::Html, "html"}}) {
            QTest::addRow("%s, No", label) << kind << false;
            QTest::addRow("%s, Yes", label) << kind << true;
        }
    }
    void overwriteQuestion()
    {
        QFETCH(Kind, kind);
        QFETCH(bool, yes);
        ExtractFixture fx;
        fx.add(goldenLines());
        const QString name = fx.path(QStringLiteral("old.out"));
        // 14 bytes times 2000 is 28000 bytes, more than any golden output. A rewrite that did not
        // truncate would leave old bytes after the new ones.
        const QByteArray old = QByteArray("old contents\r\n").repeated(2000);
        {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(old);
        }
        // The answer is queued before the write because the question is asked as soon as the
        // writer sees the file.
        m_boxes->addAnswer(yes ? platform::MessageButton::Yes : platform::MessageButton::No);
        TestContext tc;
        write(kind, name, ExtractFixture::columns(), fx.table(), tc.context);

        QCOMPARE(m_boxes->boxes().size(), 1);
        const auto &box = m_boxes->boxes().first();
        QCOMPARE(box.text, QStringLiteral("Overwrite existing file: ") + name);
        QCOMPARE(box.kind, platform::MessageKind::Question);
        QCOMPARE(box.buttons, platform::MessageButton::Yes | platform::MessageButton::No);
        QCOMPARE(tc.flag.isSet(), !yes);
        QCOMPARE(readAll(name), yes ? goldenUs(kind).whole() : old);
        // After No, the writer does not visit any record.
        QCOMPARE(tc.hookCalls, yes ? 6 : 0);
    }

    // Files that cannot be created or written: an error naming the file
    // reaches the caller, the flag stays clear, and no descriptor is left open.
    void fileFailures_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("where");
        for (const auto &[kind, label] : {std::pair{Kind::Csv, "csv"}, std::pair{Kind::Fixed, "fixed"},
                                          std::pair{Kind::Html, "html"}}) {
            QTest::addRow("%s, disk full", label) << kind << QStringLiteral("full");
            QTest::addRow("%s, directory in place of the file", label) << kind << QStringLiteral("directory");
            QTest::addRow("%s, read-only folder", label) << kind << QStringLiteral("read-only");
            QTest::addRow("%s, missing folder", label) << kind << QStringLiteral("missing");
        }
    }
    void fileFailures()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, where);
        if (where == u"read-only" && unprivileged::runAgainIfRoot())
            return;
        ExtractFixture fx;
        fx.add(goldenLines());

        QString name;
        // Every write to /dev/full fails for lack of space, but the file exists, so the overwrite
        // question is asked first.
        if (where == u"full") {
            if (!QFile::exists(QStringLiteral("/dev/full")))
                QSKIP("no /dev/full on this system");
            name = QStringLiteral("/dev/full");
        } else if (where == u"directory") {
            name = fx.path(QStringLiteral("gifts.out"));
            QVERIFY(QDir().mkdir(name));
        } else if (where == u"read-only") {
            const QString folder = fx.path(QStringLiteral("locked"));
            QVERIFY(QDir().mkdir(folder));
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            // A user who can still write here would let the file be created, so the case is
            // skipped.
            if (::access(QFile::encodeName(folder).constData(), W_OK) == 0)
                QSKIP("this user can write to a read-only folder (root)");
            name = folder + QStringLiteral("/gifts.out");
        } else {
            // None of the three folders exist, and the writer is expected not to create them.
            name = fx.path(QStringLiteral("no/such/folder/gifts.out"));
        }

        TestContext tc;
        const int before = openDescriptors();
        bool raised = false;
        try {
            write(kind, name, ExtractFixture::columns(), fx.table(), tc.context);
        } catch (const platform::Error &e) {
            raised = true;
            // Whatever the cause, the message must name the file the user asked for.
            QVERIFY2(e.message().contains(name), qPrintable(e.message()));
        }
        QVERIFY(raised);
        QVERIFY(!tc.flag.isSet());
        QCOMPARE(openDescriptors(), before);
        // /dev/full is a file to overwrite (answered Yes); a folder is not asked about
        QCOMPARE(m_boxes->boxes().size(), where == u"full" ? 1 : 0);
        if (where == u"read-only")
            QVERIFY(!QFile::exists(name));
    }

    // Replacing an existing file: a complete or cancelled pass puts the new
    // file in its place with the old one's permissions; a failure part way
    // (a full disk, a file size limit, the folder taken away) leaves the old
    // file byte for byte and nothing else beside it.
    void replaceOldFile_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("how");
        for (const auto &[kind, label] : {std::pair{Kind::Csv, "csv"}, std::pair{Kind::Fixed, "fixed"},
                                          std::pair{Kind::Html, "html"}}) {
            for (const char *how : {"complete", "cancel", "through a link", "disk full", "size limit",
                                    "folder vanishes", "read-only folder", "read-only folder, size limit"})
                QTest::addRow("%s, %s", label, how) << kind << QString::fromLatin1(how);
        }
    }
    void replaceOldFile()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, how);
        // A writable file in a folder that takes no new files.
        const bool readOnly = how.startsWith(u"read-only folder");
        if (readOnly && unprivileged::runAgainIfRoot())
            return;
        ExtractFixture fx;
        fx.add(goldenLines());
        const QString folder = fx.path(QStringLiteral("target"));
        QVERIFY(QDir().mkdir(folder));
        std::optional<SmallFileSystem> small;
        if (how == u"disk full") {
            small.emplace(folder);
            if (!small->mounted())
                QSKIP("mounting a small file system needs root");
            // More than the old file's room: the new file cannot fit even
            // where the old one was.
            for (int i = 0; i < 80; ++i)
                fx.add(goldenLines());
        }
        const QString name = folder + QStringLiteral("/gifts.out");
        // Through a link, the file it names is replaced and the link stays.
        const bool linked = how == u"through a link";
        const QString real = linked ? folder + QStringLiteral("/real.out") : name;
        if (linked)
            QVERIFY(QFile::link(QStringLiteral("real.out"), name));
        // 14 bytes times 600 is 8400 bytes.
        const QByteArray old = QByteArray("old contents\r\n").repeated(600);
        {
            QFile file(real);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(old), old.size());
            // These permissions differ from the defaults for a new file, so the later comparison
            // shows the replacement kept the old file's permissions.
            QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
        }
        const auto oldPermissions = QFile::permissions(name);
        const auto folderPermissions = QFile::permissions(folder);
        if (readOnly)
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        // The guard restores the folder's permissions on every way out, a failed QVERIFY included,
        // so the fixture can remove the folder afterwards.
        const auto writable = qScopeGuard([&] { QFile::setPermissions(folder, folderPermissions); });
        QStringList entries{QStringLiteral("gifts.out")};
        if (linked)
            entries.append(QStringLiteral("real.out"));
        if (small) {
            // The filler takes every free byte, and it stays among the entries expected in the
            // folder.
            QVERIFY(small->fill(QStringLiteral("filler")));
            entries.append(QStringLiteral("filler"));
        }
        m_boxes->addAnswer(platform::MessageButton::Yes);
        TestContext tc;
        if (how == u"cancel")
            tc.cancelAtCall = 4;
        if (how == u"folder vanishes")
            tc.context.beforeRecord = [&] {
                if (++tc.hookCalls == 3)
                    QDir(folder).removeRecursively();
            };

        const int before = openDescriptors();
        QString failure;
        {
            // The limit lives only inside this block, so it is lifted before the checks read
            // files. Half the golden output's size makes the write fail part way.
            std::optional<FileSizeLimit> limit;
            if (how.endsWith(u"size limit"))
                limit.emplace(rlim_t(goldenUs(kind).whole().size() / 2));
            try {
                write(kind, name, ExtractFixture::columns(), fx.table(), tc.context);
            } catch (const platform::Error &e) {
                failure = e.message();
            }
        }
        QCOMPARE(openDescriptors(), before);
        QCOMPARE(m_boxes->boxes().size(), 1);
        QCOMPARE(QFileInfo(name).isSymLink(), linked);
        // In these cases the write is expected to succeed. A cancel gives three records, and the
        // file keeps the old permissions.
        if (how == u"complete" || how == u"cancel" || linked || how == u"read-only folder") {
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            QCOMPARE(tc.flag.isSet(), how == u"cancel");
            QCOMPARE(readAll(name), how == u"cancel" ? goldenUs(kind).firstRecords(3) : goldenUs(kind).whole());
            QCOMPARE(QFile::permissions(name), oldPermissions);
        } else {
            QVERIFY(!failure.isEmpty());
            QVERIFY2(failure.contains(name), qPrintable(failure));
            QVERIFY(!tc.flag.isSet());
        }
        if (how == u"folder vanishes") {
            QVERIFY(!QFileInfo::exists(folder));
            // The folder is gone, so there are no entries to compare.
            return;
        }
        if (how == u"disk full")
            QVERIFY2(failure.contains(u"No space left on device"), qPrintable(failure));
        if (how == u"disk full" || how.endsWith(u"size limit"))
            QCOMPARE(readAll(name), old);
        // folderEntries() lists entries sorted by name, so the expected list is sorted too.
        entries.sort();
        QCOMPARE(folderEntries(folder), entries);
    }

    // A device that fills up part way: the error names the file and every
    // byte before the failure is the file's own.
    void deviceFillsUp_data() { addKinds(); }
    void deviceFillsUp()
    {
        QFETCH(Kind, kind);
        ExtractFixture fx;
        fx.add(goldenLines());
        const QByteArray whole = goldenUs(kind).whole();
        // The device takes half the golden output's bytes and then fails. The 64-byte buffer makes
        // the failure show up in the middle of the writing.
        FailDevice device(whole.size() / 2);
        QVERIFY(device.open(QIODevice::WriteOnly));
        TestContext tc;
        bool raised = false;
        try {
            writers::ExportStream out(device, QStringLiteral("gifts.out"), 64);
            writeRows(kind, out, ExtractFixture::columns(), fx.table(), tc.context);
            // The flush sends the last buffered bytes and can raise the same error, so it stays
            // inside the try.
            out.flush();
        } catch (const platform::Error &e) {
            raised = true;
            QVERIFY2(e.message().contains(u"gifts.out"), qPrintable(e.message()));
            QVERIFY2(e.message().contains(u"No space left on device"), qPrintable(e.message()));
        }
        QVERIFY(raised);
        // Every byte the device took must be the start of the golden output, with nothing lost or
        // repeated at the buffer edges.
        QCOMPARE(device.data(), whole.left(whole.size() / 2));
    }

    // Quoting, doubling and the code page give the same bytes wherever the
    // buffer happens to end: values that fit, that straddle the end and that
    // are longer than the whole buffer.
    void streamBytesIndependentOfBufferSize_data()
    {
        QTest::addColumn<int>("bufferSize");
        // 16, 17 and 23 are shorter than the 27-character repeated value and split others at
        // different points. 1 << 20 never fills within this test.
        for (int size : {16, 17, 23, 64, 1 << 20})
            QTest::addRow("%d", size) << size;
    }
    void streamBytesIndependentOfBufferSize()
    {
        QFETCH(int, bufferSize);
        const QString values[] = {QStringLiteral("P012345"), QStringLiteral("say \"hi\""),
                                  QStringLiteral("\""), QString(), QStringLiteral("Zo\u00EB \"B\" \u20AC5"),
                                  QStringLiteral("\"x\"").repeated(9), QStringLiteral("\u0141\u00F3d\u017A")};
        QByteArray expected;
        for (const QString &v : values) {
            // Each value is converted to the code page first and then has its quotes doubled,
            // giving the quoted field, a comma and the plain text.
            expected += "\"" + QByteArray(platform::toAnsi(v)).replace("\"", "\"\"") + "\",";
            expected += platform::toAnsi(v) + "\r\n";
        }
        QBuffer device;
        QVERIFY(device.open(QIODevice::WriteOnly));
        writers::ExportStream out(device, QStringLiteral("gifts.out"), bufferSize);
        for (int round = 0; round < 3; ++round) {
            for (const QString &v : values) {
                out.appendQuotedText(v);
                out.appendChar(',');
                out.appendText(v);
                out.endLine();
            }
        }
        // The flush is needed before device.data() holds the last bytes.
        out.flush();
        QCOMPARE(device.data(), expected.repeated(3));
    }

    // A column the table does not have fails on the first record with the
    // engine's error; no file is left behind, and the file is closed.
    void missingFieldRaisesEngineError_data() { addKinds(); }
    void missingFieldRaisesEngineError()
    {
        QFETCH(Kind, kind);
        ExtractFixture fx;
        fx.add(goldenLines());
        TExtractList columns = ExtractFixture::columns();
        // The extra column has an empty caption and a field the table lacks, so the first record's
        // read fails with data::EngineError and not platform::Error.
        columns.append(TExtractObject{QString(), QStringLiteral("No Such Field")});
        TestContext tc;
        const QString name = fx.path(QStringLiteral("gifts.out"));
        const QStringList entries = folderEntries(QFileInfo(name).path());
        const int before = openDescriptors();
        QVERIFY_THROWS_EXCEPTION(data::EngineError,
                                 write(kind, name, columns, fx.table(), tc.context));
        QCOMPARE(openDescriptors(), before);
        // No file, finished or temporary, is left in the folder.
        QCOMPARE(folderEntries(QFileInfo(name).path()), entries);
    }

    // Progress: (0, count) before the first record, then one step per record.
    void progressSteps()
    {
        ExtractFixture fx;
        fx.add(goldenLines());
        TestContext tc;
        QList<QPair<int, int>> calls;
        tc.context.progress = [&](int position, int maximum) { calls.append({position, maximum}); };
        WriteCommaDelimited(fx.path(QStringLiteral("p.csv")), ExtractFixture::columns(), fx.table(),
                            true, tc.context);
        // Six records give seven calls: (0, 6) and then (1, 6) through (6, 6).
        QList<QPair<int, int>> expected{{0, 6}};
        for (int i = 1; i <= 6; ++i)
            expected.append({i, 6});
        QCOMPARE(calls, expected);
    }
};

QTEST_GUILESS_MAIN(TestWriters)
#include "tst_writers.moc"
