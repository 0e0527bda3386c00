// Loading a table in the order of its current index: the same records in
// the same order as posting them one by one gives, whatever the key.

#include "TableFixture.h"
#include "data/OrderedLoad.h"
#include "data/Transaction.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// A key: its fields and how the index compares them.
struct KeyCase {
    QStringList fields;
    bool caseInsensitive = false;
    bool descending = false;
};

} // namespace

Q_DECLARE_METATYPE(KeyCase)

class TestOrderedLoad : public QObject, TableFixture {
    Q_OBJECT

private slots:
    void init() { QVERIFY(setUpDatabase()); }
    void cleanup() { tearDownDatabase(); }

    void sameOrderAsPosting_data();
    void sameOrderAsPosting();
    void refusals();
    void passAfterLoad_data();
    void passAfterLoad();

private:
    TableDef definition(const QString &name, const KeyCase &key) const;
    void fill(Table &t, int records, quint32 seed, bool wide, data::OrderedLoad *load);
    static QStringList pass(Table &t, QList<int> *ids);
    static void openScratch(Table &t, const QString &name, const QString &index);
};

TableDef TestOrderedLoad::definition(const QString &name, const KeyCase &key) const
{
    TableDef def;
    def.name = name;
    def.fields = {fd("Id", FieldType::AutoInc), fd("Name", FieldType::String, 12), fd("Day", FieldType::Date),
                  fd("Count", FieldType::Integer), fd("Weight", FieldType::Float), fd("Note", FieldType::String, 8)};
    def.indexes = {ix({}, {"Id"})};
    if (!key.fields.isEmpty())
        def.indexes.append(ix("ByKey", key.fields, key.caseInsensitive, false, key.descending));
    return def;
}

// Records from small pools, so that keys repeat: text differing in case
// only, non-ASCII letters, nulls, negative numbers, reals equal to integers;
// `wide`: numbers from the whole range, hardly ever the same.
void TestOrderedLoad::fill(Table &t, int records, quint32 seed, bool wide, data::OrderedLoad *load)
{
    static const QStringList names{"", "anna", "Anna", "ANNA", "bert", "Bert", "émile", "Zoë", "z", "a b", "10", "9"};
    static const QList<double> weights{-2.5, -1, 0, 0.5, 1, 1.0000001, 3, 1e10};
    QRandomGenerator random(seed);
    for (int i = 0; i < records; ++i) {
        t.append();
        const QString name = names[int(random.bounded(names.size()))];
        if (!name.isEmpty())
            t.fieldByName("Name").setAsString(name);
        if (random.bounded(10) > 0)
            t.fieldByName("Day").setAsDate(QDate(2024, 1, 1).addDays(random.bounded(5)));
        if (random.bounded(10) > 0)
            t.fieldByName("Count").setAsInteger(wide ? int(random.generate()) : int(random.bounded(7)) - 3);
        if (random.bounded(10) > 0)
            t.fieldByName("Weight").setAsFloat(wide ? random.generateDouble() * 1e6 - 5e5
                                                    : weights[int(random.bounded(weights.size()))]);
        t.fieldByName("Note").setAsString(QString::number(i));
        if (load)
            load->post();
        else
            t.post();
    }
}

void TestOrderedLoad::openScratch(Table &t, const QString &name, const QString &index)
{
    t.setDatabaseName(kAlias);
    t.setTableName(name);
    t.setScratch(true);
    t.open();
    t.setIndexName(index);
}

// Every record's fields but the id, in the current index's order.
QStringList TestOrderedLoad::pass(Table &t, QList<int> *ids)
{
    QStringList rows;
    for (t.first(); !t.eof(); t.next()) {
        QStringList cells;
        for (int i = 1; i < t.fieldCount(); ++i)
            cells << (t.field(i).isNull() ? QStringLiteral("<null>") : t.field(i).asString());
        rows << cells.join(QLatin1Char('|'));
        if (ids)
            ids->append(t.fieldByName("Id").asInteger());
    }
    return rows;
}

