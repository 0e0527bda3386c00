// Reads and writes of fields: every accessor on every field type, the text
// forms under regional settings, nulls and memo lines.

#include "TableFixture.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <limits>
#include <unistd.h>

class TestField : public QObject, TableFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void roundTripsEveryAccessor_data();
    void roundTripsEveryAccessor();
    void textFormsOfDates_data();
    void textFormsOfDates();
    void textFormsOfAmounts_data();
    void textFormsOfAmounts();
    void appendStringMatchesAsString_data();
    void appendStringMatchesAsString();
    void nullsReadAsEmptyOrZero();
    void memoLinesRoundTrip();
};

void TestField::init()
{
    // QVERIFY returns from init when the fixture cannot build the database, and Qt Test then skips
    // this test function, so no test runs against a half-made database.
    QVERIFY(setUpDatabase());
}

void TestField::cleanup()
{
    // Runs after every test function and every data row, failed ones too, so each row creates its
    // tables in an empty database.
    tearDownDatabase();
}

void TestField::roundTripsEveryAccessor_data()
{
    QTest::addColumn<bool>("comma");
    QTest::addColumn<QString>("currencyText");
    QTest::addColumn<QString>("floatText");
    QTest::addColumn<QString>("dateText");
    QTest::addColumn<QString>("dateTimeText");
    // Both rows store the same values. Raw currency is in ten-thousandths, so 255000 reads as
    // 25.5, and under US settings dates are M/d/yyyy with 12-hour time.
    QTest::addRow("US settings") << false << "25.5" << "1234567.8" << "3/1/2024" << "3/1/2024 2:05 PM";
    // The same values under comma-decimal settings: day first with dots, 24-hour time, and a comma
    // as the decimal point in currency and float text.
    QTest::addRow("comma decimal") << true << "25,5" << "1234567,8" << "01.03.2024" << "01.03.2024 14:05";
}

