// A table walked through its indexes: passes, key searches, ranges, filters,
// locate, posting, deleting and transactions.

#include "TableFixture.h"
#include "data/Transaction.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <functional>
#include <limits>
#include <unistd.h>

// Something done to the open gift table.
using TableAction = std::function<void(Table &)>;
// Registering the std::function type with the meta-type system lets QTest data columns hold it, so
// each misuse row carries its own action on the open gift table.
Q_DECLARE_METATYPE(TableAction)

class TestTable : public QObject, TableFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void passVisitsEveryRecordInIndexOrder_data();
    void passVisitsEveryRecordInIndexOrder();
    void fieldFirstReadLateInPass();
    void lastFirstAndEof();
    void keySearchOnMixedKey();
    void keySearchBadValues_data();
    void keySearchBadValues();
    void rangeIncludesBothEnds_data();
    void rangeIncludesBothEnds();
    void filterSelectsRecords_data();
    void filterSelectsRecords();
    void badFilterIsRejected_data();
    void badFilterIsRejected();
    void locateAndFieldNamesIgnoreCase();
    void keyViolationKeepsRecordInInsertState();
    void editAndDelete();
    void misuseRaisesItsKind_data();
    void misuseRaisesItsKind();
    void autoIncrementAndTransactions();
    void transactionEndsWithItsScope_data();
    void transactionEndsWithItsScope();
};

void TestTable::init()
{
    // Every test function, and each of its data rows, starts from a database built by the fixture;
    // a failed setup fails the test before its body runs.
    QVERIFY(setUpDatabase());
}

void TestTable::cleanup()
{
    tearDownDatabase();
}

void TestTable::passVisitsEveryRecordInIndexOrder_data()
{
    QTest::addColumn<QString>("index");
    QTest::addColumn<bool>("nocase");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<bool>("scratch");   // indexes that carry every field, filled inside one transaction
    // Six rows in all: each of the three indexes once on a shared table and once on a scratch
    // table, the kind written into the data tag through %s.
    for (const bool scratch : {false, true}) {
        const char *kind = scratch ? "scratch table" : "shared table";
        QTest::addRow("case-insensitive, %s", kind) << "ByNameNoCase" << true << false << scratch;
        QTest::addRow("with case, %s", kind) << "ByName" << false << false << scratch;
        QTest::addRow("descending, %s", kind) << "ByNameDesc" << false << true << scratch;
    }
}

// Long runs of equal keys (and null keys) that cross the cursor's batches.
void TestTable::passVisitsEveryRecordInIndexOrder()
{
    QFETCH(QString, index);
    QFETCH(bool, nocase);
    QFETCH(bool, descending);
    QFETCH(bool, scratch);

    TableDef def;
    def.name = "People";
    // Id is an auto-increment field only for the scratch table, but both kinds set it explicitly
    // at each append, so ids run 1 to 3000 either way.
    def.fields = {fd("Id", scratch ? FieldType::AutoInc : FieldType::Integer), fd("Name", FieldType::String, 10),
                  fd("Num", FieldType::Integer)};
    // The fourth ix argument marks a unique index and the fifth a descending one, so ByNameDesc
    // compares with case, allows duplicates and runs backwards.
    def.indexes = {ix({}, {"Id"}), ix("ByNameNoCase", {"Name", "Num"}, true),
                   ix("ByName", {"Name", "Num"}, false), ix("ByNameDesc", {"Name", "Num"}, false, false, true)};
    create(def, scratch);

    struct Row {
        int id;
        QString name;   // null: no value
        int num;
    };
    // Seven names over 3000 records give runs of about 430 equal names each, with Num from 0 to 2
    // splitting them only three ways; three spellings of adam differ only in case, and the null
    // entry leaves Name without a value.
    const QStringList names{"adam", "Adam", "ADAM", "beth", "Carl", QString(), "carl"};
    QList<Row> rows;
    // A fixed seed makes the same 3000 rows on every run, so a failure can be repeated.
    QRandomGenerator rng(7);
    Table t;
    t.setDatabaseName(kAlias);
    t.setTableName("People");
    t.setScratch(scratch);
    t.open();
    t.startTransaction();
    for (int id = 1; id <= 3000; ++id) {
        const Row r{id, names[int(rng.bounded(names.size()))], int(rng.bounded(3))};
        rows << r;
        t.append();
        t.fieldByName("Id").setAsInteger(r.id);
        // A null name skips the setter, so the field stays null rather than holding an empty
        // string.
        if (!r.name.isNull())
            t.fieldByName("Name").setAsString(r.name);
        t.fieldByName("Num").setAsInteger(r.num);
        t.post();
    }
    t.commit();

    // Mirrors the index's name order: a null sorts before any value, so for a null a and non-null
    // b the result is 0 - 1 = -1. With case, QString::compare orders by UTF-16 code, putting
    // "ADAM" before "Adam" before "Carl" before "adam".
    auto cmpName = [&](const QString &a, const QString &b) {
        if (a.isNull() || b.isNull())
            return int(!a.isNull()) - int(!b.isNull());   // null first
        return nocase ? a.compare(b, Qt::CaseInsensitive) : a.compare(b);
    };
    // Names, then Num, decide the order, both negated for a descending index, but equal keys
    // always fall back to ascending id; two rows with the same name and Num, ids 5 and 9, come out
    // 5 then 9 in both directions.
    std::stable_sort(rows.begin(), rows.end(), [&](const Row &a, const Row &b) {
        int c = cmpName(a.name, b.name);
        if (c == 0)
            c = a.num - b.num;
        if (descending)
            c = -c;
        return c == 0 ? a.id < b.id : c < 0;
    });
    QList<int> expected;
    for (const Row &r : rows)
        expected << r.id;

    // The index is chosen only after the commit, on the already open table, so the pass is checked
    // against rows already stored.
    t.setIndexName(index);
    QCOMPARE(t.recordCount(), 3000);
    QCOMPARE(passIds(t, "Id"), expected);

    // A range over long runs: "from" and "to" follow the index order.
    const QString from = descending ? QStringLiteral("beth") : QStringLiteral("Adam");
    // From and to are swapped for the descending index so that from always comes first in the
    // index's own order.
    const QString to = descending ? QStringLiteral("Adam") : QStringLiteral("beth");
    // The sign flips both tests for the descending index so that the same names, "Adam" through
    // "beth", are selected either way. Null names fall outside: cmpName(null, "Adam") is -1,
    // failing the lower bound ascending and the upper bound descending.
    const int sign = descending ? -1 : 1;
    QList<int> inRange;
    // Walking the rows already sorted into index order keeps inRange in the order the ranged pass
    // must give. With case, "Carl" lies between "Adam" and "beth" and is kept while "ADAM" is not;
    // without case, "Carl" sorts after "beth" and is left out.
    for (const Row &r : rows)
        if (sign * cmpName(r.name, from) >= 0 && sign * cmpName(r.name, to) <= 0)
            inRange << r.id;
    // Guards that the range really spans long runs crossing several batches; about four of the
    // seven names fall inside, near 1700 records.
    QVERIFY(inRange.size() > 500);
    // One value at each end sets a range on the leading Name field only, so every Num of a
    // matching name is included.
    t.setRange({from}, {to});
    QCOMPARE(t.recordCount(), inRange.size());
    QCOMPARE(passIds(t, "Id"), inRange);
}

