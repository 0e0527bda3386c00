// The table file: found without regard to case, made by another program,
// emptied and deleted, rejected when damaged or protected, and shared with
// other programs through its locks.

#include "TableFixture.h"
#include "Unprivileged.h"

#include "data/Catalogue.h"
#include "platform/LockWait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <limits>
#include <unistd.h>

// Test class for table files; QtTest runs each private slot as a test function, with init() before
// it and cleanup() after it, so every test starts from a freshly set up database.
class TestTableFile : public QObject, TableFixture {
    Q_OBJECT

private slots:
    // A failing QVERIFY here stops the test function that was about to run, so no test runs
    // against a database that failed to set up.
    void init();
    // QtTest calls this after each test function even when one of its checks failed, so files a
    // test leaves behind are torn down with the database.
    void cleanup();

    void fileFoundWithoutRegardToCase();
    void tableMadeByAnotherProgram_data();
    void tableMadeByAnotherProgram();
    void emptyAndDeleteTable();
    void emptyScratchTable_data();
    void emptyScratchTable();
    void badTableFiles_data();
    void badTableFiles();
    void protectedTableNeedsSessionPassword();
    void lockedTableFailsAfterLockSettings();
    void lockWaitObserved_data();
    void lockWaitObserved();
    void otherProgramWritesBetweenRecords();
    void heldReadLock_data();
    void heldReadLock();
    void refreshSeesOtherProgramsChanges();
    void readOnlyDirectoryFailsCleanly();
    void longPaths_data();
    void longPaths();
};

void TestTableFile::init()
{
    QVERIFY(setUpDatabase());
}

void TestTableFile::cleanup()
{
    tearDownDatabase();
}

// The file is made with mixed case and then looked up in upper and in lower case; the engine
// matches it and reports the name as it is on disk.
void TestTableFile::fileFoundWithoutRegardToCase()
{
    TableDef def;
    def.name = "ExtractTable";
    def.fields = {fd("Record_ID", FieldType::AutoInc), fd("Congregation ID", FieldType::String, 30)};
    def.indexes = {ix({}, {"Record_ID"})};
    create(def);
    QVERIFY(QFileInfo::exists(QDir(dir()).filePath("ExtractTable.zeldat")));

    Table t;
    // A database name other than kAlias is used here; it must lead to the same folder as dir() for
    // exists() to find the file made just before.
    t.setDatabaseName("test_data");
    t.setTableName("EXTRACTTABLE");
    QVERIFY(t.exists());
    t.open();
    QCOMPARE(QFileInfo(t.fileName()).fileName(), QString("ExtractTable.zeldat"));
    t.close();

    Table again;
    again.setDatabaseName(kAlias);
    again.setTableName("extracttable");
    // Creating under a name that differs only in case must be refused with TableExists rather than
    // making a second file beside the first.
    const Raised exists = raisedBy([&] { again.createTable(def); });
    QVERIFY2(exists.kind == ErrorKind::TableExists, qPrintable(exists.message));

    t.deleteTable();
    QVERIFY(!t.exists());
    // Checking that the folder has no files at all shows that deleting leaves nothing of the table
    // behind, not only its main file.
    QVERIFY(QDir(dir()).entryList(QDir::Files).isEmpty());
}

// The example of docs/table-format.md, made without the engine, opens and reads.
void TestTableFile::tableMadeByAnotherProgram_data()
{
    // How the other program declared the key field: the row id itself, or a
    // key SQLite keeps apart from the row id.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("constraint");
    QTest::addRow("row id") << "\"Detail_ID\" INTEGER PRIMARY KEY," << QString();
    QTest::addRow("descending key") << "\"Detail_ID\" INTEGER PRIMARY KEY DESC," << QString();
    QTest::addRow("key of two fields") << "\"Detail_ID\" INTEGER,"
                                       << ", PRIMARY KEY (\"Detail_ID\", \"Family_Number\")";
}

