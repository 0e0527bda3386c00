// The SQL text a table component runs, from index and field descriptions
// alone: seek conditions, orders and whole statements.

#include "data/Engine.h"
#include "data/TableSql.h"

#include <QTest>

#include <optional>

using namespace data;
using namespace data::detail;

namespace {

// Gift_ID, Family_Number (text), Posted_Date.
QList<FieldDef> giftFields()
{
    // The field order matters: giftIndex() lines its collation list up with it, and the
    // columnFields indices 0, 1 and 2 in queryText refer to these three fields.
    return {FieldDef{QStringLiteral("Gift_ID"), FieldType::Integer, 0, false},
            FieldDef{QStringLiteral("Family_Number"), FieldType::String, 10, false},
            FieldDef{QStringLiteral("Posted_Date"), FieldType::Date, 0, false}};
}

// An index on `keyFields` of giftFields(); `familyCollation` is how the
// records table declares Family_Number.
IndexInfo giftIndex(const QStringList &keyFields, bool nocase, bool desc, const QString &familyCollation)
{
    // Only the name, key fields, case rule and direction are set; the error test relies on "Key"
    // and "Gifts" appearing in its message.
    IndexDef def;
    def.name = QStringLiteral("Key");
    def.fields = keyFields;
    def.caseInsensitive = nocase;
    def.descending = desc;
    // The collation list runs parallel to giftFields(), so only Family_Number can differ from
    // BINARY; that is what lets a NOCASE index land on a NOCASE or a BINARY column.
    return describeIndex(def, QStringLiteral("index_1"), giftFields(),
                         {QStringLiteral("BINARY"), familyCollation, QStringLiteral("BINARY")}, QStringLiteral("Gifts"));
}

// Bindings as letters: F from, T to, K key, A anchor key, R anchor row id,
// P filter parameter, L limit, V located value; each with its index but R and L.
QString bindText(const QList<BindOp> &binds)
{
    // Renders each bind in emission order, so the comparison checks both the sources and the order
    // of the placeholders; an empty bind list yields an empty string, which the rows with no
    // parameters expect.
    QStringList out;
    for (const BindOp &b : binds) {
        switch (b.source) {
        case FromValue: out << QStringLiteral("F%1").arg(b.index); break;
        case ToValue: out << QStringLiteral("T%1").arg(b.index); break;
        case KeyValue: out << QStringLiteral("K%1").arg(b.index); break;
        case AnchorKey: out << QStringLiteral("A%1").arg(b.index); break;
        case AnchorRowid: out << QStringLiteral("R"); break;
        case FilterParam: out << QStringLiteral("P%1").arg(b.index); break;
        case LimitParam: out << QStringLiteral("L"); break;
        case LocateValue: out << QStringLiteral("V%1").arg(b.index); break;
        }
    }
    return out.join(QLatin1Char(' '));
}

// One key column, used for the single-column and DESC cases.
const QStringList kByGiftId{QStringLiteral("Gift_ID")};
// Two key columns, so m = 2 compares both and m = 1 only Family_Number.
const QStringList kByFamily{QStringLiteral("Family_Number"), QStringLiteral("Posted_Date")};

} // namespace

class TestTableSql : public QObject {
    Q_OBJECT
private slots:
    void seekCondition_data();
    void seekCondition();
    void orderBy_data();
    void orderBy();
    void queryText_data();
    void queryText();
    void writeStatements();
    void indexNamingUnknownFieldIsRejected();
};

