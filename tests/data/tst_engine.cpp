/*
 * Tests Database, Session and Engine: failed opens, repeated opening and closing, renaming or
 * moving an open database, the order in which attached data sets are closed, session passwords,
 * case-insensitive lookup of databases, deactivating the engine, and password verifiers.
 * RecordingDataSet attaches itself to a database and logs its name when the database closes it.
 * The log therefore shows which data sets were closed and in what order.
 */
#include "data/Catalogue.h"
#include "data/Engine.h"
#include "Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>


using namespace data;

namespace {

// Records the order in which a database closes what it holds open.
class RecordingDataSet : public DataSet {
public:
    // Attaches on construction; the database and the log are held by reference and must outlive
    // the data set.
    RecordingDataSet(Database &db, QStringList &log, QString name)
        : m_db(db), m_log(log), m_name(std::move(name)) { m_db.attach(this); }
    // Detaching on close keeps the database's list in step, which the tests confirm by finding
    // openTables() empty afterwards.
    void close() override { m_log << m_name; m_db.detach(this); }
private:
    Database &m_db;
    QStringList &m_log;
    QString m_name;
};

} // namespace

class TestEngine : public QObject {
    Q_OBJECT
private slots:
    void openMissingOrUnreadableDirectory_data();
    void openMissingOrUnreadableDirectory();
    void openAndCloseTwice();
    void renameOrMoveClosesFirst();
    void closeClosesTablesLastToFirst();
    void passwordsWithoutDuplicates();
    void findDatabaseIgnoresCase();
    void engineInactiveClosesEveryDatabase();
    void passwordVerifier();
    void verifierOfAnyCost_data();
    void verifierOfAnyCost();
};

void TestEngine::openMissingOrUnreadableDirectory_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addRow("missing") << "missing";
    QTest::addRow("empty name") << "empty";
    QTest::addRow("a file, not a directory") << "file";
    QTest::addRow("unreadable") << "unreadable";
}