// The file is built by a separate program (peerWrite) straight in SQLite, without the engine, and
// the engine must then open it, read it through a case-insensitive index and add to it.
void TestTableFile::tableMadeByAnotherProgram()
{
    QFETCH(QString, key);
    QFETCH(QString, constraint);
    // Only an empty file is made here; the block ends so that the QFile is closed before the other
    // program opens the path.
    const QString file = QDir(dir()).filePath("AWCBDET1.zeldat");
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // The metadata tables describe the fields by position and the indexes by field list; CBTax
    // names the SQLite index index_1 and is marked case-insensitive, matching COLLATE NOCASE on
    // Family_Number. The date is a whole Julian day: julianday gives midnight as 2460370.5 for
    // 2024-03-01, and adding 0.5 before truncating gives 2460371.
    const char *sql = R"(
PRAGMA application_id = 1514490964;
PRAGMA user_version = 1;
BEGIN;
CREATE TABLE zel_table (key TEXT PRIMARY KEY, value);
CREATE TABLE zel_fields (position INTEGER PRIMARY KEY, name TEXT NOT NULL,
    type INTEGER NOT NULL, size INTEGER NOT NULL DEFAULT 0, required INTEGER NOT NULL DEFAULT 0);
CREATE TABLE zel_indexes (position INTEGER PRIMARY KEY, name TEXT NOT NULL DEFAULT '',
    fields TEXT NOT NULL, is_primary INTEGER NOT NULL DEFAULT 0, is_unique INTEGER NOT NULL DEFAULT 0,
    case_insensitive INTEGER NOT NULL DEFAULT 0, descending INTEGER NOT NULL DEFAULT 0, sql_index TEXT);
INSERT INTO zel_table VALUES ('format', 1), ('name', 'AWCBDET1');
INSERT INTO zel_fields VALUES
    (0, 'Detail_ID',         14, 0,  0),
    (1, 'Family_Number',      1, 10, 0),
    (2, 'Individual_Number',  3, 0,  0),
    (3, 'Posted_Date',        9, 0,  0),
    (4, 'Fund_Number',        3, 0,  0),
    (5, 'Fund_Amount',        7, 0,  0),
    (6, 'Posted_Flag',        1, 1,  0);
INSERT INTO zel_indexes VALUES
    (0, '',      'Detail_ID', 1, 1, 0, 0, NULL),
    (1, 'CBTax', 'Family_Number;Individual_Number;Posted_Date', 0, 0, 1, 0, 'index_1');
CREATE TABLE records (
    %1
    "Family_Number" TEXT COLLATE NOCASE,
    "Individual_Number" INTEGER,
    "Posted_Date" INTEGER,
    "Fund_Number" INTEGER,
    "Fund_Amount" INTEGER,
    "Posted_Flag" TEXT%2);
CREATE INDEX "index_1" ON records ("Family_Number", "Individual_Number", "Posted_Date");
INSERT INTO records ("Detail_ID", "Family_Number", "Individual_Number", "Posted_Date", "Fund_Number",
                     "Fund_Amount", "Posted_Flag")
VALUES (7, 'F0001', 1, CAST(julianday('2024-03-01') + 0.5 AS INTEGER), 100, 255000, '0');
COMMIT;
)";
    QString err;
    // %1 takes the key column's declaration and %2 the optional table constraint from the data
    // row; the check passes only when peerWrite returns 0, and err is printed when it does not.
    QVERIFY2(peerWrite(file, QString::fromLatin1(sql).arg(key, constraint), &err) == 0, qPrintable(err));

    Table t;
    t.setDatabaseName(kAlias);
    t.setTableName("awcbdet1");
    t.setIndexName("CBTax");
    t.open();
    // The bounds differ only in case ("f0001" and "F0001"), so the range holds the one record only
    // because CBTax compares without regard to case.
    t.setRange({QString("f0001"), 1, QDate(2024, 3, 1)}, {QString("F0001"), 1, QDate(2024, 3, 1)});
    t.first();
    QVERIFY(!t.eof());
    QCOMPARE(t.fieldByName("Detail_ID").asInteger(), 7);
    QCOMPARE(t.fieldByName("Posted_Date").asDate(), QDate(2024, 3, 1));
    // The stored amount 255000 is read as "25.5": the column keeps the amount scaled by 10000.
    QCOMPARE(t.fieldByName("Fund_Amount").asString(), QString("25.5"));
    t.append();
    t.fieldByName("Family_Number").setAsString("F0002");
    // Only a plain INTEGER PRIMARY KEY is SQLite's alias for the row id; with DESC or a key of two
    // fields the column is ordinary, so the test gives the key itself. In the numbered case the
    // next id is 7 + 1 = 8.
    if (constraint.isEmpty() && !key.contains("DESC")) {   // the row id numbers it
        t.post();
        QCOMPARE(t.fieldByName("Detail_ID").asInteger(), 8);
    } else {
        t.fieldByName("Detail_ID").setAsInteger(9);
        t.post();
        QCOMPARE(t.fieldByName("Detail_ID").asInteger(), 9);
        // F0002 lies outside the F0001 range, so the range must be dropped before findKey can
        // reach it on the first field of CBTax.
        t.cancelRange();
        QVERIFY(t.findKey({QString("F0002")}));
        QCOMPARE(t.fieldByName("Detail_ID").asInteger(), 9);
    }
}