void TestOrderedLoad::sameOrderAsPosting_data()
{
    QTest::addColumn<KeyCase>("key");
    QTest::addColumn<int>("records");
    QTest::addColumn<bool>("wide");
    QTest::addRow("text without case, then date") << KeyCase{{"Name", "Day"}, true} << 400 << false;
    QTest::addRow("text with case") << KeyCase{{"Name"}, false} << 400 << false;
    QTest::addRow("descending") << KeyCase{{"Name", "Day", "Count"}, true, true} << 400 << false;
    QTest::addRow("integers and reals") << KeyCase{{"Weight", "Count"}} << 400 << false;
    QTest::addRow("every field") << KeyCase{{"Name", "Day", "Count", "Weight", "Note"}, true} << 400 << false;
    // More distinct keys than one integer can hold beside the record number.
    QTest::addRow("wide keys") << KeyCase{{"Weight", "Count", "Name", "Day", "Note"}} << 20000 << true;
    QTest::addRow("storage order") << KeyCase{} << 100 << false;
    QTest::addRow("one record") << KeyCase{{"Name"}, true} << 1 << false;
    QTest::addRow("none") << KeyCase{{"Name"}, true} << 0 << false;
}

void TestOrderedLoad::sameOrderAsPosting()
{
    QFETCH(KeyCase, key);
    QFETCH(int, records);
    QFETCH(bool, wide);
    const QString index = key.fields.isEmpty() ? QString() : QStringLiteral("ByKey");
    create(definition("Posted", key), true);
    create(definition("Loaded", key), true);

    Table posted;
    openScratch(posted, "Posted", index);
    {
        Transaction transaction(posted);
        fill(posted, records, 17, wide, nullptr);
        transaction.commit();
    }

    Table loaded;
    openScratch(loaded, "Loaded", index);
    {
        Transaction transaction(loaded);
        OrderedLoad load(loaded);
        fill(loaded, records, 17, wide, &load);
        QCOMPARE(load.count(), records);
        QCOMPARE(loaded.state(), TableState::Browse);
        load.finish();
        QCOMPARE(load.count(), 0);
        transaction.commit();
    }

    QList<int> ids;
    const QStringList expected = pass(posted, nullptr);
    QCOMPARE(expected.size(), records);
    QCOMPARE(pass(loaded, &ids), expected);
    // The records were stored in that order: their ids count up along it.
    for (int i = 0; i < ids.size(); ++i)
        QCOMPARE(ids[i], i + 1);
    // And the index reads the same after reopening, from the file alone.
    loaded.close();
    loaded.open();
    QCOMPARE(pass(loaded, nullptr), expected);
}

// What the load refuses, as a post would: a required field without a
// value, a record not being inserted, a duplicate key, a row the file
// refuses. The records stored before a failure go with the transaction.
void TestOrderedLoad::refusals()
{
    TableDef def = definition("Loaded", KeyCase{{"Name"}, true});
    def.fields[2].required = true;                          // Day
    def.indexes.append(ix("ByNote", {"Note"}, false, true));   // unique
    create(def, true);
    Table t;
    openScratch(t, "Loaded", "ByKey");

    t.startTransaction();
    OrderedLoad load(t);
    QCOMPARE(raisedBy([&] { load.post(); }).kind, std::optional(ErrorKind::WrongState));
    t.append();
    t.fieldByName("Name").setAsString("a");
    const Raised missing = raisedBy([&] { load.post(); });
    QCOMPARE(missing.kind, std::optional(ErrorKind::MissingValue));
    QVERIFY2(missing.message.contains("Day"), qPrintable(missing.message));
    QCOMPARE(t.state(), TableState::Insert);
    t.fieldByName("Day").setAsDate(QDate(2024, 5, 1));
    t.fieldByName("Note").setAsString("same");
    load.post();
    t.append();
    t.fieldByName("Name").setAsString("b");
    t.fieldByName("Day").setAsDate(QDate(2024, 5, 2));
    t.fieldByName("Note").setAsString("same");
    load.post();
    const Raised duplicate = raisedBy([&] { load.finish(); });
    QCOMPARE(duplicate.kind, std::optional(ErrorKind::KeyViolation));
    QVERIFY2(duplicate.message.contains("Loaded"), qPrintable(duplicate.message));
    t.rollback();
    QCOMPARE(t.recordCount(), 0);
}

