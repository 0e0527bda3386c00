/*
 * Tests a writer of demo installations, both through the library call DemoSuite::write and through
 * the command-line tool at MAKE_DEMO_SUITE. initTestCase writes one tiny suite with a fixed seed
 * and date into a temporary folder, and most tests read that shared m_suite back through the data
 * engine. Each read opens tables under a throwaway Alias, and protected tables also need a scoped
 * WithPasswords that adds the session passwords and removes them again. dumpTables flattens every
 * suite table to text, so two installations can be compared line for line. The tool tests run it
 * as a child process, check its exit code and output, and compare its tables with the library's
 * for the same options.
 */
#include "DemoSuite.h"

#include "connect/CustomConnect.h"
#include "connect/TablePasswords.h"
#include "data/Catalogue.h"
#include "data/Engine.h"
#include "data/Table.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// A fixed "today" makes every derived date reproducible. The previous month of 2026-03-15 is
// February 2026, and the tool test passes the same date as --today.
const QDate kToday(2026, 3, 15);

// Seed 7 by default matches the tool test's --seed 7, and sameSeedSameData uses seed 8 to get
// different data.
DemoSuite::Options tinyOptions(quint64 seed = 7)
{
    DemoSuite::Options options;
    options.size = DemoSuite::Size::Tiny;
    options.seed = seed;
    options.today = kToday;
    return options;
}

// The session passwords present for one scope, removed again afterwards.
class WithPasswords {
public:
    // The same list is added here and removed in the destructor. A QVERIFY that returns early
    // therefore still leaves the default session without these passwords, which later tests check.
    explicit WithPasswords(const QStringList &passwords) : m_passwords(passwords)
    {
        for (const QString &p : m_passwords)
            data::Session::defaultSession().addPassword(p);
    }
    ~WithPasswords()
    {
        for (const QString &p : m_passwords)
            data::Session::defaultSession().removePassword(p);
    }

private:
    QStringList m_passwords;
};

// A database alias on a data directory for one test.
class Alias {
public:
    // The static counter gives each alias a distinct name (TST_DEMO_1, TST_DEMO_2, ...), so
    // aliases made one after another or alive together do not clash.
    explicit Alias(const QString &directory)
        : m_name(QStringLiteral("TST_DEMO_%1").arg(++s_serial)),
          m_db(std::make_unique<data::Database>(data::Session::defaultSession(), m_name, directory))
    {
    }
    // Tables opened on this alias are declared after it in every caller, so they are destroyed
    // before the database is closed here.
    ~Alias() { m_db->close(); }
    QString name() const { return m_name; }

private:
    // Shared by all aliases and never reset during the run.
    static inline int s_serial = 0;
    QString m_name;
    std::unique_ptr<data::Database> m_db;
};

// Opens at once, so a protected table without its password throws data::EngineError from here, as
// protectedTablesRefuseWithoutPasswords relies on. Callers name an index where they use findKey or
// setRange on it.
std::unique_ptr<data::Table> openTable(const Alias &alias, const QString &name, const QString &index = {})
{
    auto table = std::make_unique<data::Table>();
    table->setDatabaseName(alias.name());
    table->setTableName(name);
    table->setIndexName(index);
    table->open();
    return table;
}

// Every record of every suite table as text, in primary order.
QStringList dumpTables(const QString &directory, const QStringList &passwords)
{
    // Declared first, so the passwords are removed only after the alias and every table have gone.
    WithPasswords session(passwords);
    Alias alias(directory);
    QStringList lines;
    // Goes in catalogue order and prefixes each row with its table name, for example
    // "AWCBTABL|v1|v2". Two dumps are equal only if the tables, their row order and every value
    // agree, and an empty value shows as two adjacent bars.
    for (const data::TableDef &def : data::catalogue::suiteTables()) {
        auto table = openTable(alias, def.name);
        for (table->first(); !table->eof(); table->next()) {
            QStringList values;
            for (int i = 0; i < table->fieldCount(); ++i)
                values << table->field(i).asString();
            lines << def.name + QLatin1Char('|') + values.join(QLatin1Char('|'));
        }
    }
    return lines;
}