// fillGifts makes AWCBDET1 with its records; emptying is checked once on the closed table and once
// on the open one, and both must keep the definition of 7 fields and 2 indexes.
void TestTableFile::emptyAndDeleteTable()
{
    fillGifts();
    Table t;
    t.setDatabaseName(kAlias);
    t.setTableName("AWCBDET1");
    t.emptyTable();                 // closed
    t.open();
    QCOMPARE(t.recordCount(), 0);
    QCOMPARE(t.definition().fields.size(), 7);
    QCOMPARE(t.definition().indexes.size(), 2);
    addGift(t, 1, "F1", 1, QDate(2024, 1, 1), 1, 1);
    t.emptyTable();                 // open
    QVERIFY(t.eof());
    QCOMPARE(t.recordCount(), 0);
    // This Field handle is kept past deleteTable so that it can be used again after the table is
    // made anew.
    Field flag = t.fieldByName("Posted_Flag");
    t.deleteTable();
    QVERIFY(!t.active());
    QVERIFY(!t.exists());
    // errorOf returns the message raised by the lambda, empty when none; both calls must fail once
    // the file is gone.
    QVERIFY(!errorOf([&] { t.deleteTable(); }).isEmpty());
    QVERIFY(!errorOf([&] { t.emptyTable(); }).isEmpty());

    // Made again with fewer fields: a field kept from before is an error, not a stray read.
    TableDef small;
    small.name = "AWCBDET1";
    small.fields = {fd("Gift_ID", FieldType::Integer)};
    t.createTable(small);
    t.open();
    // Posted_Flag no longer exists in the new definition, so reading or writing through the old
    // handle must raise instead of reaching whatever field now sits at its old place.
    QVERIFY(!errorOf([&] { flag.asString(); }).isEmpty());
    QVERIFY(!errorOf([&] { t.append(); flag.setAsString("1"); }).isEmpty());
}

void TestTableFile::badTableFiles_data()
{
    // Each row names how the file is spoiled and the error kind open must raise; "missing" and
    // "alias" write no file at all.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<ErrorKind>("error");
    QTest::addRow("missing file") << "missing" << ErrorKind::MissingTable;
    QTest::addRow("random bytes") << "random" << ErrorKind::NotATableFile;
    QTest::addRow("empty file") << "empty" << ErrorKind::NotATableFile;
    QTest::addRow("plain SQLite file") << "plain" << ErrorKind::NotATableFile;
    QTest::addRow("unknown alias") << "alias" << ErrorKind::MissingDatabase;
}

void TestTableFile::badTableFiles()
{
    QFETCH(QString, kind);
    QFETCH(ErrorKind, error);
    const QString file = QDir(dir()).filePath("awpeindv.zeldat");
    if (kind == "random") {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QByteArray junk(8192, '\0');
        // A fixed seed gives the same 8192 bytes on every run, so a failure can be repeated.
        QRandomGenerator rng(3);
        for (char &c : junk)
            c = char(rng.bounded(256));
        f.write(junk);
    } else if (kind == "empty") {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (kind == "plain") {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The QFile is closed before the other program writes, leaving a valid SQLite database
        // that has none of the engine's tables.
        f.close();
        QCOMPARE(peerWrite(file, "CREATE TABLE people (name TEXT); INSERT INTO people VALUES ('x')"), 0);
    }
    // These bytes are compared after each refused call, so open, deleteTable and emptyTable are
    // all shown to leave the file as it was.
    const QByteArray before = fileBytes(file);
    Table t;
    // Only the "alias" row uses a database name the engine does not know; all the others point at
    // the test folder.
    t.setDatabaseName(kind == "alias" ? QStringLiteral("NO_SUCH_ALIAS") : kAlias);
    t.setTableName("awpeindv");
    const Raised raised = raisedBy([&] { t.open(); });
    // The message must name the table so that the user can tell which file was refused.
    QVERIFY2(raised.kind == error && raised.message.contains("awpeindv"), qPrintable(raised.message));
    QVERIFY(!t.active());
    QCOMPARE(fileBytes(file), before);
    // Deleting or emptying a foreign file refuses too, and leaves it alone.
    if (kind != "missing" && kind != "alias") {
        QVERIFY(!errorOf([&] { t.deleteTable(); }).isEmpty());
        QVERIFY(!errorOf([&] { t.emptyTable(); }).isEmpty());
        QCOMPARE(fileBytes(file), before);
    }
}

// A scratch table emptied while closed is the same table without its
// records, whether it is made again from its catalogue or, protected,
// emptied in place; and it keeps its password.
void TestTableFile::emptyScratchTable_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("trigger");
    QTest::addRow("plain") << QString() << false;
    QTest::addRow("protected") << QStringLiteral("Scr4tch") << false;
    QTest::addRow("with a trigger of someone else's") << QString() << true;
}