// A pass that reads another field only after some batches still reads every value right.
void TestTable::fieldFirstReadLateInPass()
{
    TableDef def;
    def.name = "Wide";
    def.fields = {fd("Id", FieldType::Integer), fd("A", FieldType::String, 10), fd("B", FieldType::Integer),
                  fd("C", FieldType::Memo)};
    def.indexes = {ix({}, {"Id"})};
    // Created with no scratch flag, this table keeps only the key in its secondary indexes; the
    // Memo field C sits beside the plain ones.
    create(def);
    Table t;
    t.setDatabaseName(kAlias);
    t.setTableName("Wide");
    t.open();
    t.startTransaction();
    for (int i = 1; i <= 3000; ++i) {
        t.append();
        t.fieldByName("Id").setAsInteger(i);
        t.fieldByName("A").setAsString(QString::number(i * 7));
        t.fieldByName("B").setAsInteger(i * 3);
        t.fieldByName("C").setAsString(QStringLiteral("memo %1").arg(i));
        t.post();
    }
    t.commit();
    // Closing and reopening means the pass reads back what was stored rather than starting from
    // the table as the inserts left it.
    t.close();
    t.open();
    // The four Field handles are taken once and reused; their values must follow whichever record
    // is current as the pass moves.
    Field id = t.fieldByName("Id"), a = t.fieldByName("A"), b = t.fieldByName("B"), c = t.fieldByName("C");
    int n = 0;
    for (t.first(); !t.eof(); t.next()) {
        ++n;
        QCOMPARE(id.asInteger(), n);
        // B is first read at record 1501 and A at record 2501, well into the pass; each must still
        // give its own record's value.
        if (n > 1500)
            QCOMPARE(b.asInteger(), n * 3);
        if (n > 2500)
            QCOMPARE(a.asString(), QString::number(n * 7));
    }
    QCOMPARE(n, 3000);
    // No index is named, so the single value searches the primary index on Id.
    QVERIFY(t.findKey({1234}));
    QCOMPARE(c.asString(), QString("memo 1234"));
    t.edit();                       // the record being edited holds every field
    // Only B changes; the checks after the post show that the memo and A are still the record's
    // own values.
    b.setAsInteger(-1);
    t.post();
    QCOMPARE(c.asString(), QString("memo 1234"));
    QCOMPARE(a.asString(), QString::number(1234 * 7));
}