// Returns -1 if the tool takes longer than 120000 ms (two minutes) or crashes; otherwise it
// returns the tool's exit code. The tests expect 2 for a usage error, 1 for a refused folder and 0
// for success. Output is read only after the process has finished, and only into the pointers
// given.
int runTool(const QStringList &args, QString *out = nullptr, QString *err = nullptr)
{
    QProcess process;
    process.start(QStringLiteral(MAKE_DEMO_SUITE), args);
    if (!process.waitForFinished(120000))
        return -1;
    if (out)
        *out = QString::fromUtf8(process.readAllStandardOutput());
    if (err)
        *err = QString::fromUtf8(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

// Slots run in declaration order after initTestCase, and each reads m_suite as written there.
class TestDemoSuite : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void installationIsFoundByTheConnectionModule();
    void everyTableOpensWithTheSessionPasswords_data();
    void everyTableOpensWithTheSessionPasswords();
    void protectedTablesRefuseWithoutPasswords();
    void sameSeedSameData();
    void fundsCoverEveryProjectCodeCase();
    void dataServeTheLoginAndTheMainWindow();
    void giftsOfTheDefaultRangeAreThere();
    void badArgumentsGiveUsage_data();
    void badArgumentsGiveUsage();
    void refusesAFolderThatIsNotEmpty();
    void toolWritesAnInstallationAndPrintsTheLogIns();

private:
    // Holds every suite the tests write and is removed with the test object.
    QTemporaryDir m_dir;
    // The installation written once in initTestCase and shared by the tests.
    DemoSuite::Installation m_suite;
};

void TestDemoSuite::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Written into the "suite" subfolder, so sameSeedSameData and the tool test can write siblings
    // "again", "other" and "lib" beside it.
    m_suite = DemoSuite::write(m_dir.filePath(QStringLiteral("suite")), tinyOptions());
}

void TestDemoSuite::installationIsFoundByTheConnectionModule()
{
    // Called before the lookups below so that they see this suite's locations.
    m_suite.applyEnvironment();
    // cleanPath drops any trailing slash before one is added, so "x" and "x/" both become "x/".
    const auto withSlash = [](const QString &dir) { return QDir::cleanPath(dir) + QLatin1Char('/'); };
    // Compared uncleaned: the raw value must be the configured value, one slash and ZELFORM.
    QCOMPARE(GetFormDirectory(), withSlash(m_suite.formDirectoryValue) + QStringLiteral("ZELFORM"));
    QCOMPARE(QDir::cleanPath(GetFormDirectory()), m_suite.formDirectory);
    QCOMPARE(QDir::cleanPath(GetSystemDataDirectory()), m_suite.systemDataDirectory);
    QCOMPARE(QDir::cleanPath(GetPeopleDataDirectory()), m_suite.peopleDataDirectory);
    QCOMPARE(platform::Registry::shellFolder(QStringLiteral("Personal")), m_suite.documentsDirectory);
    QCOMPARE(platform::Registry::shellFolder(QStringLiteral("Desktop")), m_suite.desktopDirectory);
    // The default "ZEL_DATA" differs from the expected "ZELDATA", so a missing key fails this
    // check rather than passing.
    QCOMPARE(platform::IniFile(m_suite.appPathIni)
                 .readString(QStringLiteral("ActivePeopleDataSet"), QStringLiteral("ZEL_DATA")),
             QStringLiteral("ZELDATA"));
    // The directory is printed when one is missing or is not a folder.
    for (const QString &dir : {m_suite.formDirectory, m_suite.privateDirectory, m_suite.systemDataDirectory,
                               m_suite.documentsDirectory, m_suite.desktopDirectory})
        QVERIFY2(QFileInfo(dir).isDir(), qPrintable(dir));
}