// The table is made with its indexes and, in one row, a password, then emptied while closed;
// afterwards its fields, indexes, index SQL, file name and numbering from 1 must match a fresh
// table.
void TestTableFile::emptyScratchTable()
{
    QFETCH(QString, password);
    QFETCH(bool, trigger);
    TableDef def;
    def.name = "ExtractTable";
    def.fields = {fd("Record_ID", FieldType::AutoInc), fd("Congregation ID", FieldType::String, 30),
                  fd("Gift Date", FieldType::Date, 0, true), fd("Gift Amount", FieldType::Currency)};
    def.indexes = {ix({}, {"Record_ID"}), ix("Sort_Index", {"Congregation ID", "Gift Date"}, true)};
    def.password = password;
    Session &session = Session::defaultSession();
    if (!password.isEmpty())
        session.addPassword(password);
    {
        Table t;
        t.setDatabaseName(kAlias);
        t.setTableName("ExtractTable");
        t.setScratch(true);
        t.createTable(def);
    }
    Table t;
    t.setDatabaseName(kAlias);
    t.setTableName("ExtractTable");
    t.setScratch(true);
    t.open();
    const QString file = t.fileName();
    // indexSql reads the SQL of SQLite index index_1 straight from the file, so a remade index can
    // be compared text for text.
    const QString indexBefore = indexSql(file, "index_1");
    const TableDef before = t.definition();
    auto add = [&](const QString &congregation, int day) {
        t.append();
        t.fieldByName("Congregation ID").setAsString(congregation);
        t.fieldByName("Gift Date").setAsDate(QDate(2024, 1, day));
        t.post();
    };
    add("b", 1);
    add("a", 2);
    t.close();
    const QString triggerSql = QStringLiteral("CREATE TRIGGER kept AFTER INSERT ON records BEGIN SELECT 1; END");
    // The other program adds a trigger of its own after the engine has closed the file.
    if (trigger)
        QCOMPARE(peerWrite(file, triggerSql), 0);
    t.emptyTable();
    if (trigger) {
        sqlite3 *raw = nullptr;
        // The file is opened read-only straight through SQLite to count triggers in sqlite_schema;
        // a count of 1 shows that emptying kept the trigger the other program added.
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(file).constData(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        const detail::ConnectionHandle db(raw);
        detail::StatementHandle st;
        QCOMPARE(detail::prepareStatement(db.get(), "SELECT count(*) FROM sqlite_schema WHERE type = 'trigger'", &st),
                 SQLITE_OK);
        QCOMPARE(sqlite3_step(st.get()), SQLITE_ROW);
        QCOMPARE(sqlite3_column_int(st.get(), 0), 1);
    }
    QVERIFY(t.exists());
    t.open();
    QCOMPARE(t.fileName(), file);
    QCOMPARE(t.recordCount(), 0);
    QCOMPARE(indexSql(file, "index_1"), indexBefore);
    const TableDef after = t.definition();
    QCOMPARE(after.fields.size(), before.fields.size());
    for (int i = 0; i < before.fields.size(); ++i) {
        QCOMPARE(after.fields[i].name, before.fields[i].name);
        QCOMPARE(after.fields[i].type, before.fields[i].type);
        QCOMPARE(after.fields[i].size, before.fields[i].size);
        QCOMPARE(after.fields[i].required, before.fields[i].required);
    }
    QCOMPARE(after.indexes.size(), before.indexes.size());
    for (int i = 0; i < before.indexes.size(); ++i) {
        QCOMPARE(after.indexes[i].name, before.indexes[i].name);
        QCOMPARE(after.indexes[i].fields, before.indexes[i].fields);
        QCOMPARE(after.indexes[i].caseInsensitive, before.indexes[i].caseInsensitive);
    }
    // Usable as before: ids from 1, records in index order.
    t.setIndexName("Sort_Index");
    // Sort_Index is case-insensitive, so "A" sorts before "b". "b" is posted first and gets
    // Record_ID 1 and "A" gets 2, which shows that numbering restarted after emptying and that
    // first() follows the index.
    add("b", 3);
    add("A", 4);
    t.first();
    QCOMPARE(t.fieldByName("Congregation ID").asString(), QString("A"));
    QCOMPARE(t.fieldByName("Record_ID").asInteger(), 2);
    t.close();
    if (!password.isEmpty()) {
        session.removePassword(password);
        // raisedBy gives the kind as an optional that is empty when nothing was raised, so the
        // expected kind is wrapped to compare.
        QCOMPARE(raisedBy([&] { t.open(); }).kind, std::optional(ErrorKind::AccessDenied));
    }
}

void TestTableFile::protectedTableNeedsSessionPassword()
{
    TableDef def;
    def.name = "awusrmst";
    def.fields = {fd("UserID", FieldType::Integer), fd("UserName", FieldType::String, 30),
                  fd("Password", FieldType::String, 30)};
    def.indexes = {ix({}, {"UserID"}), ix("byUserName", {"UserName"}, true)};
    def.password = "Tr1cky-Pass";
    create(def);
    Session &session = Session::defaultSession();
    // Removing the right password leaves only the wrong one in the session, so the first open must
    // be refused.
    session.removePassword(def.password);

    Table t;
    t.setDatabaseName(kAlias);
    t.setTableName("awusrmst");
    session.addPassword("wrong one");
    const Raised denied = raisedBy([&] { t.open(); });
    QVERIFY2(denied.kind == ErrorKind::AccessDenied && denied.message.contains("awusrmst"), qPrintable(denied.message));
    QVERIFY(!t.active());
    // While access is denied, emptying and deleting are refused too, and the file must still exist
    // afterwards.
    QVERIFY(!errorOf([&] { t.emptyTable(); }).isEmpty());
    QVERIFY(!errorOf([&] { t.deleteTable(); }).isEmpty());
    QVERIFY(t.exists());

    session.addPassword(def.password);
    t.open();
    t.append();
    t.fieldByName("UserID").setAsInteger(1);
    t.fieldByName("UserName").setAsString("admin");
    t.post();
    t.close();
    t.setIndexName("byUserName");
    t.open();                        // remembered: no second verification needed
    // "ADMIN" finds "admin" because byUserName was made case-insensitive.
    QVERIFY(t.findKey({QString("ADMIN")}));
    t.close();
    session.removePassword(def.password);
    session.removePassword("wrong one");
    // With neither password left in the session, opening fails again.
    QVERIFY(!errorOf([&] { t.open(); }).isEmpty());
}

// A separate program holds the file's lock while the engine tries to open it and, with a table
// opened before the lock was taken, to post; both must raise Locked, leave the file untouched, and
// succeed once the holder exits.
void TestTableFile::lockedTableFailsAfterLockSettings()
{
    fillGifts();
    const QString file = QDir(dir()).filePath("AWCBDET1.zeldat");
    const QByteArray before = fileBytes(file);
    Table writer;
    writer.setDatabaseName(kAlias);
    writer.setTableName("AWCBDET1");
    writer.open();

    QProcess holder;
    // The holder prints "locked" once it has the lock and keeps it until its standard input is
    // closed.
    holder.start(peerPath(), {QStringLiteral("hold"), file});
    QVERIFY(holder.waitForReadyRead(10000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));

    // These settings bound how long open and post wait before they raise Locked, so the test does
    // not hang.
    Engine::instance().setLockSettings(LockSettings{1, 5});
    Table t;
    t.setDatabaseName(kAlias);
    t.setTableName("AWCBDET1");
    const Raised locked = raisedBy([&] { t.open(); });
    QVERIFY2(locked.kind == ErrorKind::Locked && locked.message.contains("AWCBDET1"), qPrintable(locked.message));
    QVERIFY(!t.active());

    // A table opened before: its post fails the same way and keeps the record.
    writer.append();
    writer.fieldByName("Gift_ID").setAsInteger(77);
    writer.fieldByName("Family_Number").setAsString("LATE");
    const Raised postError = raisedBy([&] { writer.post(); });
    QVERIFY2(postError.kind == ErrorKind::Locked && postError.message.contains("AWCBDET1"),
             qPrintable(postError.message));
    // A failed post leaves the table in Insert with the field values kept, so the same record can
    // be posted again without retyping.
    QCOMPARE(writer.state(), TableState::Insert);
    QCOMPARE(writer.fieldByName("Family_Number").asString(), QString("LATE"));

    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(10000));
    QCOMPARE(holder.exitCode(), 0);
    QCOMPARE(fileBytes(file), before);
    writer.post();                  // once the lock is gone the same record goes in
    t.open();
    // 30 records from fillGifts plus the one posted late give 31.
    QCOMPARE(t.recordCount(), 31);
    QVERIFY(t.findKey({77}));
    QCOMPARE(t.fieldByName("Family_Number").asString(), QString("LATE"));
}