void TestTable::lastFirstAndEof()
{
    // The gift table holds 30 records, Gift_ID 1 to 30; with this index they run from 1 first to
    // 30 last.
    fillGifts();
    Table t;
    t.setDatabaseName(kAlias);
    t.setTableName("AWCBDET1");
    // The index is named here in lower case while the other tests write CBTax; the open is
    // expected to find it all the same.
    t.setIndexName("cbtax");
    t.open();
    // On this table last() leaves eof true while making the final record current.
    t.last();
    QVERIFY(t.eof());
    QCOMPARE(t.fieldByName("Gift_ID").asInteger(), 30);
    t.first();
    QVERIFY(t.bof());
    QVERIFY(!t.eof());
    QCOMPARE(t.fieldByName("Gift_ID").asInteger(), 1);
    // From record 1, 29 steps reach record 30 without eof; the step after sets eof and leaves
    // record 30 current.
    for (int i = 0; i < 29; ++i)
        t.next();
    QVERIFY(!t.eof());
    t.next();
    QVERIFY(t.eof());
    QCOMPARE(t.fieldByName("Gift_ID").asInteger(), 30);   // the last record stays current

    // Once the table is emptied, first and last both give eof rather than raising.
    t.emptyTable();
    t.first();
    QVERIFY(t.eof());
    QVERIFY(t.isEmpty());
    t.last();
    QVERIFY(t.eof());
}

void TestTable::keySearchOnMixedKey()
{
    fillGifts();
    Table t;
    t.setDatabaseName(kAlias);
    t.setTableName("AWCBDET1");
    t.setIndexName("CBTax");
    t.open();

    // All three leading values, the integer given as text, the family without case.
    QVERIFY(t.findKey({QString("f1"), QString("2"), QDate(2024, 3, 4)}));
    QCOMPARE(t.fieldByName("Family_Number").asString(), QString("F1"));
    QCOMPARE(t.fieldByName("Individual_Number").asInteger(), 2);
    QCOMPARE(t.fieldByName("Posted_Date").asDate(), QDate(2024, 3, 4));
    // The amount is compared as a raw Currency value, so no rounding through a floating-point
    // number takes part.
    QCOMPARE(t.fieldByName("Fund_Amount").asCurrency(), Currency::fromRaw(250009));

    // Fewer values: the first record whose leading fields match.
    QVERIFY(t.findKey({QString("F2")}));
    QCOMPARE(t.fieldByName("Gift_ID").asInteger(), 11);

    // Not found: false, and the record found before stays current.
    QVERIFY(!t.findKey({QString("F2"), 3}));
    QVERIFY(!t.findKey({QString("F1"), 1, QDate(2024, 2, 29)}));
    // Two failed searches in a row leave the cursor on Gift_ID 11, found before them.
    QCOMPARE(t.fieldByName("Gift_ID").asInteger(), 11);

    // The primary index: a text key converted to the integer field.
    t.setIndexName(QString());
    QVERIFY(t.findKey({QString("17")}));
    QCOMPARE(t.fieldByName("Family_Number").asString(), QString("f2"));
    QVERIFY(!t.findKey({QString("99")}));
    // The failed search for 99 leaves the earlier match, 17, current.
    QCOMPARE(t.fieldByName("Gift_ID").asInteger(), 17);
}

void TestTable::keySearchBadValues_data()
{
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<ErrorKind>("kind");
    QTest::addColumn<QString>("names");   // what the message names
    // A conversion error quotes the value that failed; an invalid key, whether too many values or
    // none, names the table.
    QTest::addRow("text for the integer field")
        << QVariantList{QString("F1"), QString("abc")} << ErrorKind::Conversion << "'abc'";
    QTest::addRow("not a date")
        << QVariantList{QString("F1"), 1, QString("31/31/2024")} << ErrorKind::Conversion << "'31/31/2024'";
    QTest::addRow("more values than key fields")
        << QVariantList{QString("F1"), 1, QDate(2024, 3, 1), 1, 5} << ErrorKind::InvalidKey << "AWCBDET1";
    QTest::addRow("no values") << QVariantList{} << ErrorKind::InvalidKey << "AWCBDET1";
}

void TestTable::keySearchBadValues()
{
    QFETCH(QVariantList, values);
    QFETCH(ErrorKind, kind);
    QFETCH(QString, names);
    fillGifts();
    Table t;
    t.setDatabaseName(kAlias);
    t.setTableName("AWCBDET1");
    t.setIndexName("CBTax");
    t.open();
    // Positioning on Gift_ID 30 first lets the check after the failed search show that the cursor
    // did not move.
    QVERIFY(t.findKey({QString("F3"), 2, QDate(2024, 3, 5)}));
    const Raised search = raisedBy([&] { t.findKey(values); });
    QVERIFY2(search.kind == kind && search.message.contains(names), qPrintable(search.message));
    QCOMPARE(t.fieldByName("Gift_ID").asInteger(), 30);
    // The same bad values at both ends of a range must raise the same kind and message as the
    // search.
    const Raised range = raisedBy([&] { t.setRange(values, values); });
    QVERIFY2(range.kind == kind && range.message.contains(names), qPrintable(range.message));
}