void TestField::roundTripsEveryAccessor()
{
    QFETCH(bool, comma);
    QFETCH(QString, currencyText);
    QFETCH(QString, floatText);
    QFETCH(QString, dateText);
    QFETCH(QString, dateTimeText);
    // The override is set before the table is created, so both the writes and the reads below use
    // these settings.
    if (comma)
        platform::setRegionalOverride(platform::RegionalSettings::commaDecimal());

    TableDef def;
    def.name = "Everything";
    // Each accessor under test has one field of its type. Code holds only 5 characters, so longer
    // text written to it is cut.
    def.fields = {fd("Code", FieldType::String, 5), fd("Count", FieldType::Integer),
                  fd("Big", FieldType::Largeint), fd("Ratio", FieldType::Float), fd("Amount", FieldType::Currency),
                  fd("Day", FieldType::Date), fd("Stamp", FieldType::DateTime), fd("Flag", FieldType::Boolean),
                  fd("Notes", FieldType::Memo)};
    // The unnamed index on Code is the only index the table has.
    def.indexes = {ix({}, {"Code"})};
    create(def);

    Table t;
    t.setDatabaseName(kAlias);
    t.setTableName("Everything");
    t.open();
    t.append();
    t.fieldByName("Code").setAsString("Hello World");           // cut to 5
    // Count is written as text and read back both as an integer and as text.
    t.fieldByName("Count").setAsString("42");
    t.fieldByName("Big").setAsLargeInt(9000000000123LL);
    t.fieldByName("Ratio").setAsFloat(1234567.8);
    t.fieldByName("Amount").setAsCurrency(Currency::fromRaw(255000));
    t.fieldByName("Day").setAsDate(QDate(2024, 3, 1));
    t.fieldByName("Stamp").setAsDateTime(QDateTime(QDate(2024, 3, 1), QTime(14, 5)));
    t.fieldByName("Flag").setAsBoolean(true);
    t.fieldByName("Notes").setAsString("free text");
    t.post();
    // Closing and reopening makes the reads below come from the stored record, not from values
    // still held after the post.
    t.close();

    t.open();
    QVERIFY(!t.eof());
    QCOMPARE(t.fieldByName("Code").asString(), QString("Hello"));
    QCOMPARE(t.fieldByName("Count").asInteger(), 42);
    QCOMPARE(t.fieldByName("Count").asString(), QString("42"));
    QCOMPARE(t.fieldByName("Big").asLargeInt(), 9000000000123LL);
    QCOMPARE(t.fieldByName("Ratio").asFloat(), 1234567.8);
    QCOMPARE(t.fieldByName("Ratio").asString(), floatText);
    QCOMPARE(t.fieldByName("Amount").asCurrency(), Currency::fromRaw(255000));
    QCOMPARE(t.fieldByName("Amount").asString(), currencyText);
    // A Date field read as a date-time comes back at midnight.
    QCOMPARE(t.fieldByName("Day").asDateTime(), QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
    QCOMPARE(t.fieldByName("Day").asString(), dateText);
    QCOMPARE(t.fieldByName("Stamp").asDateTime(), QDateTime(QDate(2024, 3, 1), QTime(14, 5)));
    QCOMPARE(t.fieldByName("Stamp").asString(), dateTimeText);
    QCOMPARE(t.fieldByName("Flag").asBoolean(), true);
    QCOMPARE(t.fieldByName("Notes").asString(), QString("free text"));

    // Text written in the user's form converts back exactly.
    t.edit();
    // -0.0001 is the smallest currency step, stored as raw -1 and checked below.
    t.fieldByName("Amount").setAsString(comma ? "-0,0001" : "-0.0001");
    // Writing dateText back parses it in the regional date form, so this round-trips 1 March 2024.
    t.fieldByName("Day").setAsString(dateText);
    // The five characters kept are "Ærø Å", which take 8 bytes in UTF-8, so the cut counts
    // characters.
    t.fieldByName("Code").setAsString(QString::fromUtf8("\u00c6r\u00f8 \u00c5ndersen"));   // cut to 5, not ASCII
    // These values are read after post without reopening, from the posted record.
    t.post();
    QCOMPARE(t.fieldByName("Code").asString(), QString::fromUtf8("\u00c6r\u00f8 \u00c5"));
    QCOMPARE(t.fieldByName("Amount").asCurrency(), Currency::fromRaw(-1));
    QCOMPARE(t.fieldByName("Amount").asString(), comma ? QString("-0,0001") : QString("-0.0001"));
    QCOMPARE(t.fieldByName("Day").asDate(), QDate(2024, 3, 1));
    // Text that is not a number raises ConversionError from asInteger; it does not read as zero.
    QVERIFY_THROWS_EXCEPTION(ConversionError, t.fieldByName("Code").asInteger());
}

// Dates are written from the short date format without going through Qt's
// formatter for the plain patterns; every pattern must read as Qt writes it.
void TestField::textFormsOfDates_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("timeFormat");
    // Besides plain patterns, these include quoted literal text, a three-digit year, a single "y",
    // month names, and one date printed twice in different forms.
    for (const char *format : {"M/d/yyyy", "dd.MM.yyyy", "d/M/yy", "yyyy-MM-dd", "dd MMM yyyy",
                               "dddd d MMMM yyyy", "'Date:' d/M", "yyy.M.d", "d-M-y", "yyyy-MM-dd / d.M.yy (dd)"})
        QTest::addRow("%s", format) << QString::fromLatin1(format) << QStringLiteral("h:mm AP");
    // The only row with 24-hour time and seconds.
    QTest::addRow("24-hour time") << QStringLiteral("d.M.yyyy") << QStringLiteral("HH:mm:ss");
}

void TestField::textFormsOfDates()
{
    QFETCH(QString, format);
    QFETCH(QString, timeFormat);
    // Starting from US settings and changing only the two formats keeps every other regional value
    // fixed across rows.
    platform::RegionalSettings regional = platform::RegionalSettings::unitedStates();
    regional.shortDateFormat = format;
    regional.shortTimeFormat = timeFormat;
    platform::setRegionalOverride(regional);

    TableDef def;
    def.name = "Dates";
    // The rows are checked against values[n] in append order, so the loop below depends on the
    // table reading back in Id order.
    def.fields = {fd("Id", FieldType::AutoInc), fd("Day", FieldType::Date), fd("Stamp", FieldType::DateTime)};
    def.indexes = {ix({}, {"Id"})};
    create(def);
    // The values include midnight, a time with seconds, a year below 1000 and one second past
    // midnight.
    const QList<QDateTime> values{QDateTime(QDate(2024, 3, 1), QTime(14, 5)), QDateTime(QDate(1999, 12, 31), QTime(0, 0)),
                                  QDateTime(QDate(2005, 1, 9), QTime(9, 7, 3)), QDateTime(QDate(987, 10, 20), QTime(23, 59)),
                                  QDateTime(QDate(1899, 12, 30), QTime(0, 0, 1))};
    Table t;
    t.setDatabaseName(kAlias);
    t.setTableName("Dates");
    t.open();
    for (const QDateTime &v : values) {
        t.append();
        t.fieldByName("Day").setAsDate(v.date());
        t.fieldByName("Stamp").setAsDateTime(v);
        t.post();
    }
    int n = 0;
    for (t.first(); !t.eof(); t.next(), ++n) {
        const QDateTime &v = values[n];
        // Qt's formatter with the same pattern gives the reference text the field's own date
        // writer must match.
        const QString date = v.date().toString(format);
        QCOMPARE(t.fieldByName("Day").asString(), date);
        // At midnight the time is dropped: 1999-12-31 00:00 gives only the date, while 2024-03-01
        // 14:05 under "h:mm AP" gives the date, then " 2:05 PM".
        QCOMPARE(t.fieldByName("Stamp").asString(),
                 v.time() == QTime(0, 0) ? date : date + ' ' + v.time().toString(timeFormat));
    }
    // Equals 5 only if every appended record was read back.
    QCOMPARE(n, values.size());
}