void TestTableSql::seekCondition_data()
{
    QTest::addColumn<QStringList>("keyFields");   // empty: no index
    QTest::addColumn<bool>("nocase");
    QTest::addColumn<bool>("desc");
    QTest::addColumn<QString>("familyCollation");
    // m is the number of leading key columns compared; 0 leaves only the row id, or nothing at
    // all.
    QTest::addColumn<int>("m");
    QTest::addColumn<bool>("withRowid");
    // A value of 1u marks the first key column as null, as in the "null anchor" and "null range
    // end" rows.
    QTest::addColumn<uint>("nulls");
    QTest::addColumn<bool>("before");
    QTest::addColumn<bool>("strict");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("binds");

    // Not strict and After, one column, no row id: a plain >= with the first range value bound.
    QTest::addRow("one-column key, at or after")
        << kByGiftId << false << false << "BINARY" << 1 << false << 0u << false << false
        << R"("Gift_ID" >= ?)" << "F0";
    // Strict with the row id: a row-value comparison whose tuple carries rowid last, binding the
    // anchor key and then the anchor row id.
    QTest::addRow("one-column key and row id, after")
        << kByGiftId << false << false << "BINARY" << 1 << true << 0u << false << true
        << R"(("Gift_ID",rowid) > (?,?))" << "A0 R";
    // The index collation matches the column's, so SQLite's row-value comparison gives the index
    // order directly.
    QTest::addRow("NOCASE key on a NOCASE column, row values")
        << kByFamily << true << false << "NOCASE" << 2 << true << 0u << false << true
        << R"(("Family_Number","Posted_Date",rowid) > (?,?,?))" << "A0 A1 R";
    // Before and not strict turns the operator into <=; without the row id the tuple holds only
    // the two key columns.
    QTest::addRow("range end, at or before, row values")
        << kByFamily << true << false << "NOCASE" << 2 << false << 0u << true << false
        << R"(("Family_Number","Posted_Date") <= (?,?))" << "F0 F1";
    // The column is BINARY but the index is NOCASE, so a row value cannot carry the collation; the
    // condition is spelled out lexicographically. The first column is bound three times (F0 F0 F0)
    // and the second once (F1).
    QTest::addRow("NOCASE key on a BINARY column, expanded with its collation")
        << kByFamily << true << false << "BINARY" << 2 << false << 0u << false << false
        << R"(("Family_Number" COLLATE NOCASE >= ? AND ("Family_Number" COLLATE NOCASE > ? OR )"
           R"(("Family_Number" COLLATE NOCASE = ? AND "Posted_Date" >= ?))))"
        << "F0 F0 F0 F1";
    // In a DESC key, "after" means smaller values, and nulls, which SQLite sorts first in
    // ascending order, come last; equal keys fall back to rowid > ?, so the anchor key is bound
    // twice, then R.
    QTest::addRow("DESC key, after: smaller values and nulls come later")
        << kByGiftId << false << true << "BINARY" << 1 << true << 0u << false << true
        << R"((("Gift_ID" < ? OR "Gift_ID" IS NULL) OR ("Gift_ID" = ? AND rowid > ?)))" << "A0 A0 R";
    // With a null anchor, every non-null Family_Number sorts after it. Among the null ones, the
    // remaining (Posted_Date, rowid) pair decides, so the binds start at A1 and A0 is never bound.
    QTest::addRow("null anchor on the first key column")
        << kByFamily << true << false << "NOCASE" << 2 << true << 1u << false << true
        << R"(("Family_Number" IS NOT NULL OR ("Family_Number" IS NULL AND )"
           R"(("Posted_Date" > ? OR ("Posted_Date" = ? AND rowid > ?)))))"
        << "A1 A1 R";
    // At or before a null end in ascending order, only nulls qualify, so there is nothing to bind.
    QTest::addRow("null range end, at or before")
        << kByFamily << true << false << "NOCASE" << 1 << false << 1u << true << false
        << R"("Family_Number" IS NULL)" << "";
    // Without an index, the position is the row id alone.
    QTest::addRow("no index: the row id alone")
        << QStringList() << false << false << "BINARY" << 0 << true << 0u << false << true << "rowid > ?" << "R";
    // With no key columns and no row id, the condition is the always-true "1", so callers can
    // still join it with AND.
    QTest::addRow("nothing to compare")
        << kByGiftId << false << false << "BINARY" << 0 << false << 0u << false << false << "1" << "";
}

void TestTableSql::seekCondition()
{
    QFETCH(QStringList, keyFields);
    QFETCH(bool, nocase);
    QFETCH(bool, desc);
    QFETCH(QString, familyCollation);
    QFETCH(int, m);
    QFETCH(bool, withRowid);
    QFETCH(uint, nulls);
    QFETCH(bool, before);
    QFETCH(bool, strict);
    QFETCH(QString, sql);
    QFETCH(QString, binds);

    // The bind source is tied to withRowid: rows that carry the row id model a seek from a record
    // (AnchorKey), the others a range end (FromValue).
    const bool anchor = withRowid;   // a seek from a record binds its key; a range binds its end
    std::optional<IndexInfo> ix;
    if (!keyFields.isEmpty())
        ix = giftIndex(keyFields, nocase, desc, familyCollation);
    QList<BindOp> out;
    // An empty keyFields column passes a null index pointer, the storage-order case.
    const QString text = detail::seekCondition(ix ? &*ix : nullptr, m, withRowid, nulls, before ? Dir::Before : Dir::After,
                                               strict, anchor ? AnchorKey : FromValue, out);
    QCOMPARE(text, sql);
    QCOMPARE(bindText(out), binds);
}