void TestTable::rangeIncludesBothEnds_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QList<int>>("ids");
    // Records 6 to 10 are F1, individual 2, one per day from Mar 1 to Mar 5, so Mar 2 through Mar
    // 4 gives 7, 8 and 9, both ends included.
    QTest::addRow("both ends included") << QDate(2024, 3, 2) << QDate(2024, 3, 4) << QList<int>{7, 8, 9};
    QTest::addRow("one day") << QDate(2024, 3, 5) << QDate(2024, 3, 5) << QList<int>{10};
    QTest::addRow("wider than the data") << QDate(2023, 1, 1) << QDate(2025, 1, 1) << QList<int>{6, 7, 8, 9, 10};
    // A range whose start lies after its end selects nothing rather than raising.
    QTest::addRow("from after to") << QDate(2024, 3, 4) << QDate(2024, 3, 2) << QList<int>{};
    QTest::addRow("outside the data") << QDate(2024, 4, 1) << QDate(2024, 4, 30) << QList<int>{};
}

void TestTable::rangeIncludesBothEnds()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QList<int>, ids);
    fillGifts();
    Table t;
    t.setDatabaseName(kAlias);
    t.setTableName("AWCBDET1");
    t.setIndexName("CBTax");
    t.open();
    // The contributor's family number as the suite stores it, but searched without case.
    t.setRange({QString("f1"), 2, from}, {QString("F1"), QString("2"), to});
    QCOMPARE(t.recordCount(), ids.size());
    QCOMPARE(passIds(t), ids);
    // A range on the leading field only.
    t.setRange({QString("F2")}, {QString("F3")});
    // F2 and F3 together hold 20 of the 30 gifts, F1 the other 10.
    QCOMPARE(t.recordCount(), 20);
    t.cancelRange();
    QCOMPARE(t.recordCount(), 30);
}

void TestTable::filterSelectsRecords_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QList<int>>("ids");
    // A comparison with a null value is never true.
    QTest::addRow("not equal") << "LevelID<>3" << QList<int>{1, 2, 4};
    // Keywords and field names match whatever their case, but the text literal 'Beta' is still
    // compared with case.
    QTest::addRow("keywords without case") << "levelid >= 2 AnD name = 'Beta'" << QList<int>{2};
    QTest::addRow("text compared with case") << "Name = 'beta'" << QList<int>{};
    // A doubled quote inside a literal stands for one quote, and square brackets may enclose a
    // field name.
    QTest::addRow("quote inside text") << "[Name] = 'It''s'" << QList<int>{4};
    // Parent ID above 10 selects orgs 5 and 6; not (LevelID < 3) selects 3 and 5 but not org 6,
    // whose null level makes the comparison untrue; together 3, 5 and 6.
    QTest::addRow("field name with a blank") << "\"Parent ID\" > 10 or not (LevelID < 3)" << QList<int>{3, 5, 6};
    // Written as = NULL, the test selects the record whose level is null, org 6.
    QTest::addRow("null") << "LevelID = NULL" << QList<int>{6};
    QTest::addRow("is not null") << "LevelID IS NOT NULL and LevelID <= 2" << QList<int>{1, 2, 4};
    // Level 1 or 2 gives orgs 1, 2 and 4; excluding Alpha drops org 1, leaving 2 and 4.
    QTest::addRow("parentheses") << "(LevelID = 1 or LevelID = 2) and not Name = 'Alpha'" << QList<int>{2, 4};
    QTest::addRow("number as text for an integer field") << "LevelID = '3'" << QList<int>{3, 5};
    // Two NOTs plus 62 parentheses make 64 levels, the deepest accepted; the double negation keeps
    // LevelID = 3, so orgs 3 and 5.
    QTest::addRow("parentheses and NOT 64 deep")
        << QString("not ").repeated(2) + QString("(").repeated(62) + "LevelID = 3" + QString(")").repeated(62)
        << QList<int>{3, 5};
}

void TestTable::filterSelectsRecords()
{
    QFETCH(QString, filter);
    QFETCH(QList<int>, ids);
    TableDef def;
    def.name = "aworname";
    def.fields = {fd("OrgID", FieldType::Integer), fd("Name", FieldType::String, 40), fd("LevelID", FieldType::Integer),
                  fd("Parent ID", FieldType::Integer)};
    // No index is selected on the open table, so passes run on the primary index and the expected
    // ids ascend.
    def.indexes = {ix({}, {"OrgID"}), ix("ByName", {"Name"}, true)};
    create(def);
    Table t;
    t.setDatabaseName(kAlias);
    t.setTableName("aworname");
    t.open();
    // The level is a QVariant so that org 6 can be given a null through setValue.
    const struct {
        int id;
        const char *name;
        QVariant level;
        int parent;
    } orgs[] = {{1, "Alpha", 1, 0}, {2, "Beta", 2, 1}, {3, "Gamma", 3, 2}, {4, "It's", 2, 1}, {5, "Delta", 3, 11},
                {6, "Null level", QVariant(), 12}};
    for (const auto &o : orgs) {
        t.append();
        t.fieldByName("OrgID").setAsInteger(o.id);
        t.fieldByName("Name").setAsString(o.name);
        t.fieldByName("LevelID").setValue(o.level);
        t.fieldByName("Parent ID").setAsInteger(o.parent);
        t.post();
    }
    t.setFilter(filter);
    t.setFiltered(true);
    // With the filter in force, recordCount counts only the records it selects.
    QCOMPARE(t.recordCount(), ids.size());
    QCOMPARE(passIds(t, "OrgID"), ids);
    t.setFiltered(false);
    QCOMPARE(t.recordCount(), 6);
}