void TestField::textFormsOfAmounts_data()
{
    QTest::addColumn<qint64>("raw");
    QTest::addColumn<QString>("text");   // with the decimal point; a comma in the comma settings
    // Raw values are in ten-thousandths, and trailing zeros are cut: 255000 is 25.5000 and prints
    // as 25.5.
    QTest::addRow("zero") << qint64(0) << "0";
    QTest::addRow("whole") << qint64(1250000) << "125";
    QTest::addRow("trailing zeros cut") << qint64(255000) << "25.5";
    QTest::addRow("ten-thousandth") << qint64(-1) << "-0.0001";
    QTest::addRow("below one") << qint64(-4500) << "-0.45";
    // Fifteen significant digits print exactly.
    QTest::addRow("fifteen digits") << qint64(123456789012345) << "12345678901.2345";
    // 1234567890123456 is 123456789012.3456, which has sixteen digits and is rounded to fifteen:
    // 123456789012.346.
    QTest::addRow("sixteen digits rounded") << qint64(1234567890123456) << "123456789012.346";
    QTest::addRow("large whole") << qint64(9000000000000000000) << "900000000000000";
    // The qint64 minimum is -922337203685477.5808, which rounds to fifteen digits as
    // -922337203685478.
    QTest::addRow("smallest") << std::numeric_limits<qint64>::min() << "-922337203685478";
}

void TestField::textFormsOfAmounts()
{
    QFETCH(qint64, raw);
    QFETCH(QString, text);
    TableDef def;
    def.name = "Amounts";
    def.fields = {fd("Id", FieldType::AutoInc), fd("Amount", FieldType::Currency)};
    def.indexes = {ix({}, {"Id"})};
    create(def);
    Table t;
    t.setDatabaseName(kAlias);
    t.setTableName("Amounts");
    t.open();
    t.append();
    t.fieldByName("Amount").setAsCurrency(Currency::fromRaw(raw));
    t.post();
    // This function sets no override before this comparison.
    QCOMPARE(t.fieldByName("Amount").asString(), text);
    platform::setRegionalOverride(platform::RegionalSettings::commaDecimal());
    // The override is set after the value was posted, so the same stored value gives the comma
    // form; asString uses the settings in force when it is called.
    QCOMPARE(t.fieldByName("Amount").asString(), QString(text).replace('.', ','));
}

// The writers append text forms into one reused buffer; every field type must
// give the characters asString gives, after what the buffer already holds.
// Regional settings whose dates and decimal point fall outside ASCII.
platform::RegionalSettings nonAsciiForms()
{
    platform::RegionalSettings rs = platform::RegionalSettings::unitedStates();
    // The date separator is a middle dot, so every date text form under these settings is
    // non-ASCII.
    rs.shortDateFormat = QString::fromUtf8("dd\u00b7MM\u00b7yyyy");
    // A decimal separator above 0x7F makes float and currency text non-ASCII.
    rs.decimalSeparator = QChar(0x066b);
    return rs;
}