namespace {
// Records what the engine tells it during a wait; gives the wait up at its
// giveUpAt-th call when that is set.
struct RecordingObserver : platform::LockWaitObserver {
    // firstCallMs is set on the first call only. waitedFor adds a resource only when it differs
    // from the last one, so repeated calls for one table leave a single entry. The pre-increment
    // means giveUpAt = 10 returns true on calls 1 to 9 and false on the 10th; with -1 the count
    // never matches and the wait is never given up.
    bool lockWaiting(const QString &resource) override
    {
        if (firstCallMs < 0)
            firstCallMs = since.elapsed();
        if (waitedFor.isEmpty() || waitedFor.constLast() != resource)
            waitedFor << resource;
        return ++calls != giveUpAt;
    }
    // Counts how many times the engine reports that a wait has ended.
    void lockWaitEnded() override { ++ended; }

    // Started by the test just before open, so firstCallMs is the time from the start of open to
    // the first report.
    QElapsedTimer since;
    qint64 firstCallMs = -1;
    QStringList waitedFor;
    int calls = 0;
    int giveUpAt = -1;
    int ended = 0;
};
} // namespace

void TestTableFile::lockWaitObserved_data()
{
    QTest::addColumn<bool>("giveUp");
    QTest::addRow("given up") << true;
    QTest::addRow("tries run out") << false;
}