void TestTable::badFilterIsRejected_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("error");
    QTest::addRow("missing operand") << "LevelID <>" << "Invalid filter expression";
    QTest::addRow("unknown field") << "Level = 3" << "unknown field 'Level'";
    QTest::addRow("unterminated text") << "Name = 'abc" << "Invalid filter expression";
    QTest::addRow("open parenthesis") << "(LevelID = 1" << "Invalid filter expression";
    // Text after a complete expression is refused with the same message as any other malformed
    // filter.
    QTest::addRow("SQL after the expression") << "LevelID = 1; DELETE FROM records" << "Invalid filter expression";
    QTest::addRow("SQL in a name") << "[Name] = 1 or 1=1) --" << "Invalid filter expression";
    // Only this row raises a conversion error; its message quotes the literal the integer field
    // cannot take.
    QTest::addRow("text for an integer field") << "LevelID = 'x'" << "'x'";
    // Deep nesting is refused before it can exhaust the stack.
    QTest::addRow("parentheses 100000 deep")
        << QString("(").repeated(100000) + "LevelID = 1" + QString(")").repeated(100000) << "nested more than 64 deep";
    // One NOT more than the 64 levels accepted in the filterSelectsRecords rows.
    QTest::addRow("NOT 65 times") << QString("not ").repeated(65) + "LevelID = 1" << "nested more than 64 deep";
    // Within those 64 levels, but deeper than the database's parser goes.
    QTest::addRow("AND and OR in turn 30 deep")
        << QString("LevelID = 1 or Name = 'a' and (").repeated(30) + "LevelID = 2" + QString(")").repeated(30)
        << "nest too deep for the database";
}

void TestTable::badFilterIsRejected()
{
    QFETCH(QString, filter);
    QFETCH(QString, error);
    TableDef def;
    def.name = "aworname";
    def.fields = {fd("OrgID", FieldType::Integer), fd("Name", FieldType::String, 40), fd("LevelID", FieldType::Integer)};
    def.indexes = {ix({}, {"OrgID"})};
    create(def);
    Table t;
    t.setDatabaseName(kAlias);
    t.setTableName("aworname");
    t.open();
    for (int id = 1; id <= 3; ++id) {
        t.append();
        t.fieldByName("OrgID").setAsInteger(id);
        t.fieldByName("LevelID").setAsInteger(id);
        t.post();
    }
    // A valid filter is put in force first, so the checks below can show a refused filter leaves
    // it in place: LevelID above 1 keeps records 2 and 3.
    t.setFilter("LevelID > 1");
    t.setFiltered(true);
    const Raised raised = raisedBy([&] { t.setFilter(filter); });
    QVERIFY2(raised.message.contains(error), qPrintable(raised.message));
    // The literal the field cannot take is a conversion error; the others name the table.
    const bool conversion = filter == "LevelID = 'x'";
    QVERIFY2((raised.kind == ErrorKind::Conversion) == conversion, qPrintable(raised.message));
    if (!conversion)
        QVERIFY2(raised.message.contains("aworname"), qPrintable(raised.message));
    QCOMPARE(t.filter(), QString("LevelID > 1"));   // the old filter stays in force
    QCOMPARE(t.recordCount(), 2);
    t.setFiltered(false);
    QCOMPARE(t.recordCount(), 3);

    // Set while closed, the text is checked when the table opens.
    t.close();
    // Setting the filter while closed is expected not to raise; the open that follows raises and
    // leaves the table inactive.
    t.setFilter(filter);
    const QString atOpen = errorOf([&] { t.open(); });
    QVERIFY2(atOpen.contains(error), qPrintable(atOpen));
    QVERIFY(!t.active());
}