void TestField::appendStringMatchesAsString_data()
{
    QTest::addColumn<int>("settings");   // 0: US, 1: comma decimal, 2: outside ASCII
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("value");   // an invalid variant stores null
    QTest::addColumn<bool>("bytePath");
    struct Case {
        const char *name;
        FieldType type;
        QVariant value;
        bool bytePath;   // the writers' byte path takes its text form when that is ASCII
    };
    // Text cases cover characters outside the 16-bit range and a Blob that is not valid UTF-8.
    // Currency values are raw ten-thousandths.
    const QList<Case> cases{
        {"null text", FieldType::String, QVariant(), true},
        {"null integer", FieldType::Integer, QVariant(), true},
        {"null currency", FieldType::Currency, QVariant(), true},
        {"null date", FieldType::Date, QVariant(), true},
        {"null date-time", FieldType::DateTime, QVariant(), true},
        {"null float", FieldType::Float, QVariant(), true},
        {"ASCII text", FieldType::String, QStringLiteral("P123456 \"quoted\", comma"), true},
        {"non-ASCII text", FieldType::String, QString::fromUtf8("\u00c6r\u00f8 \u00c5ndersen \u20ac"), true},
        {"text beyond 16 bits", FieldType::String, QString::fromUtf8("Gift \U0001F381 line"), true},
        {"memo", FieldType::Memo, QStringLiteral("first\r\nsecond"), true},
        {"bytes not UTF-8", FieldType::Blob, QByteArray("ab\xff\xfe" "cd"), false},
        {"integer", FieldType::Integer, QVariant(123456), true},
        {"negative integer", FieldType::Integer, QVariant(-42), true},
        {"smallest largeint", FieldType::Largeint, QVariant(std::numeric_limits<qint64>::min()), true},
        {"true", FieldType::Boolean, QVariant(true), false},
        {"false", FieldType::Boolean, QVariant(false), false},
        {"float", FieldType::Float, QVariant(1234567.8), false},
        {"negative float", FieldType::Float, QVariant(-0.000012), false},
        {"large float", FieldType::Float, QVariant(1e20), false},
        {"currency", FieldType::Currency, QVariant(qint64(255000)), true},
        {"currency whole", FieldType::Currency, QVariant(qint64(1250000)), true},
        {"negative currency", FieldType::Currency, QVariant(qint64(-4500)), true},
        {"currency at 15 digits", FieldType::Currency, QVariant(qint64(123456789012345)), true},
        {"negative currency at 15 digits", FieldType::Currency, QVariant(qint64(-999999999999999)), true},
        {"currency beyond 15 digits", FieldType::Currency, QVariant(qint64(1234567890123456)), false},
        {"smallest currency", FieldType::Currency, QVariant(std::numeric_limits<qint64>::min()), false},
        {"date", FieldType::Date, QDate(2005, 1, 9), true},
        {"date before year 1000", FieldType::Date, QDate(987, 10, 20), true},
        {"date-time at midnight", FieldType::DateTime, QDateTime(QDate(2024, 3, 1), QTime(0, 0)), false},
        {"date-time", FieldType::DateTime, QDateTime(QDate(2024, 12, 31), QTime(14, 5, 7)), false},
        {"time", FieldType::Time, QTime(9, 7), false},
    };
    const char *settingsNames[] = {"US", "comma decimal", "outside ASCII"};
    // Each case runs under each of the three settings: 31 cases give 93 rows.
    for (int settings : {0, 1, 2})
        for (const Case &c : cases)
            QTest::addRow("%s, %s", settingsNames[settings], c.name) << settings << int(c.type) << c.value << c.bytePath;
}