void TestDemoSuite::everyTableOpensWithTheSessionPasswords_data()
{
    QTest::addColumn<QString>("name");
    // One data row per suite table, named after the table.
    for (const data::TableDef &def : data::catalogue::suiteTables())
        QTest::addRow("%s", qPrintable(def.name)) << def.name;
}

void TestDemoSuite::everyTableOpensWithTheSessionPasswords()
{
    QFETCH(QString, name);
    // The connection module's own passwords must open every table, protected ones included.
    WithPasswords session(TablePasswords());
    Alias alias(m_suite.peopleDataDirectory);
    auto table = openTable(alias, name);
    // Every suite table must hold at least one record.
    QVERIFY(table->recordCount() > 0);
    const data::TableDef &expected = data::catalogue::table(name);
    const data::TableDef actual = table->definition();
    QCOMPARE(actual.fields.size(), expected.fields.size());
    // Fields must match the catalogue in order by name, type and size, while indexes are compared
    // only by count.
    for (int i = 0; i < expected.fields.size(); ++i) {
        QCOMPARE(actual.fields.at(i).name, expected.fields.at(i).name);
        QCOMPARE(actual.fields.at(i).type, expected.fields.at(i).type);
        QCOMPARE(actual.fields.at(i).size, expected.fields.at(i).size);
    }
    QCOMPARE(actual.indexes.size(), expected.indexes.size());
}

void TestDemoSuite::protectedTablesRefuseWithoutPasswords()
{
    const QStringList passwords = TablePasswords();
    // The suite's passwords must equal the connection module's list in the same order, because
    // later steps pick them by position.
    QCOMPARE(m_suite.tablePasswords, passwords);
    // Compared as sets, so the order of protectedTables does not matter.
    QCOMPARE(QSet<QString>(m_suite.protectedTables.cbegin(), m_suite.protectedTables.cend()),
             (QSet<QString>{QStringLiteral("awusrmst"), QStringLiteral("awusrpfl"), QStringLiteral("AWCBDET1")}));
    // No suite password may remain after writing or after earlier tests' WithPasswords scopes.
    for (const QString &p : passwords)
        QVERIFY(!data::Session::defaultSession().passwords().contains(p));   // the writer cleaned up

    Alias alias(m_suite.peopleDataDirectory);
    for (const data::TableDef &def : data::catalogue::suiteTables()) {
        const bool isProtected = m_suite.protectedTables.contains(def.name);
        data::Table table;
        table.setDatabaseName(alias.name());
        table.setTableName(def.name);
        // Each table must either open and be unprotected, or throw EngineError, be protected and
        // name itself in the message, in any case. An unprotected table that throws fails on the
        // second check.
        try {
            table.open();
            QVERIFY2(!isProtected, qPrintable(def.name + QStringLiteral(" opened without its password")));
            table.close();
        } catch (const data::EngineError &e) {
            QVERIFY2(isProtected, e.what());
            QVERIFY2(e.message().contains(def.name, Qt::CaseInsensitive), e.what());
        }
    }
    // each protected table needs its own password, not just any
    {
        // Password 1 alone opens AWCBDET1 but not awusrmst, and password 0 alone opens awusrpfl
        // but not AWCBDET1. This needs at least two passwords.
        WithPasswords second(QStringList{passwords.at(1)});
        QVERIFY_THROWS_EXCEPTION(data::EngineError, openTable(alias, QStringLiteral("awusrmst")));
        QVERIFY(openTable(alias, QStringLiteral("AWCBDET1"))->recordCount() > 0);
    }
    {
        WithPasswords first(QStringList{passwords.at(0)});
        QVERIFY(openTable(alias, QStringLiteral("awusrpfl"))->recordCount() > 0);
        QVERIFY_THROWS_EXCEPTION(data::EngineError, openTable(alias, QStringLiteral("AWCBDET1")));
    }
}