void TestEngine::openMissingOrUnreadableDirectory()
{
    QFETCH(QString, kind);
    // When runAgainIfRoot() returns true, this case ends here without making any checks.
    if (kind == "unreadable" && unprivileged::runAgainIfRoot())
        return;
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QString dir;
    if (kind == "missing") {
        dir = tmp.filePath("NoSuchDir");
    } else if (kind == "file") {
        dir = tmp.filePath("plain.txt");
        QFile f(dir);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (kind == "unreadable") {
        dir = tmp.filePath("locked");
        QVERIFY(QDir().mkdir(dir));
        // An empty permission set removes read, write and search access for everyone.
        QVERIFY(QFile::setPermissions(dir, QFileDevice::Permissions()));
    }
    Session session;
    Database db(session, catalogue::kDataAlias, dir);
    try {
        db.open();
        QFAIL("open succeeded");
    } catch (const EngineError &e) {
        // An empty directory name has no path to show, so only the alias is required in the
        // message.
        if (!dir.isEmpty())
            QVERIFY2(e.message().contains(QDir::toNativeSeparators(dir)), qPrintable(e.message()));
        QVERIFY(e.message().contains(catalogue::kDataAlias));
    }
    QVERIFY(!db.connected());
    if (kind == "unreadable")
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestEngine::openAndCloseTwice()
{
    QTemporaryDir tmp;
    Session session;
    Database db(session, "ZEL_SYS", tmp.path());
    db.close();                     // closed: harmless
    QVERIFY(!db.connected());
    db.open();
    QVERIFY(db.connected());
    QVERIFY(Engine::instance().active());
    db.open();                      // already open: stays open
    db.close();
    db.close();
    QVERIFY(!db.connected());
}

void TestEngine::renameOrMoveClosesFirst()
{
    QTemporaryDir a, b;
    Session session;
    Database db(session, catalogue::kDataAlias, a.path());
    QStringList log;
    db.open();
    RecordingDataSet t1(db, log, "t1");
    // Renaming an open database closes it first, closing its data sets, and the new name then
    // stands.
    db.setDatabaseName("ZEL_SYS");
    QVERIFY(!db.connected());
    QCOMPARE(log, QStringList{"t1"});
    QCOMPARE(db.databaseName(), QString("ZEL_SYS"));

    db.open();
    RecordingDataSet t2(db, log, "t2");
    // Moving the directory of a reopened database closes it the same way.
    db.setDirectory(b.path());
    QVERIFY(!db.connected());
    QCOMPARE(log, (QStringList{"t1", "t2"}));
    QCOMPARE(db.directory(), b.path());
    QVERIFY(db.openTables().isEmpty());
}

void TestEngine::closeClosesTablesLastToFirst()
{
    QTemporaryDir tmp;
    Session session;
    Database db(session, catalogue::kDataAlias, tmp.path());
    db.open();
    QStringList log;
    RecordingDataSet a(db, log, "a"), b(db, log, "b"), c(db, log, "c");
    db.close();
    // Data sets are closed in reverse order of attaching: c, b, then a.
    QCOMPARE(log, (QStringList{"c", "b", "a"}));
    QVERIFY(db.openTables().isEmpty());
}

void TestEngine::passwordsWithoutDuplicates()
{
    Session session;
    session.addPassword("alpha");
    session.addPassword("beta");
    session.addPassword("alpha");
    // Adding a password that is already present is ignored, and the order of first addition is
    // kept.
    QCOMPARE(session.passwords(), (QStringList{"alpha", "beta"}));
    session.removePassword("gamma");
    session.removePassword("alpha");
    QCOMPARE(session.passwords(), QStringList{"beta"});
    session.removePassword("alpha");
    session.addPassword("alpha");
    // Removing a password that is absent does nothing; a password added again after removal goes
    // to the end.
    QCOMPARE(session.passwords(), (QStringList{"beta", "alpha"}));
}

void TestEngine::findDatabaseIgnoresCase()
{
    Session session;
    Database data(session, catalogue::kDataAlias), sys(session, "ZEL_SYS");
    QCOMPARE(session.findDatabase("zel_data"), &data);
    QCOMPARE(session.findDatabase("Zel_Sys"), &sys);
    QCOMPARE(session.findDatabase("ZEL_FDAT"), nullptr);
    {
        Database temp(session, "ZEL_FDAT");
        QCOMPARE(session.findDatabase("zel_fdat"), &temp);
    }
    QCOMPARE(session.findDatabase("ZEL_FDAT"), nullptr);   // gone with its component
}

void TestEngine::engineInactiveClosesEveryDatabase()
{
    QTemporaryDir tmp;
    Session s1, s2;
    // Three databases across two sessions of their own and the default session; deactivating the
    // engine must reach all three.
    Database a(s1, "A", tmp.path()), b(s2, "B", tmp.path()), c(Session::defaultSession(), "C", tmp.path());
    QStringList log;
    a.open();
    b.open();
    c.open();
    RecordingDataSet ta(a, log, "ta"), tb(b, log, "tb");
    QVERIFY(Engine::instance().active());
    Engine::instance().setActive(false);
    QVERIFY(!Engine::instance().active());
    QVERIFY(!a.connected());
    QVERIFY(!b.connected());
    QVERIFY(!c.connected());
    // Sorted because this test does not fix the closing order across sessions.
    log.sort();
    QCOMPARE(log, (QStringList{"ta", "tb"}));
    a.open();                       // opening wakes the engine again
    QVERIFY(Engine::instance().active());
}

void TestEngine::passwordVerifier()
{
    const QByteArray verifier = makePasswordVerifier("Secret-1");
    QVERIFY(verifier.startsWith("$argon2id$"));
    Session session;
    QVERIFY(!session.passwordMatches(verifier));
    session.addPassword("other");
    QVERIFY(!session.passwordMatches(verifier));
    session.addPassword("Secret-1");
    QVERIFY(session.passwordMatches(verifier));
    // Asking a second time must give the same answer.
    QVERIFY(session.passwordMatches(verifier));
    session.removePassword("Secret-1");    // a remembered match goes with its password
    QVERIFY(!session.passwordMatches(verifier));
    // A verifier made from "secret-1" does not match "Secret-1": the comparison keeps case.
    QVERIFY(!session.passwordMatches(makePasswordVerifier("secret-1")));
}

// A table file's verifier comes from another program: one that asks for
// gigabytes of memory or hours of work must be refused at once, not tried.
void TestEngine::verifierOfAnyCost_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<bool>("matches");
    // An empty "from" and "to" leave the verifier as it was made, so it must still match.
    QTest::addRow("as made") << QByteArray() << QByteArray() << true;
    QTest::addRow("4 GiB of memory") << QByteArray("m=8192,") << QByteArray("m=4194304,") << false;
    QTest::addRow("a million passes") << QByteArray(",t=2,") << QByteArray(",t=1000000,") << false;
    // An m value with more digits than any integer type can hold must be refused as well.
    QTest::addRow("digits beyond any integer") << QByteArray("m=8192,") << QByteArray("m=99999999999999999999,")
                                               << false;
    // A different scheme prefix is refused.
    QTest::addRow("not a verifier") << QByteArray("$argon2id$") << QByteArray("$scrypt$") << false;
}

void TestEngine::verifierOfAnyCost()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(bool, matches);
    QByteArray verifier = makePasswordVerifier("Secret-1");
    // The replacements below rely on these cost parameters appearing in a verifier as made.
    QVERIFY(verifier.contains("$m=8192,t=2,"));
    verifier.replace(from, to);
    Session session;
    session.addPassword("Secret-1");
    QCOMPARE(session.passwordMatches(verifier), matches);
}

QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"