// Something done to the table between the load's commit and the next pass.
using Change = std::function<void(Table &)>;
Q_DECLARE_METATYPE(Change)

void TestOrderedLoad::passAfterLoad_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("holdReadLock");
    const QString lastKey = QStringLiteral("INSERT INTO records (\"Name\", \"Day\", \"Note\") VALUES ('zzz', 2461000, 'peer')");
    QTest::addRow("nothing") << Change([](Table &) {}) << true;
    QTest::addRow("another program writes") << Change([lastKey](Table &t) {
        QCOMPARE(peerWrite(t.fileName(), lastKey), 0);
    }) << true;
    QTest::addRow("a record posted") << Change([](Table &t) {
        t.append();
        t.fieldByName("Name").setAsString("aaa");
        t.fieldByName("Note").setAsString("posted");
        t.post();
    }) << true;
    QTest::addRow("a record deleted") << Change([](Table &t) {
        t.first();
        t.deleteRecord();
    }) << true;
    QTest::addRow("a second load") << Change([](Table &t) {
        Transaction transaction(t);
        OrderedLoad load(t);
        t.append();
        t.fieldByName("Name").setAsString("second");
        t.fieldByName("Note").setAsString("second");
        load.post();
        load.finish();
        transaction.commit();
    }) << true;
    QTest::addRow("a range") << Change([](Table &t) { t.setRange({"b"}, {"bert"}); }) << true;
    QTest::addRow("another index") << Change([](Table &t) { t.setIndexName({}); }) << true;
    // Without the read lock, a write between two batches of a pass shows.
    QTest::addRow("another program writes during the pass") << Change([lastKey](Table &t) {
        t.first();
        QCOMPARE(peerWrite(t.fileName(), lastKey), 0);
    }) << false;
}

// The next pass after a load reads the records the table holds, whatever
// happened to it since: the same as a table opened afresh on the file.
void TestOrderedLoad::passAfterLoad()
{
    QFETCH(Change, change);
    QFETCH(bool, holdReadLock);
    create(definition("Loaded", KeyCase{{"Name", "Day"}, true}), true);
    Table t;
    openScratch(t, "Loaded", "ByKey");
    {
        Transaction transaction(t);
        OrderedLoad load(t);
        fill(t, 400, 5, false, &load);
        load.finish();
        transaction.commit();
    }
    t.setHoldReadLock(holdReadLock);
    change(t);
    // A change made during the pass leaves it at its first record.
    const bool during = QByteArray(QTest::currentDataTag()).endsWith("during the pass");
    if (!during)
        t.first();
    QStringList seen;
    for (; !t.eof(); t.next())
        seen << t.fieldByName("Note").asString();
    t.setHoldReadLock(false);

    Table fresh;
    fresh.setDatabaseName(kAlias);
    fresh.setTableName("Loaded");
    fresh.open();
    fresh.setIndexName(t.indexName());
    if (QTest::currentDataTag() == QLatin1String("a range"))
        fresh.setRange({"b"}, {"bert"});
    QStringList expected;
    for (fresh.first(); !fresh.eof(); fresh.next())
        expected << fresh.fieldByName("Note").asString();
    QCOMPARE(seen, expected);
}

QTEST_MAIN(TestOrderedLoad)
#include "tst_orderedload.moc"