void TestTableSql::orderBy_data()
{
    QTest::addColumn<QStringList>("keyFields");
    QTest::addColumn<bool>("desc");
    QTest::addColumn<bool>("reverse");
    QTest::addColumn<QString>("sql");

    // Every order ends in rowid, which breaks ties between equal keys.
    QTest::addRow("ascending key") << kByFamily << false << false << R"("Family_Number", "Posted_Date", rowid)";
    QTest::addRow("ascending key, reversed")
        << kByFamily << false << true << R"("Family_Number" DESC, "Posted_Date" DESC, rowid DESC)";
    QTest::addRow("descending key") << kByGiftId << true << false << R"("Gift_ID" DESC, rowid)";
    // For a DESC key, reversing drops the DESC from the key and adds it to rowid.
    QTest::addRow("descending key, reversed") << kByGiftId << true << true << R"("Gift_ID", rowid DESC)";
    QTest::addRow("storage order") << QStringList() << false << false << "rowid";
    QTest::addRow("storage order, reversed") << QStringList() << false << true << "rowid DESC";
}

void TestTableSql::orderBy()
{
    QFETCH(QStringList, keyFields);
    QFETCH(bool, desc);
    QFETCH(bool, reverse);
    QFETCH(QString, sql);

    std::optional<IndexInfo> ix;
    if (!keyFields.isEmpty())
        ix = giftIndex(keyFields, false, desc, QStringLiteral("BINARY"));
    QCOMPARE(detail::orderBy(ix ? &*ix : nullptr, reverse), sql);
}

void TestTableSql::queryText_data()
{
    QTest::addColumn<int>("query");   // Query
    QTest::addColumn<bool>("range");
    QTest::addColumn<bool>("filter");
    QTest::addColumn<uint>("keyNulls");
    QTest::addColumn<int>("nKey");
    QTest::addColumn<bool>("locateNoCase");
    // A bit mask over giftFields(): bit i fetches field i, so 0b110 fetches Family_Number and
    // Posted_Date.
    QTest::addColumn<qulonglong>("columns");
    // The field stored as the row id, or -1; in the 0b110 row, 0 makes Gift_ID come from rowid,
    // which rowidField then reports.
    QTest::addColumn<int>("autoIncField");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("binds");
    QTest::addColumn<QList<int>>("columnFields");
    QTest::addColumn<int>("rowidField");

    // Every fetched row starts with rowid, followed by the selected fields in field order.
    const QString cols = R"(SELECT rowid, "Gift_ID", "Family_Number", "Posted_Date" FROM records)";
    const QString order = R"( ORDER BY "Family_Number", "Posted_Date", rowid LIMIT ?)";
    // Column-to-field map for a full fetch: the three fields in order.
    const QList<int> all{0, 1, 2};

    QTest::addRow("first batch") << int(Query::First) << false << false << 0u << 0 << false << qulonglong(kAllColumns)
                                 << -1 << cols + order << "L" << all << -1;
    // Last reads the normal order backwards with a LIMIT, reversing every term.
    QTest::addRow("last record, reverse order")
        << int(Query::Last) << false << false << 0u << 0 << false << qulonglong(kAllColumns) << -1
        << cols + R"( ORDER BY "Family_Number" DESC, "Posted_Date" DESC, rowid DESC LIMIT ?)" << "L" << all << -1;
    // Binds follow the placeholders left to right: the range start (F0 F1), the range end (T0 T1),
    // the anchor (A0 A1 R), then the limit.
    QTest::addRow("next batch in a range, two fields fetched, the row id a field")
        << int(Query::After) << true << false << 0u << 0 << false << qulonglong(0b110) << 0
        << QString(R"(SELECT rowid, "Family_Number", "Posted_Date" FROM records WHERE )"
                   R"(("Family_Number","Posted_Date") >= (?,?) AND ("Family_Number","Posted_Date") <= (?,?) AND )"
                   R"(("Family_Number","Posted_Date",rowid) > (?,?,?))")
               + order
        << "F0 F1 T0 T1 A0 A1 R L" << QList<int>{1, 2} << 0;
    // nKey 2 with the first key field null: IS NULL replaces its comparison, so only K1 is bound.
    QTest::addRow("key search with a null key field")
        << int(Query::FindKey) << false << false << 1u << 2 << false << qulonglong(kAllColumns) << -1
        << cols + R"( WHERE "Family_Number" IS NULL AND "Posted_Date" = ?)" + order << "K1 L" << all << -1;
    // A count has no fetched columns, no order and no limit; the filter text is used as given,
    // with its one parameter bound as P0.
    QTest::addRow("count under a filter")
        << int(Query::Count) << false << true << 0u << 0 << false << qulonglong(kAllColumns) << -1
        << R"(SELECT count(*) FROM records WHERE "Gift_ID" > ?)" << "P0" << QList<int>() << -1;
    // locateField 1 is Family_Number; locateNoCase adds COLLATE NOCASE to the equality, and the
    // value binds as V0.
    QTest::addRow("locate without regard to case")
        << int(Query::Locate) << false << false << 0u << 0 << true << qulonglong(kAllColumns) << -1
        << cols + R"( WHERE "Family_Number" COLLATE NOCASE = ?)" + order << "V0 L" << all << -1;
    // Locating a null uses IS NULL and binds no value, leaving only the limit.
    QTest::addRow("locate a null")
        << int(Query::Locate) << false << false << 1u << 0 << false << qulonglong(kAllColumns) << -1
        << cols + R"( WHERE "Family_Number" IS NULL)" + order << "L" << all << -1;
}