// Another program holds the lock for longer than the wait takes to be shown.
void TestTableFile::lockWaitObserved()
{
    QFETCH(bool, giveUp);
    fillGifts();
    const QString file = QDir(dir()).filePath("AWCBDET1.zeldat");
    const QByteArray before = fileBytes(file);
    QProcess holder;
    holder.start(peerPath(), {QStringLiteral("hold"), file});
    QVERIFY(holder.waitForReadyRead(10000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));

    Engine::instance().setLockSettings(LockSettings{3, 400});
    RecordingObserver observer;
    // One row gives the wait up at the 10th report; the other lets the lock settings run out.
    observer.giveUpAt = giveUp ? 10 : -1;
    // The observer is installed only for this scope, so later tests get no reports.
    platform::ScopedLockWaitObserver scope(&observer);
    Table t;
    t.setDatabaseName(kAlias);
    t.setTableName("AWCBDET1");
    bool abandoned = false;
    Raised raised;
    observer.since.start();
    // Handlers are tried in order, so the LockWaitAbandoned clause must stay first for abandoned
    // to be set.
    try {
        t.open();
    } catch (const LockWaitAbandoned &e) {
        abandoned = true;
        raised = Raised{e.kind(), e.message()};
    } catch (const EngineError &e) {
        raised = Raised{e.kind(), e.message()};
    }
    // The settings are reset before any check, so a failing check cannot leave the long wait in
    // place.
    Engine::instance().setLockSettings(LockSettings{});
    QVERIFY(!t.active());
    QCOMPARE(abandoned, giveUp);
    QVERIFY2(raised.kind == (giveUp ? ErrorKind::LockWaitGivenUp : ErrorKind::Locked)
                 && raised.message.contains("AWCBDET1"),
             qPrintable(raised.message));
    QCOMPARE(observer.waitedFor, QStringList{"AWCBDET1"});
    // The observer must not be told before the wait has lasted kLockWaitNoticeMs.
    QVERIFY2(observer.firstCallMs >= platform::kLockWaitNoticeMs, qPrintable(QString::number(observer.firstCallMs)));
    if (giveUp)
        QCOMPARE(observer.calls, 10);
    // lockWaitEnded comes exactly once, whether the wait was given up or its tries ran out.
    QCOMPARE(observer.ended, 1);

    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(10000));
    QCOMPARE(fileBytes(file), before);
    // With the lock gone the same table opens: nothing of the wait stays behind.
    t.open();
    QCOMPARE(t.recordCount(), 30);
    // An open that does not have to wait reports nothing, so the count stays at 1.
    QCOMPARE(observer.ended, 1);
}

void TestTableFile::otherProgramWritesBetweenRecords()
{
    Table t;
    // The table holds 3000 records with Individual_Number 1 to 3000 in order, so the loop can
    // check each one against expected.
    openNumberedPeople(t, 3000);

    // The lock settings would make a waiting writer wait long; the peer does not wait at all.
    Field number = t.fieldByName("Individual_Number");
    int visited = 0, expected = 1, writes = 0;
    for (t.first(); !t.eof(); t.next()) {
        QCOMPARE(number.asInteger(), expected++);
        ++visited;
        // Writes land at visits 10, 64, 65 and 2000, on either side of a batch end, and change
        // records 510, 564, 565 and 2500, all further on in the pass. A failing write would mean
        // the pass holds a lock between reads.
        if (visited == 10 || visited == 64 || visited == 65 || visited == 2000) {
            QString err;
            const int rc = peerWrite(t.fileName(),
                                     QStringLiteral("UPDATE records SET \"Envelope_Number\" = 'E%1' "
                                                    "WHERE \"Individual_Number\" = %1").arg(visited + 500),
                                     &err);
            QVERIFY2(rc == 0, qPrintable(err));
            ++writes;
        }
    }
    QCOMPARE(visited, 3000);
    // Exactly four writes must have run, one for each chosen visit.
    QCOMPARE(writes, 4);
    // The write of the peer is seen by a pass that reaches the record after it.
    QVERIFY(t.findKey({2500}));
    QCOMPARE(t.fieldByName("Envelope_Number").asString(), QString("E2500"));
}

// Under a held read lock the table stays locked between reads until the
// holder gives the lock back; a pass reads on from its open statement, and
// after a release, a write or a key search by key again, seeing what was
// written meanwhile. A text key must survive the batch it was read from.
void TestTableFile::heldReadLock_data()
{
    QTest::addColumn<QString>("index");
    QTest::addRow("integer key") << QString();
    QTest::addRow("text key") << QStringLiteral("ByCode");
}