void TestTable::locateAndFieldNamesIgnoreCase()
{
    TableDef def;
    def.name = "AWCBTABL";
    def.fields = {fd("Fund_Number", FieldType::Integer), fd("Fund_Description", FieldType::String, 40),
                  fd("Fund_Code", FieldType::String, 10)};
    def.indexes = {ix({}, {"Fund_Number"})};
    // Created as AWCBTABL but opened as awcbtabl, so the table name must match without case, as do
    // the field names at the appends.
    create(def);
    Table t;
    t.setDatabaseName(kAlias);
    t.setTableName("awcbtabl");
    t.open();
    // The second and third descriptions differ only in case, so which one a locate finds shows how
    // it compares.
    const QStringList descriptions{"General", "Building Fund - 42", "building fund - 42", "Missions - 1234567"};
    for (int i = 0; i < descriptions.size(); ++i) {
        t.append();
        t.fieldByName("FUND_NUMBER").setAsInteger(10 * (i + 1));
        t.fieldByName("fund_description").setAsString(descriptions[i]);
        t.post();
    }
    // By default locate ignores case and stops at the first match in index order, Fund_Number 20
    // rather than 30.
    QVERIFY(t.locate("Fund_Description", QString("BUILDING FUND - 42")));
    QCOMPARE(t.fieldByName("Fund_Number").asInteger(), 20);   // the first match in index order
    // With false as the third argument only the exact-case text matches, so the lower-case
    // description at 30 is found.
    QVERIFY(t.locate("fund_description", QString("building fund - 42"), false));
    QCOMPARE(t.fieldByName("Fund_Number").asInteger(), 30);
    // A failed locate leaves the previous match, 30, current.
    QVERIFY(!t.locate("Fund_Description", QString("Camp")));
    QCOMPARE(t.fieldByName("Fund_Number").asInteger(), 30);
    QCOMPARE(t.fieldByName("fund_number").fieldName(), QString("Fund_Number"));
    // findField answers nullptr for an unknown name, while fieldByName raises with a message
    // naming the field and the table.
    QVERIFY(t.findField("FUND_CODE") != nullptr);
    QVERIFY(t.findField("Fund_Name") == nullptr);
    const QString message = errorOf([&] { t.fieldByName("Fund_Name"); });
    QVERIFY2(message.contains("Fund_Name") && message.contains("AWCBTABL", Qt::CaseInsensitive), qPrintable(message));
    QVERIFY(!errorOf([&] { t.locate("Nope", 1); }).isEmpty());
}

void TestTable::keyViolationKeepsRecordInInsertState()
{
    fillGifts();
    Table t;
    t.setDatabaseName(kAlias);
    t.setTableName("AWCBDET1");
    t.open();
    t.append();
    // Gift_ID 5 already exists in the filled table, so this post breaks the primary key.
    t.fieldByName("Gift_ID").setAsInteger(5);
    t.fieldByName("Family_Number").setAsString("NEW");
    const Raised violation = raisedBy([&] { t.post(); });
    QVERIFY2(violation.kind == ErrorKind::KeyViolation && violation.message.contains("AWCBDET1"),
             qPrintable(violation.message));
    // The refused record stays in insert state with its values, so the caller can correct it and
    // post again, or cancel.
    QCOMPARE(t.state(), TableState::Insert);
    QCOMPARE(t.fieldByName("Family_Number").asString(), QString("NEW"));
    t.cancel();
    QCOMPARE(t.state(), TableState::Browse);
    QCOMPARE(t.recordCount(), 30);
    // The stored record 5 is unchanged by the refused insert.
    QVERIFY(t.findKey({5}));
    QCOMPARE(t.fieldByName("Family_Number").asString(), QString("F1"));

    // Corrected, the same record posts.
    t.append();
    t.fieldByName("Gift_ID").setAsInteger(31);
    t.fieldByName("Family_Number").setAsString("NEW");
    t.post();
    QCOMPARE(t.recordCount(), 31);

    // A required field left empty.
    t.append();
    // A record appended with no values leaves the required Gift_ID empty, and the post raises
    // rather than storing it.
    const Raised required = raisedBy([&] { t.post(); });
    QVERIFY2(required.kind == ErrorKind::MissingValue && required.message.contains("Gift_ID"),
             qPrintable(required.message));
    t.cancel();
    // After cancel the table is back to browsing, where writing a field raises.
    QVERIFY(!errorOf([&] { t.fieldByName("Gift_ID").setAsInteger(1); }).isEmpty());   // not in edit state
}

void TestTable::editAndDelete()
{
    fillGifts();
    Table t;
    t.setDatabaseName(kAlias);
    t.setTableName("AWCBDET1");
    t.setIndexName("CBTax");
    t.open();
    // The F3, individual 1, Mar 3 gift is Gift_ID 23.
    QVERIFY(t.findKey({QString("F3"), 1, QDate(2024, 3, 3)}));
    t.edit();
    t.fieldByName("Posted_Flag").setAsString("1");
    t.fieldByName("Posted_Date").setAsDate(QDate(2024, 3, 9));   // moves in the index
    t.post();
    // Reopening checks the new date from what was stored, not from the edited buffer.
    t.close();
    t.open();
    QVERIFY(t.findKey({QString("F3"), 1, QDate(2024, 3, 9)}));
    QCOMPARE(t.fieldByName("Gift_ID").asInteger(), 23);
    QCOMPARE(t.fieldByName("Posted_Flag").asString(), QString("1"));
    // Next moves on from the record's new place in the index, reaching Gift_ID 26.
    t.next();
    QCOMPARE(t.fieldByName("Gift_ID").asInteger(), 26);   // the pass goes on from the new key
    // Deleting the current record makes the following one, 27, current.
    t.deleteRecord();
    QCOMPARE(t.fieldByName("Gift_ID").asInteger(), 27);
    QCOMPARE(t.recordCount(), 29);
}