void TestField::appendStringMatchesAsString()
{
    QFETCH(int, settings);
    QFETCH(int, type);
    QFETCH(QVariant, value);
    QFETCH(bool, bytePath);
    // Settings 0 sets no override.
    if (settings == 1)
        platform::setRegionalOverride(platform::RegionalSettings::commaDecimal());
    else if (settings == 2)
        platform::setRegionalOverride(nonAsciiForms());

    TableDef def;
    def.name = "Forms";
    // Only a String field gets a length. At 40 characters it is longer than any text case, so
    // nothing is cut.
    def.fields = {fd("Id", FieldType::AutoInc), fd("V", FieldType(type), FieldType(type) == FieldType::String ? 40 : 0)};
    def.indexes = {ix({}, {"Id"})};
    create(def);
    Table t;
    t.setDatabaseName(kAlias);
    t.setTableName("Forms");
    t.open();
    t.append();
    Field f = t.fieldByName("V");
    // Null currency rows take the setValue branch with an invalid variant, like the other null
    // cases.
    if (FieldType(type) == FieldType::Currency && value.isValid())
        f.setAsCurrency(Currency::fromRaw(value.toLongLong()));   // the raw fixed-point value
    else
        f.setValue(value);
    t.post();
    t.close();
    t.open();   // read back from a batch, as a pass reads it
    QVERIFY(!t.eof());
    f = t.fieldByName("V");
    // The field reads back null exactly when the case stored an invalid variant.
    QCOMPARE(f.isNull(), !value.isValid());

    const QString expected = f.asString();
    // Empty text means null: every stored value in these cases has a non-empty text form.
    QCOMPARE(expected.isEmpty(), !value.isValid());
    // The "x," prefix checks that appendString adds after what the buffer holds and does not
    // replace it.
    QString buffer = QStringLiteral("x,");
    f.appendString(buffer);
    QCOMPARE(buffer, QStringLiteral("x,") + expected);
    // Reused: cut back and filled again, as the writers do field after field.
    buffer.truncate(0);
    f.appendString(buffer);
    QCOMPARE(buffer, expected);

    // The writers' way round the string: the same characters as bytes,
    // taken whenever the text form is ASCII and the value is text, an
    // integer, currency or a date.
    Field::AsciiScratch scratch;
    std::string_view bytes;
    // Whether the text is ASCII is worked out from asString's result. Under comma settings, "25,5"
    // is still ASCII and the byte path is taken. Under the non-ASCII settings, the date
    // "09·01·2005" is not, so the path is refused even though the case allows it.
    const bool ascii = std::all_of(expected.begin(), expected.end(), [](QChar c) { return c.unicode() < 0x80; });
    const bool taken = f.asciiText(&bytes, scratch);
    QCOMPARE(taken, ascii && bytePath);
    if (taken)
        QCOMPARE(QString::fromLatin1(bytes.data(), qsizetype(bytes.size())), expected);
}

void TestField::nullsReadAsEmptyOrZero()
{
    TableDef def;
    def.name = "Sparse";
    def.fields = {fd("Id", FieldType::AutoInc), fd("Name", FieldType::String, 20), fd("N", FieldType::Integer),
                  fd("Amount", FieldType::Currency), fd("Day", FieldType::Date), fd("Notes", FieldType::Memo)};
    def.indexes = {ix({}, {"Id"})};
    create(def);
    Table t;
    t.setDatabaseName(kAlias);
    t.setTableName("Sparse");
    t.open();
    t.append();
    t.post();
    // The AutoInc field gives 1 to the first record in a new table.
    QCOMPARE(t.fieldByName("Id").asInteger(), 1);
    for (const char *name : {"Name", "N", "Amount", "Day", "Notes"}) {
        Field f = t.fieldByName(name);
        QVERIFY(f.isNull());
        // Every accessor reads a null field as empty or zero, whatever the field's own type.
        QCOMPARE(f.asString(), QString());
        QCOMPARE(f.asInteger(), 0);
        QCOMPARE(f.asCurrency(), Currency{});
        QVERIFY(!f.asDateTime().isValid());
        QVERIFY(f.memoLines().isEmpty());
    }
}

void TestField::memoLinesRoundTrip()
{
    TableDef def;
    def.name = "awgerpt";
    def.fields = {fd("ID", FieldType::Integer), fd("Level", FieldType::Integer), fd("ReportName", FieldType::String, 55),
                  fd("ReportInformation", FieldType::Memo)};
    def.indexes = {ix({}, {"ID"})};
    create(def);
    Table t;
    t.setDatabaseName(kAlias);
    t.setTableName("awgerpt");
    t.open();
    // The empty fourth line must come back as a line of its own.
    const QStringList lines{"2", "12,40,113", "1", "", "-1"};
    t.insert();
    t.fieldByName("ID").setAsInteger(20003);
    t.fieldByName("ReportInformation").setMemoLines(lines);
    t.post();
    t.close();
    t.open();
    QVERIFY(t.findKey({20003}));
    // Each line is stored followed by CRLF, the last one too, so the empty line shows as two CRLFs
    // in a row.
    QCOMPARE(t.fieldByName("ReportInformation").memoText(), QString("2\r\n12,40,113\r\n1\r\n\r\n-1\r\n"));
    // The lower-case name finds "ReportInformation", so fieldByName does not depend on case.
    QCOMPARE(t.fieldByName("reportinformation").memoLines(), lines);
}

// QTEST_GUILESS_MAIN builds a QCoreApplication and runs every private slot above as a test.
QTEST_GUILESS_MAIN(TestField)
#include "tst_field.moc"