void TestDemoSuite::sameSeedSameData()
{
    // A second write with seed 7 must reproduce the shared suite exactly, while seed 8 must not.
    const DemoSuite::Installation again = DemoSuite::write(m_dir.filePath(QStringLiteral("again")), tinyOptions());
    const DemoSuite::Installation other =
        DemoSuite::write(m_dir.filePath(QStringLiteral("other")), tinyOptions(8));
    const QStringList first = dumpTables(m_suite.peopleDataDirectory, m_suite.tablePasswords);
    const QStringList second = dumpTables(again.peopleDataDirectory, again.tablePasswords);
    const QStringList third = dumpTables(other.peopleDataDirectory, other.tablePasswords);
    // More than 100 lines, so the equality below is not between nearly empty dumps.
    QVERIFY(first.size() > 100);
    QCOMPARE(second, first);
    QVERIFY(third != first);
    QCOMPARE(again.giftCount, m_suite.giftCount);
    QCOMPARE(again.postedGiftCount, m_suite.postedGiftCount);
}

// Read from the fund table as written; each case names where a hyphen stands
// in the description, counted back from its last character.
void TestDemoSuite::fundsCoverEveryProjectCodeCase()
{
    // Only the two columns that the cases below look at.
    struct FundText {
        QString code;
        QString description;
    };
    QList<FundText> funds;
    {
        Alias alias(m_suite.peopleDataDirectory);
        auto table = openTable(alias, QStringLiteral("AWCBTABL"));
        for (table->first(); !table->eof(); table->next())
            funds.append({table->fieldByName(QStringLiteral("Fund_Code")).asString(),
                          table->fieldByName(QStringLiteral("Fund_Description")).asString()});
    }
    // The fund table holds exactly 30 funds.
    QCOMPARE(funds.size(), 30);

    // distances back from the last character at which a hyphen stands
    const auto hyphens = [](const QString &d) {
        QList<int> back;
        for (int i = 0; i < d.size(); ++i) {
            if (d.at(i) == QLatin1Char('-'))
                back.append(int(d.size()) - 1 - i);
        }
        return back;
    };
    // Funds with a code of 2 or 7 characters are kept apart from the single-hyphen cases below.
    const auto codeIsShortOrSeven = [](const FundText &f) { return f.code.size() == 2 || f.code.size() == 7; };
    // True only when there is at least one hyphen and every distance lies in [from, to]. For
    // "ABC-DEF" the distances are {3}, so onlyAt(f, 1, 4) holds.
    const auto onlyAt = [&](const FundText &f, int from, int to) {
        const QList<int> at = hyphens(f.description);
        return !at.isEmpty() && std::all_of(at.cbegin(), at.cend(), [&](int b) { return b >= from && b <= to; });
    };

    // Each case pairs a name with a predicate, and at least one fund must satisfy each. Comparing
    // against a one-element list, such as QList<int>{4}, also requires that the description has
    // exactly one hyphen.
    const std::pair<const char *, std::function<bool(const FundText &)>> cases[] = {
        {"two-character code", [](const FundText &f) { return f.code.size() == 2; }},
        {"seven-character code, hyphen among the four before the last",
         [&](const FundText &f) { return f.code.size() == 7 && onlyAt(f, 1, 4); }},
        {"hyphen fourth before the last", [&](const FundText &f) {
             // With one hyphen at distance 4, for example "ABCD-EFGH", the size check keeps out a
             // four-character description, which has its own case.
             return !codeIsShortOrSeven(f) && hyphens(f.description) == QList<int>{4} && f.description.size() > 4; }},
        {"hyphen right before the last", [&](const FundText &f) {
             return !codeIsShortOrSeven(f) && hyphens(f.description) == QList<int>{1} && f.description.size() > 4; }},
        {"hyphen ninth before the last", [&](const FundText &f) {
             return !codeIsShortOrSeven(f) && hyphens(f.description) == QList<int>{9} && f.description.size() > 9; }},
        {"hyphen fifth before the last", [&](const FundText &f) {
             return !codeIsShortOrSeven(f) && hyphens(f.description) == QList<int>{5} && f.description.size() > 9; }},
        {"hyphen tenth before the last", [&](const FundText &f) {
             return !codeIsShortOrSeven(f) && hyphens(f.description) == QList<int>{10}; }},
        {"hyphen as the last character", [&](const FundText &f) {
             return !codeIsShortOrSeven(f) && hyphens(f.description) == QList<int>{0}; }},
        {"hyphen in a description of four characters", [&](const FundText &f) {
             return !codeIsShortOrSeven(f) && f.description.size() <= 4 && !hyphens(f.description).isEmpty(); }},
        {"hyphen outside the four in a description of at most nine", [&](const FundText &f) {
             return !codeIsShortOrSeven(f) && f.description.size() > 4 && f.description.size() <= 9
                 && onlyAt(f, 5, 9); }},
        {"no hyphen", [&](const FundText &f) {
             return !codeIsShortOrSeven(f) && !f.code.isEmpty() && hyphens(f.description).isEmpty(); }},
        {"empty code", [](const FundText &f) { return f.code.isEmpty(); }},
        {"en dash that is no hyphen", [&](const FundText &f) {
             // U+2013 is the en dash. The case needs one present while no ASCII hyphen is.
             return f.description.contains(QChar(0x2013)) && hyphens(f.description).isEmpty(); }},
        {"double quotes", [](const FundText &f) { return f.description.contains(QLatin1Char('"')); }},
        {"comma", [](const FundText &f) { return f.description.contains(QLatin1Char(',')); }},
        {"ampersand", [](const FundText &f) { return f.description.contains(QLatin1Char('&')); }},
        {"apostrophe", [](const FundText &f) { return f.description.contains(QLatin1Char('\'')); }},
        {"letters beyond ASCII, hyphen among the nine", [&](const FundText &f) {
             // Any UTF-16 unit above 127 counts as beyond ASCII.
             return std::any_of(f.description.cbegin(), f.description.cend(), [](QChar c) { return c.unicode() > 127; })
                 && onlyAt(f, 5, 9) && !codeIsShortOrSeven(f); }},
    };
    // The case name is reported for whichever case no fund satisfies.
    for (const auto &[name, matches] : cases)
        QVERIFY2(std::any_of(funds.cbegin(), funds.cend(), matches), name);

    // Lower-cased, so two descriptions that differ only in case count once and make the sizes
    // differ.
    QSet<QString> descriptions;
    for (const FundText &f : std::as_const(funds))
        descriptions.insert(f.description.toLower());
    QCOMPARE(descriptions.size(), funds.size());   // a fund is picked by its description
}