// What the caller did wrong, or what another program did meanwhile, is
// told by the error's kind; the message names the table.
void TestTable::misuseRaisesItsKind_data()
{
    QTest::addColumn<TableAction>("action");
    QTest::addColumn<ErrorKind>("kind");
    QTest::addColumn<QString>("names");
    const QString gifts = QStringLiteral("AWCBDET1");
    QTest::addRow("read while closed") << TableAction([](Table &t) {
        t.close();
        t.first();
    }) << ErrorKind::NotOpen << gifts;
    // A Field handle taken while open raises NotOpen once the table is closed.
    QTest::addRow("field kept past the close") << TableAction([](Table &t) {
        const Field id = t.fieldByName("Gift_ID");
        t.close();
        id.asInteger();
    }) << ErrorKind::NotOpen << gifts;
    QTest::addRow("renamed while open") << TableAction([](Table &t) { t.setTableName("Other"); })
                                        << ErrorKind::WrongState << gifts;
    QTest::addRow("posted while browsing") << TableAction([](Table &t) { t.post(); }) << ErrorKind::WrongState
                                           << gifts;
    QTest::addRow("field written while browsing")
        << TableAction([](Table &t) { t.fieldByName("Fund_Number").setAsInteger(1); }) << ErrorKind::WrongState
        << gifts;
    // Emptying the table leaves no record to edit.
    QTest::addRow("empty table edited") << TableAction([](Table &t) {
        t.emptyTable();
        t.edit();
    }) << ErrorKind::WrongState << gifts;
    QTest::addRow("second transaction") << TableAction([](Table &t) {
        t.startTransaction();
        t.startTransaction();
    }) << ErrorKind::WrongState << gifts;
    QTest::addRow("unknown field name") << TableAction([](Table &t) { t.fieldByName("Nope"); })
                                        << ErrorKind::MissingField << gifts;
    // Field numbers count from 0; 7 is past the gift table's last field.
    QTest::addRow("field number past the last") << TableAction([](Table &t) { t.field(7); })
                                                << ErrorKind::MissingField << gifts;
    QTest::addRow("located by an unknown field") << TableAction([](Table &t) { t.locate("Nope", 1); })
                                                 << ErrorKind::MissingField << gifts;
    QTest::addRow("unknown index") << TableAction([](Table &t) { t.setIndexName("Nope"); })
                                   << ErrorKind::MissingIndex << gifts;
    // Another connection deletes Gift_ID 1 after the edit began; peerWrite must return 0, and the
    // post then raises RecordDeleted.
    QTest::addRow("record deleted by another program") << TableAction([](Table &t) {
        t.first();
        t.edit();
        t.fieldByName("Fund_Number").setAsInteger(1);
        QCOMPARE(peerWrite(t.fileName(), "DELETE FROM records WHERE \"Gift_ID\" = 1"), 0);
        t.post();
    }) << ErrorKind::RecordDeleted << gifts;
    // A definition with no fields is refused, and the message names that definition, not the gift
    // table.
    QTest::addRow("table without fields") << TableAction([](Table &t) {
        t.close();
        TableDef empty;
        empty.name = "NoFields";
        t.createTable(empty);
    }) << ErrorKind::InvalidDefinition << "NoFields";
}

void TestTable::misuseRaisesItsKind()
{
    QFETCH(TableAction, action);
    QFETCH(ErrorKind, kind);
    QFETCH(QString, names);
    fillGifts();
    Table t;
    t.setDatabaseName(kAlias);
    t.setTableName("AWCBDET1");
    t.open();
    // raisedBy runs the action and reports the kind and message of what it raised.
    const Raised raised = raisedBy([&] { action(t); });
    QVERIFY2(raised.kind == kind && raised.message.contains(names), qPrintable(raised.message));
}