void TestTableFile::heldReadLock()
{
    QFETCH(QString, index);
    Table t;
    // Records are numbered 1 to 6000; with the ByCode index the key is text, so stepping past each
    // batch end tests that a text key is kept after its batch is gone.
    openNumberedPeople(t, 6000);   // batches end at 64, 320, 1344, 3392 and 5440
    t.setIndexName(index);
    auto peerSets = [&](int number, const QString &envelope) {
        return peerWrite(t.fileName(), QStringLiteral("UPDATE records SET \"Envelope_Number\" = '%1' "
                                                      "WHERE \"Individual_Number\" = %2").arg(envelope).arg(number)) == 0;
    };
    auto key = [&](int number) {
        // A text key is "P" and the number padded to five digits, so 100 becomes "P00100".
        return index.isEmpty() ? QVariant(number) : QVariant(QStringLiteral("P%1").arg(number, 5, 10, QLatin1Char('0')));
    };
    t.setHoldReadLock(true);
    Field number = t.fieldByName("Individual_Number");
    Field envelope = t.fieldByName("Envelope_Number");
    int expected = 1;
    QStringList seen;
    for (t.first(); !t.eof(); t.next()) {
        QCOMPARE(number.asInteger(), expected++);
        if (!envelope.asString().isEmpty())
            seen << envelope.asString();
        if (number.asInteger() == 100) {
            // At record 100 the lock is held, so the other program's write must fail.
            QVERIFY(!peerSets(5000, "HELD"));
        } else if (number.asInteger() == 1500) {   // in the middle of a batch
            // After the release, record 5000 (still ahead) gets FREE and is later seen, while
            // record 10 (already passed) gets BEHIND and is not.
            t.releaseReadLock();
            QVERIFY(peerSets(5000, "FREE"));
            QVERIFY(peerSets(10, "BEHIND"));
        } else if (number.asInteger() == 3500) {   // a write in the middle of a pass
            // Posting gives the lock back, so the write to record 5500 succeeds and AFTER shows up
            // later in the pass.
            t.edit();
            envelope.setAsString("MINE");
            t.post();
            QVERIFY(peerSets(5500, "AFTER"));
        }
    }
    QCOMPARE(expected, 6001);
    // Only FREE and AFTER are seen, in pass order: BEHIND lay behind the pass and the write at
    // record 100 failed.
    QCOMPARE(seen, (QStringList{"FREE", "AFTER"}));

    // From a key search to the end, across batches.
    QVERIFY(t.findKey({key(100)}));
    int rest = 0;
    for (t.next(); !t.eof(); t.next())
        QCOMPARE(number.asInteger(), 100 + ++rest);
    // From record 100 to 6000 the pass visits 5900 records, across the batch ends from 320 on.
    QCOMPARE(rest, 5900);

    // A write gives the lock back first and is committed at once.
    t.first();
    // first() takes the held lock again, so the other program is shut out until the post.
    QVERIFY(!peerSets(1, "HELD"));
    t.edit();
    envelope.setAsString("POSTED");
    t.post();
    QVERIFY(peerSets(2, "AFTER POST"));
    Table other;
    other.setDatabaseName(kAlias);
    other.setTableName("awpeindv");
    other.open();
    // A separate Table reading POSTED shows that the post was committed, not left in a held
    // transaction.
    QVERIFY(other.findKey({1}));
    QCOMPARE(other.fieldByName("Envelope_Number").asString(), QString("POSTED"));
    other.close();

    // So does turning the hold off.
    t.next();
    // next() takes the lock again; turning the hold off must release it at once, and a later
    // next() must not take it again.
    QVERIFY(!peerSets(4, "HELD"));
    t.setHoldReadLock(false);
    QVERIFY(peerSets(4, "OFF"));
    t.next();
    QVERIFY(peerSets(5, "UNHELD"));
}

// The other program adds a record inside the range and changes the current one; refresh must stay
// on record 1 with its new amount, and a pass must include the new record.
void TestTableFile::refreshSeesOtherProgramsChanges()
{
    fillGifts();
    Table t;
    t.setDatabaseName(kAlias);
    t.setTableName("AWCBDET1");
    t.setIndexName("CBTax");
    t.open();
    t.setRange({QString("F1"), 1, QDate(2024, 3, 1)}, {QString("F1"), 1, QDate(2024, 3, 31)});
    t.first();
    QCOMPARE(t.fieldByName("Gift_ID").asInteger(), 1);
    QString err;
    QCOMPARE(peerWrite(t.fileName(),
                       QStringLiteral("INSERT INTO records (\"Gift_ID\", \"Family_Number\", \"Individual_Number\", "
                                      "\"Posted_Date\", \"Fund_Amount\") VALUES (99, 'F1', 1, %1, 123400); "
                                      "UPDATE records SET \"Fund_Amount\" = 10000 WHERE \"Gift_ID\" = 1")
                           .arg(QDate(2024, 3, 20).toJulianDay()),
                       &err),
             0);
    t.refresh();
    QCOMPARE(t.fieldByName("Gift_ID").asInteger(), 1);   // stays on its record
    // 10000 scaled by 10000 reads as "1".
    QCOMPARE(t.fieldByName("Fund_Amount").asString(), QString("1"));
    // passIds runs through the range; record 99, dated 20 March, falls inside the March range.
    // Afterwards the field reads 99's amount, 123400 shown as "12.34".
    QCOMPARE(passIds(t), (QList<int>{1, 2, 3, 4, 5, 99}));
    QCOMPARE(t.fieldByName("Fund_Amount").asString(), QString("12.34"));
}