void TestDemoSuite::dataServeTheLoginAndTheMainWindow()
{
    // awusrmst and awusrpfl are protected, so both need the passwords in the session.
    WithPasswords session(m_suite.tablePasswords);
    Alias alias(m_suite.peopleDataDirectory);

    // log-ins: the user is found by the lower-cased name, the permission by (UserID, 307)
    auto users = openTable(alias, QStringLiteral("awusrmst"), QStringLiteral("byUserName"));
    auto permissions = openTable(alias, QStringLiteral("awusrpfl"));
    int permitted = 0, refused = 0;
    for (const DemoSuite::User &user : std::as_const(m_suite.users)) {
        // findKey works on the byUserName index, which is why users was opened with it.
        QVERIFY(users->findKey({user.name}));
        QCOMPARE(users->fieldByName(QStringLiteral("Password")).asString(), user.password);
        // Stored passwords are already lower-case.
        QCOMPARE(user.password, user.password.toLower());
        const int id = users->fieldByName(QStringLiteral("UserID")).asInteger();
        // Permission records are keyed by the pair (UserID, permission number).
        const bool found = permissions->findKey({id, 307});
        QCOMPARE(found, user.permission307.has_value());
        // A user may log in only if the record exists and its Value is 1, so a missing record and
        // a record with any other Value both count as refused.
        const bool mayLogIn = found && permissions->fieldByName(QStringLiteral("Value")).asInteger() == 1;
        QCOMPARE(mayLogIn, user.mayLogIn());
        (mayLogIn ? permitted : refused) += 1;
    }
    QVERIFY(permitted >= 1);
    QVERIFY(refused >= 2);
    // The "office" user must exist; the tool prints it as "office / office".
    QVERIFY(users->findKey({QStringLiteral("office")}));

    // the bottom level is the last in byParentID order, and only the synods sit above it
    auto levels = openTable(alias, QStringLiteral("aworlvl"), QStringLiteral("byParentID"));
    // In byParentID order the last record is taken as the bottom level.
    levels->last();
    QCOMPARE(levels->fieldByName(QStringLiteral("LevelID")).asInteger(), m_suite.bottomLevelId);
    auto orgs = openTable(alias, QStringLiteral("aworname"));
    // With the filter on, only organisations above the bottom level remain, and their names must
    // equal the synods' names in the same order.
    orgs->setFilter(QStringLiteral("LevelID<>%1").arg(m_suite.bottomLevelId));
    orgs->setFiltered(true);
    QStringList aboveBottom;
    for (orgs->first(); !orgs->eof(); orgs->next())
        aboveBottom << orgs->fieldByName(QStringLiteral("Name")).asString();
    QStringList synodNames;
    for (const DemoSuite::Organization &org : std::as_const(m_suite.synods))
        synodNames << org.name;
    QCOMPARE(aboveBottom, synodNames);
    orgs->setFiltered(false);
    // Unfiltered, the table must hold the synods and congregations and nothing else.
    QCOMPARE(orgs->recordCount(), m_suite.synods.size() + m_suite.congregations.size());
    for (const DemoSuite::Organization &cong : std::as_const(m_suite.congregations)) {
        QVERIFY(orgs->findKey({cong.orgId}));
        QVERIFY(!orgs->fieldByName(QStringLiteral("Pin")).asString().isEmpty());
        QVERIFY(!orgs->fieldByName(QStringLiteral("Family_Number")).asString().isEmpty());
        QVERIFY(!orgs->fieldByName(QStringLiteral("Field1")).asString().isEmpty());
    }

    // the labels of Field1 to Field5
    auto fields = openTable(alias, QStringLiteral("awgeflds"));
    // Keys 217 to 221 inclusive, so five records.
    for (int key = 217; key <= 221; ++key) {
        QVERIFY(fields->findKey({key}));
        QVERIFY(!fields->fieldByName(QStringLiteral("Description")).asString().isEmpty());
    }

    // other reports' rows, but no settings record of the tool yet
    auto reports = openTable(alias, QStringLiteral("awgerpt"));
    QVERIFY(reports->recordCount() >= 2);
    QVERIFY(!reports->findKey({20003}));
}