void TestTableSql::queryText()
{
    QFETCH(int, query);
    QFETCH(bool, range);
    QFETCH(bool, filter);
    QFETCH(uint, keyNulls);
    QFETCH(int, nKey);
    QFETCH(bool, locateNoCase);
    QFETCH(qulonglong, columns);
    QFETCH(int, autoIncField);
    QFETCH(QString, sql);
    QFETCH(QString, binds);
    QFETCH(QList<int>, columnFields);
    QFETCH(int, rowidField);

    StmtKey k;
    k.query = Query(query);
    k.range = range;
    // A range bounds both key columns at each end, giving the F0 F1 and T0 T1 binds.
    k.nFrom = k.nTo = range ? 2 : 0;
    k.filter = filter;
    k.keyNulls = keyNulls;
    k.nKey = quint8(nKey);
    k.locateNoCase = locateNoCase;
    // Only a Locate names a field; 1 is Family_Number.
    k.locateField = k.query == Query::Locate ? 1 : -1;
    k.columns = columns;
    // A NOCASE index on a NOCASE column, so seeks can use row values.
    const IndexInfo ix = giftIndex(kByFamily, true, false, QStringLiteral("NOCASE"));
    // The filter text is always passed, but its parameter count is 1 only for the filter row.
    const StatementText text = detail::queryText(k, &ix, giftFields(), autoIncField, QStringLiteral(R"("Gift_ID" > ?)"),
                                                 filter ? 1 : 0);
    QCOMPARE(text.sql, sql);
    QCOMPARE(bindText(text.binds), binds);
    QCOMPARE(text.columnFields, columnFields);
    QCOMPARE(text.rowidField, rowidField);
}

void TestTableSql::writeStatements()
{
    const QList<FieldDef> fields = giftFields();
    QCOMPARE(selectList(fields), QString(R"(rowid, "Gift_ID", "Family_Number", "Posted_Date")"));
    QCOMPARE(rowByIdText(fields),
             QString(R"(SELECT rowid, "Gift_ID", "Family_Number", "Posted_Date" FROM records WHERE rowid = ?)"));
    QCOMPARE(insertText(fields), QString(R"(INSERT INTO records ("Gift_ID","Family_Number","Posted_Date") VALUES (?,?,?))"));
    QCOMPARE(insertText(fields, 2),
             QString(R"(INSERT INTO records ("Gift_ID","Family_Number","Posted_Date") VALUES (?,?,?),(?,?,?))"));
    // The row id is the last parameter, after one per field.
    QCOMPARE(updateText(fields),
             QString(R"(UPDATE records SET "Gift_ID" = ?,"Family_Number" = ?,"Posted_Date" = ? WHERE rowid = ?)"));
    QCOMPARE(deleteText(), QString("DELETE FROM records WHERE rowid = ?"));
}

void TestTableSql::indexNamingUnknownFieldIsRejected()
{
    QString message;
    // If nothing is thrown, message stays empty and the comparison fails instead of the test
    // passing silently.
    try {
        giftIndex({QStringLiteral("Fund_Number")}, false, false, QStringLiteral("BINARY"));
    } catch (const EngineError &e) {
        message = e.message();
    }
    QCOMPARE(message, QString("Index 'Key' of table 'Gifts' names the unknown field 'Fund_Number'"));
}

QTEST_GUILESS_MAIN(TestTableSql)
#include "tst_tablesql.moc"