void TestTable::autoIncrementAndTransactions()
{
    TableDef def;
    def.name = "ExtractTable";
    def.fields = {fd("Record_ID", FieldType::AutoInc), fd("Congregation ID", FieldType::String, 30),
                  fd("Project Description", FieldType::String, 25), fd("Gift Date", FieldType::Date),
                  fd("Gift Amount", FieldType::Currency)};
    def.indexes = {ix({}, {"Record_ID"}), ix("Sort_Index", {"Congregation ID", "Gift Date", "Project Description"}, true)};
    create(def, true);
    Table t;
    t.setDatabaseName(kAlias);
    t.setTableName("ExtractTable");
    t.setScratch(true);
    // The cache size is given in KiB, before the open.
    t.setCacheSizeKiB(65536);
    t.open();
    t.setIndexName("Sort_Index");
    t.startTransaction();
    const QStringList congregations{"b-2", "A-1", "a-1"};
    for (int i = 0; i < 3; ++i) {
        t.append();
        // Forty x's appended to each id make the text longer than the field's 30 characters; the
        // check at the end shows the stored value cut to 30.
        t.fieldByName("Congregation ID").setAsString(congregations[i] + QString(40, QLatin1Char('x')));
        t.fieldByName("Gift Date").setAsDate(QDate(2024, 1, 3 - i));
        t.post();
        // Record_ID is assigned at each post, counting 1, 2, 3.
        QCOMPARE(t.fieldByName("Record_ID").asInteger(), i + 1);
    }
    // Read in index order while the transaction that fills it is still open.
    QCOMPARE(passIds(t, "Record_ID"), (QList<int>{3, 2, 1}));
    t.rollback();
    QCOMPARE(t.recordCount(), 0);
    // indexSql reads the index's definition from the database file; the scratch index carries Gift
    // Amount even though it is no key field.
    QVERIFY(indexSql(t.fileName(), "index_1").contains("\"Gift Amount\""));

    // Ids 3 and 2 come first again after this fill, so the numbers used in the rolled-back
    // transaction are handed out once more.
    t.startTransaction();
    for (int i = 0; i < 3; ++i) {
        t.append();
        t.fieldByName("Congregation ID").setAsString(congregations[i] + QString(40, QLatin1Char('x')));
        t.fieldByName("Gift Date").setAsDate(QDate(2024, 1, 3 - i));
        t.post();
    }
    t.commit();
    // The scratch table's index carries the row id and the other fields after the key.
    QCOMPARE(indexSql(t.fileName(), "index_1"),
             QString("CREATE INDEX \"index_1\" ON records (\"Congregation ID\", \"Gift Date\", \"Project Description\", "
                     "\"Record_ID\", \"Gift Amount\")"));
    t.close();
    // An index name set while closed, in other case, takes effect at the open.
    t.setIndexName("sort_index");
    t.open();
    // Without case: "a-1" (Jan 1) before "A-1" (Jan 2), then "b-2".
    QList<int> ids = passIds(t, "Record_ID");
    QCOMPARE(ids.size(), 3);
    QCOMPARE(ids.mid(0, 2), (QList<int>{3, 2}));
    t.first();
    QCOMPARE(t.fieldByName("Congregation ID").asString().size(), 30);
}

// A Transaction keeps what it wrote only when committed; leaving its scope
// by return or by throw rolls the rows back, and the table takes a new
// transaction afterwards.
void TestTable::transactionEndsWithItsScope_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QList<int>>("kept");
    QTest::addRow("committed") << "commit" << QList<int>{1, 2, 3};
    QTest::addRow("left by return") << "return" << QList<int>{1};
    QTest::addRow("left by throw") << "throw" << QList<int>{1};
}

void TestTable::transactionEndsWithItsScope()
{
    QFETCH(QString, way);
    QFETCH(QList<int>, kept);
    create(giftDef());
    Table t;
    t.setDatabaseName(kAlias);
    t.setTableName("AWCBDET1");
    t.open();
    addGift(t, 1, "F1", 1, QDate(2024, 3, 1), 101, 10000);   // committed on its own

    auto write = [&] {
        Transaction transaction(t);
        addGift(t, 2, "F1", 1, QDate(2024, 3, 2), 101, 20000);
        addGift(t, 3, "F2", 1, QDate(2024, 3, 3), 101, 30000);
        // Throwing out of the lambda leaves the Transaction's scope by exception, without a
        // commit.
        if (way == "throw")
            throw EngineError(ErrorKind::Other, QStringLiteral("stopped"));
        if (way == "commit")
            transaction.commit();
    };
    // errorOf catches what write throws and gives its message, empty when nothing was thrown.
    const QString error = errorOf(write);
    QCOMPARE(error, way == "throw" ? QStringLiteral("stopped") : QString());
    // In every way no transaction is left open afterwards.
    QVERIFY(!t.inTransaction());
    QCOMPARE(passIds(t), kept);

    // Another connection sees the same rows: nothing is left uncommitted.
    Table other;
    other.setDatabaseName(kAlias);
    other.setTableName("AWCBDET1");
    other.open();
    QCOMPARE(passIds(other), kept);
    other.close();

    // The table starts a new transaction as usual, and its commit adds one record to the kept
    // ones.
    t.startTransaction();
    addGift(t, 4, "F3", 1, QDate(2024, 3, 4), 101, 40000);
    t.commit();
    QCOMPARE(t.recordCount(), int(kept.size()) + 1);
}

// QTEST_GUILESS_MAIN builds a main that runs every private slot under a QCoreApplication, with no
// GUI.
QTEST_GUILESS_MAIN(TestTable)
#include "tst_table.moc"