void TestDemoSuite::giftsOfTheDefaultRangeAreThere()
{
    // 2026 is not a leap year, so February ends on the 28th.
    QCOMPARE(m_suite.previousMonthFirst, QDate(2026, 2, 1));
    QCOMPARE(m_suite.previousMonthLast, QDate(2026, 2, 28));
    // Gift dates must lie between 2023-03-15 and 2026-03-15.
    QVERIFY(m_suite.firstGiftDate >= kToday.addYears(-3));
    QVERIFY(m_suite.lastGiftDate <= kToday);

    WithPasswords session(m_suite.tablePasswords);
    Alias alias(m_suite.peopleDataDirectory);
    // The CBTax index is needed because setRange below takes keys of family number, individual
    // number and date.
    auto gifts = openTable(alias, QStringLiteral("AWCBDET1"), QStringLiteral("CBTax"));
    QCOMPARE(gifts->recordCount(), m_suite.giftCount);
    QSet<int> fundNumbers;
    for (const DemoSuite::Fund &fund : std::as_const(m_suite.funds))
        fundNumbers.insert(fund.number);
    int posted = 0, missingFund = 0;
    for (gifts->first(); !gifts->eof(); gifts->next()) {
        // The comparison adds 1 for each posted gift and 0 otherwise; likewise below for a fund
        // number that is missing from m_suite.funds.
        posted += gifts->fieldByName(QStringLiteral("Posted_Flag")).asString() == QLatin1String("1");
        missingFund += !fundNumbers.contains(gifts->fieldByName(QStringLiteral("Fund_Number")).asInteger());
    }
    QVERIFY(posted > 0);
    QVERIFY(missingFund > 0);
    QCOMPARE(posted, m_suite.postedGiftCount);
    QCOMPARE(missingFund, m_suite.missingFundGiftCount);

    // the first person gives on both ends of the previous month, as the export seeks it
    const DemoSuite::Person &person = m_suite.people.first();
    // The range spans the whole previous month for one person, and both end dates must appear
    // within it.
    gifts->setRange({person.familyNumber, person.individualNumber, m_suite.previousMonthFirst},
                    {person.familyNumber, person.individualNumber, m_suite.previousMonthLast});
    QSet<QDate> dates;
    QSet<QString> flags;
    for (gifts->first(); !gifts->eof(); gifts->next()) {
        dates.insert(gifts->fieldByName(QStringLiteral("Posted_Date")).asDate());
        flags.insert(gifts->fieldByName(QStringLiteral("Posted_Flag")).asString());
    }
    QVERIFY(dates.contains(m_suite.previousMonthFirst));
    QVERIFY(dates.contains(m_suite.previousMonthLast));
    // Within that month the person must have gifts flagged "0", empty and "1", and no other flag.
    QCOMPARE(flags, (QSet<QString>{QStringLiteral("0"), QString(), QStringLiteral("1")}));

    // and so do an organisation on the bottom level and a synod
    for (const DemoSuite::Organization &org : {m_suite.congregations.first(), m_suite.synods.at(1)}) {
        gifts->setRange({org.familyNumber, 1, m_suite.previousMonthFirst},
                        {org.familyNumber, 1, m_suite.previousMonthLast});
        QVERIFY2(gifts->recordCount() > 0, qPrintable(org.name));
    }
}