void TestTableFile::readOnlyDirectoryFailsCleanly()
{
    // When this returns true the test ends here; permission bits do not stop the superuser, so the
    // checks below only mean something in an unprivileged run.
    if (unprivileged::runAgainIfRoot())
        return;
    fillGifts();
    const QString file = QDir(dir()).filePath("AWCBDET1.zeldat");
    QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner));
    // A folder without write permission lets no new file be made in it, which is what makes
    // createTable fail later.
    QVERIFY(QFile::setPermissions(dir(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const QByteArray before = fileBytes(file);
    Table t;
    t.setDatabaseName(kAlias);
    t.setTableName("AWCBDET1");
    t.open();
    QCOMPARE(t.recordCount(), 30);
    const Raised appendError = raisedBy([&] { addGift(t, 40, "F9", 1, QDate(2024, 1, 1), 1, 1); });
    QVERIFY2(appendError.kind == ErrorKind::ReadOnly && appendError.message.contains("AWCBDET1"),
             qPrintable(appendError.message));
    // Cancelling drops the refused insert; the count shows that nothing was written.
    t.cancel();
    QCOMPARE(t.recordCount(), 30);
    t.close();

    Table other;
    other.setDatabaseName(kAlias);
    TableDef def = giftDef();
    def.name = "NewTable";
    const QString createError = errorOf([&] { other.createTable(def); });
    QVERIFY2(createError.contains("NewTable"), qPrintable(createError));
    QCOMPARE(fileBytes(file), before);
    // Write permission is given back so that cleanup can remove the folder and file.
    QFile::setPermissions(dir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TestTableFile::longPaths_data()
{
    QTest::addColumn<int>("length");   // of the table file's path, in bytes
    QTest::addRow("the longest the engine takes") << 504;
    QTest::addRow("one byte more") << 505;
    QTest::addRow("600 bytes") << 600;
}

// A table in a folder deep enough that its path passes what the engine takes:
// created, written and read up to the limit, and beyond it an error that
// names the path and says it is too long.
void TestTableFile::longPaths()
{
    QFETCH(int, length);
    const QString name = QStringLiteral("awgerpt");
    const QString fileName = name + QStringLiteral(".zeldat");
    QString folder = dir();
    // Each step appends '/' and at most 100 'd's, sized so that the path ends at length exactly.
    // With a 40-character dir() and the 14-character file name: 40, 141, 242, 343, 444; then room
    // = 504 - 444 - 15 - 1 = 44 gives 489, and 489 + 1 + 14 = 504 ends the loop.
    while (folder.size() + 1 + fileName.size() < length) {
        const qsizetype room = length - (folder.size() + 1 + fileName.size()) - 1;
        folder += u'/' + QString(std::min<qsizetype>(room > 0 ? room : 1, 100), u'd');
    }
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + u'/' + fileName;
    // encodeName gives the path in the bytes the file system gets, so the length is counted in
    // bytes, not characters.
    QCOMPARE(QFile::encodeName(file).size(), length);

    TableDef def = catalogue::awgerpt();
    Table t;
    // The folder itself serves as the database name, so the path is not shortened through an
    // alias.
    t.setDatabaseName(folder);
    t.setTableName(name);
    // Every step runs inside errorOf, so the first error ends the lambda and its message is
    // returned.
    const QString error = errorOf([&] {
        t.createTable(def);
        t.open();
        t.append();
        t.fieldByName("ID").setAsInteger(20003);
        t.post();
        QCOMPARE(t.recordCount(), 1);
        t.close();
    });
    // Up to 504 bytes the whole round of create, write and read must run without error.
    if (length <= 504) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        return;
    }
    QVERIFY2(error.contains(u"the path is too long (%1 bytes"_qs.arg(length)), qPrintable(error));
    QVERIFY2(error.contains(file), qPrintable(error));
    // Past the limit the error must give the byte count and the full path, and no file may be left
    // behind.
    QVERIFY(!QFile::exists(file));
}

QTEST_GUILESS_MAIN(TestTableFile)
#include "tst_tablefile.moc"