void TestDemoSuite::badArgumentsGiveUsage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    // The folder is never created, because every row must fail before anything is written.
    const QString dir = QStringLiteral("unused-folder");
    QTest::addRow("no folder") << QStringList{} << QStringLiteral("no folder given");
    QTest::addRow("unknown size") << QStringList{dir, QStringLiteral("--size"), QStringLiteral("huge")}
                                  << QStringLiteral("unknown size \"huge\"");
    QTest::addRow("size without value") << QStringList{dir, QStringLiteral("--size")}
                                        << QStringLiteral("--size needs a value");
    // A negative count is refused with the same message as text.
    QTest::addRow("negative gifts") << QStringList{dir, QStringLiteral("--gifts"), QStringLiteral("-5")}
                                    << QStringLiteral("--gifts wants a whole number");
    QTest::addRow("gifts not a number") << QStringList{dir, QStringLiteral("--gifts"), QStringLiteral("many")}
                                        << QStringLiteral("--gifts wants a whole number");
    QTest::addRow("seed not a number") << QStringList{dir, QStringLiteral("--seed"), QStringLiteral("x1")}
                                       << QStringLiteral("--seed wants a whole number");
    // Month 13 makes the date invalid.
    QTest::addRow("bad date") << QStringList{dir, QStringLiteral("--today"), QStringLiteral("2026-13-01")}
                              << QStringLiteral("--today wants a date");
    QTest::addRow("unknown option") << QStringList{dir, QStringLiteral("--fast")}
                                    << QStringLiteral("unknown option --fast");
    QTest::addRow("two folders") << QStringList{dir, QStringLiteral("second")}
                                 << QStringLiteral("only one folder");
}

void TestDemoSuite::badArgumentsGiveUsage()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QTemporaryDir work;
    QString out, err;
    const QString cwd = QDir::currentPath();
    // The tool runs in an empty temporary folder, so the relative folder names in the rows would
    // land there. The old directory is restored before any check, because a failing QCOMPARE
    // returns at once.
    QDir::setCurrent(work.path());
    const int code = runTool(args, &out, &err);
    QDir::setCurrent(cwd);
    QCOMPARE(code, 2);
    QVERIFY2(err.contains(message), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("usage: make-demo-suite DIR")), qPrintable(err));
    QVERIFY(out.isEmpty());
    // The working folder must still be empty after the refusal.
    QVERIFY(QDir(work.path()).isEmpty());   // nothing written
}

void TestDemoSuite::refusesAFolderThatIsNotEmpty()
{
    QTemporaryDir work;
    QFile keep(work.filePath(QStringLiteral("notes.txt")));
    QVERIFY(keep.open(QIODevice::WriteOnly));
    keep.write("keep me\n");
    keep.close();

    // The library throws platform::Error, and the tool exits with 1 and reports the folder.
    QVERIFY_THROWS_EXCEPTION(platform::Error, DemoSuite::write(work.path(), tinyOptions()));
    QString err;
    QCOMPARE(runTool({work.path(), QStringLiteral("--size"), QStringLiteral("tiny")}, nullptr, &err), 1);
    QVERIFY2(err.contains(QStringLiteral("is not empty")), qPrintable(err));
    // Only notes.txt remains and its bytes are unchanged, so neither call wrote into the folder or
    // removed anything from it.
    QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("notes.txt")});
    QVERIFY(keep.open(QIODevice::ReadOnly));
    QCOMPARE(keep.readAll(), QByteArray("keep me\n"));
}

void TestDemoSuite::toolWritesAnInstallationAndPrintsTheLogIns()
{
    QTemporaryDir work;
    // The "demo" folder does not exist yet; the tool creates it.
    const QString target = work.filePath(QStringLiteral("demo"));
    QString out, err;
    // These arguments match tinyOptions() with gifts set to 40, the same options the library uses
    // below.
    QCOMPARE(runTool({target, QStringLiteral("--size"), QStringLiteral("tiny"), QStringLiteral("--gifts"),
                      QStringLiteral("40"), QStringLiteral("--seed"), QStringLiteral("7"), QStringLiteral("--today"),
                      QStringLiteral("2026-03-15")},
                     &out, &err),
             0);
    QVERIFY2(out.contains(QStringLiteral("office / office")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("visitor / visitor")), qPrintable(out));
    // The tool also prints an "export APPDATA=" line on its output.
    QVERIFY(out.contains(QStringLiteral("export APPDATA=")));
    QVERIFY(QFileInfo::exists(target + QStringLiteral("/ProgramData/Zelvane/ZEL_SYS.INI")));
    QVERIFY(QFileInfo::exists(target + QStringLiteral("/etc/xdg/registry/HKEY_LOCAL_MACHINE.reg")));

    // the same seed through the library gives the same tables
    DemoSuite::Options options = tinyOptions();
    options.gifts = 40;
    const DemoSuite::Installation library = DemoSuite::write(work.filePath(QStringLiteral("lib")), options);
    // The tool puts its people data under Suite/ZELDATA. The library's passwords serve for both
    // dumps.
    QCOMPARE(dumpTables(target + QStringLiteral("/Suite/ZELDATA"), library.tablePasswords),
             dumpTables(library.peopleDataDirectory, library.tablePasswords));
}

// Supplies main with a QCoreApplication. The moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TestDemoSuite)
#include "tst_demosuite.moc"
