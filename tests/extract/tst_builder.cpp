// The extract builder on a tiny suite installation, without a window: what
// the choices bring into the extract, cancelling, failures and the gifts'
// read lock.

#include "job/ExtractBuilder.h"

#include "job/ChoiceNames.h"

#include "data/Catalogue.h"
#include "data/Engine.h"
#include "platform/Clock.h"
#include "platform/MessageHost.h"
#include "SuiteRows.h"
#include "SuiteFixture.h"
#include "writers/ThrottledEventHook.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

using platform::ScriptedMessageHost;
using namespace suiterows;

namespace {

const QDate kFrom(2024, 2, 1);   // the default range, today being 2024-03-15
const QDate kTo(2024, 2, 29);

// The table components a window would give the builder, with a fresh
// extract table, and the organisation list its synod names are looked up in.
class Tables {
public:
    Tables()
    {
        using data::catalogue::bindToData;
        bindToData(orgs, data::catalogue::kOrganizations);
        bindToData(people, data::catalogue::kPeople);
        bindToData(funds, data::catalogue::kFunds);
        bindToData(gifts, data::catalogue::kGifts, data::catalogue::kCBTax);
        bindToData(extract, data::catalogue::kExtractTable);
        if (extract.exists())
            extract.deleteTable();
        extract.createTable(data::catalogue::extractTable());
        extract.open();
        builder = std::make_unique<ExtractBuilder>(ExportTables{orgs, people, funds, gifts, extract}, cancel);
        builder->choices.from = kFrom;
        builder->choices.to = kTo;
    }
    ~Tables()
    {
        builder.reset();
        for (data::Table *t : {&orgs, &people, &funds, &gifts})
            t->close();
        extract.close();
        extract.deleteTable();
    }
    Tables(const Tables &) = delete;
    Tables &operator=(const Tables &) = delete;

    void addToList(qint32 id, const QString &name) { organizations.append({id, name}); }
    // PrepareExport and the builder of the chosen contributors, without the
    // transaction of Build.
    void build()
    {
        builder->PrepareExport();
        if (builder->choices.contributors == ContributorsChoice::People)
            builder->BuildFromPeople();
        else
            builder->BuildFromOrganizations();
    }
    QStringList rows() { return extractRows(extract); }

    data::Table orgs, people, funds, gifts, extract;
    QList<Organisation> organizations;
    CancelFlag cancel;
    std::unique_ptr<ExtractBuilder> builder;
};

} // namespace

class TestBuilder : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void projectCode_data();
    void projectCode();
    void giftRules_data();
    void giftRules();
    void synodChoices_data();
    void synodChoices();
    void cancelKeepsEarlierContributors();
    void refusedRowRollsBack();
    void defaultHookGivesBackReadLock();

private:
    SuiteFixture m_suite;
};

void TestBuilder::initTestCase()
{
    platform::setTodayOverride(QDate(2024, 3, 15));
}

void TestBuilder::init()
{
    data::Engine::instance().setLockSettings({});
    QVERIFY(m_suite.setUpConnected(QDate(2024, 3, 15)));
}

void TestBuilder::projectCode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("expected");
    QTest::addRow("two-character code") << "AB" << "Building Fund - 42" << "AB";
    QTest::addRow("seven-character code") << "ABCDEFG" << "Missions - 1234567" << "ABCDEFG";
    QTest::addRow("hyphen four before the end") << "100" << "Building Fund - 42" << "42";
    QTest::addRow("hyphen nine before the end") << "100" << "Missions - 1234567" << "1234567";
    QTest::addRow("no hyphen") << "100" << "General" << "100";
    QTest::addRow("hyphen among the four") << "100" << "A-BCDE" << "DE";
    QTest::addRow("hyphen last") << "100" << "ABCD-" << "100";
    QTest::addRow("hyphen among the nine") << "100" << "Camp-2024 fund" << "24 fund";
    QTest::addRow("hyphen first of five") << "100" << "-ABCD" << "CD";
    QTest::addRow("hyphen first of ten") << "100" << "-ABCDEFGHI" << "CDEFGHI";
    QTest::addRow("hyphen eleven before the end") << "100" << "-ABCDEFGHIJ" << "100";
    QTest::addRow("empty code and description") << "" << "" << "";
    QTest::addRow("empty description") << "12345" << "" << "12345";
    QTest::addRow("long code cut to 25") << QString(30, u'x') << "General" << QString(25, u'x');
}

void TestBuilder::projectCode()
{
    QFETCH(QString, code);
    QFETCH(QString, description);
    QFETCH(QString, expected);
    QCOMPARE(ExtractBuilder::ProjectCode(code, description), expected);
}

// One contributor's gifts through every rule of the gift loop.
void TestBuilder::giftRules_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QStringList>("selectedFunds");   // empty: All Funds; "-" alone: none selected
    QTest::addColumn<QStringList>("expected");

    const QStringList all{
        QString(20, u'9') + "|AB|2024-02-16|3",
        "E1|42|2024-02-01|10",       // on the From date, flag empty
        "E1|24 fund|2024-02-12|0",   // a null amount reads as 0
        "E1|1234567|2024-02-29|20.5", // on the To date, flag "0"
        "E2|42|2024-02-15|5.1234",   // the second individual of the family
        "E2||2024-02-16|7",          // a fund with empty code and description
    };
    QTest::addRow("all funds") << kFrom << kTo << QStringList() << all;
    QTest::addRow("reversed range") << kTo << kFrom << QStringList() << QStringList();
    QTest::addRow("one day") << QDate(2024, 2, 29) << QDate(2024, 2, 29) << QStringList()
                             << QStringList{all[3]};
    QTest::addRow("selected funds, any case") << kFrom << kTo << QStringList{"building FUND - 42"}
                                              << QStringList{all[1], all[4]};
    QTest::addRow("selected funds, none") << kFrom << kTo << QStringList{"-"} << QStringList();
}

void TestBuilder::giftRules()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QStringList, selectedFunds);
    QFETCH(QStringList, expected);

    emptyTable(kGifts);
    emptyTable(kPeople);
    addFund(901, "AB", "Anything - 99");
    addFund(902, "100", "Building Fund - 42");
    addFund(903, "100", "Missions - 1234567");
    addFund(904, "100", "Camp-2024 fund");
    addFund(905, "", "");
    addPerson("FAM1", 1, "E1");
    addPerson("FAM1", 2, "E2");
    addPerson("FAM2", 1, QString(20, u'9'));
    addPerson("FAM3", 1, "E3");   // gives nothing
    addGift("FAM1", 1, QDate(2024, 2, 1), 902, "10.00");
    addGift("FAM1", 1, QDate(2024, 2, 29), 903, "20.50", "0");
    addGift("FAM1", 1, QDate(2024, 1, 31), 902, "1");     // before the range
    addGift("FAM1", 1, QDate(2024, 3, 1), 902, "2");      // after it
    addGift("FAM1", 1, QDate(2024, 2, 10), 902, "30", "1"); // posted
    addGift("FAM1", 1, QDate(2024, 2, 11), 999, "40");    // fund missing
    addGift("FAM1", 1, QDate(2024, 2, 12), 904, "");
    addGift("FAM1", 2, QDate(2024, 2, 15), 902, "5.1234");
    addGift("FAM1", 2, QDate(2024, 2, 16), 905, "7");
    addGift("FAM2", 1, QDate(2024, 2, 16), 901, "3");
    addGift("FAM1", 3, QDate(2024, 2, 16), 902, "8");     // nobody in the People module
    // A line without a date: outside every range, and no failure.
    const QString failure = execOnFile(
        m_suite.dataFile(kGifts),
        "INSERT INTO records (\"Detail_ID\",\"Family_Number\",\"Individual_Number\","
        "\"Posted_Date\",\"Fund_Number\",\"Fund_Amount\",\"Posted_Flag\") "
        "VALUES (900000,'FAM1',1,NULL,902,NULL,'')");
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    ScriptedMessageHost host;
    Tables t;
    ExtractChoices &c = t.builder->choices;
    c.from = from;
    c.to = to;
    // The funds chosen by description, as the fund picker names them.
    if (!selectedFunds.isEmpty())
        c.funds = FundNumbers(selectedFunds == QStringList{"-"} ? QStringList() : selectedFunds, t.funds);
    QVERIFY(c.contributors == ContributorsChoice::People);
    t.build();
    QCOMPARE(t.rows(), expected);
    QVERIFY2(host.boxes().isEmpty(), qPrintable(host.texts().join('\n')));
}

// Synod S (above the bottom level) with child C and grandchild G beneath it.
void TestBuilder::synodChoices_data()
{
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QStringList>("synods");
    QTest::addColumn<int>("field");
    QTest::addColumn<QStringList>("expected");
    QTest::addRow("all synods, every level") << false << QStringList() << 0 << QStringList{"PC", "PG", "PS"};
    QTest::addRow("selected: own gifts and those one level down")
        << true << QStringList{"org s"} << 0 << QStringList{"PC", "PS"};
    QTest::addRow("selected: a name not in the list is skipped")
        << true << QStringList{"Nowhere", "Org S"} << 0 << QStringList{"PC", "PS"};
    QTest::addRow("selected: only unknown names") << true << QStringList{"Nowhere"} << 0 << QStringList();
    QTest::addRow("no item reads Pin") << false << QStringList() << -1 << QStringList{"PC", "PG", "PS"};
    QTest::addRow("Envelope Number") << false << QStringList() << 1 << QStringList{"EC", "EG", "ES"};
    // G's Field1 holds 35 characters: the congregation id keeps 30.
    QTest::addRow("Field1") << false << QStringList() << 2 << QStringList{"1C", "1S", QString(30, u'7')};
    for (int k = 2; k <= 5; ++k) {
        const QString v = QString::number(k);
        QTest::addRow("Field%d", k) << false << QStringList() << k + 1
                                    << QStringList{v + "C", v + "G", v + "S"};
    }
}

void TestBuilder::synodChoices()
{
    QFETCH(bool, selected);
    QFETCH(QStringList, synods);
    QFETCH(int, field);
    QFETCH(QStringList, expected);

    emptyTable(kGifts);
    const DemoSuite::Installation &inst = m_suite.install;
    const int synodLevel = inst.synods.first().levelId;
    QVERIFY(synodLevel != inst.bottomLevelId);
    addOrg(9001, "S", synodLevel, 0);
    addOrg(9002, "C", inst.bottomLevelId, 9001);
    addOrg(9003, "G", inst.bottomLevelId, 9002);
    bool found = false;
    SuiteFixture::withTable(kOrgs, [&found](data::Table &t) {
        found = t.findKey({9003});
        if (!found)
            return;
        t.edit();
        t.fieldByName(QStringLiteral("Field1")).setAsString(QString(35, u'7'));
        t.post();
    });
    QVERIFY(found);
    addFund(902, "100", "Building Fund - 42");
    for (const char *tag : {"S", "C", "G"})
        addGift(QStringLiteral("F") + tag, 1, QDate(2024, 2, 5), 902, "1");
    addGift("FS", 2, QDate(2024, 2, 5), 902, "1");   // not individual 1: never in a synod choice

    ScriptedMessageHost host;
    Tables t;
    // The organisation list holds what is above the bottom level.
    for (const DemoSuite::Organization &o : inst.synods)
        t.addToList(o.orgId, o.name);
    t.addToList(9001, QStringLiteral("Org S"));
    ExtractChoices &c = t.builder->choices;
    c.contributors = selected ? ContributorsChoice::SelectedSynods : ContributorsChoice::AllSynods;
    // The synods chosen by name, as the synod picker names them.
    if (selected)
        c.synods = SynodIds(synods, t.organizations);
    c.organisationField = field;
    t.build();
    QStringList ids;
    for (const QString &row : t.rows())
        ids << row.section(QLatin1Char('|'), 0, 0);
    QCOMPARE(ids, expected);
}

// A cancel before a contributor ends the build; the rows of the earlier
// contributors are committed.
void TestBuilder::cancelKeepsEarlierContributors()
{
    ScriptedMessageHost host;
    QStringList firstTwo;
    {
        Tables t;
        t.builder->PrepareExport();
        t.people.open();
        t.people.first();
        for (int i = 0; i < 2; ++i, t.people.next())
            t.builder->AddGiftsForContributor(t.people.fieldByName("Family_Number").asString(),
                                              t.people.fieldByName("Envelope_Number").asString(),
                                              t.people.fieldByName("Individual_Number").asInteger());
        firstTwo = t.rows();
    }
    QVERIFY(!firstTwo.isEmpty());

    Tables t;
    QList<std::pair<int, int>> reported;
    int hooks = 0;
    t.builder->progress = [&](int position, int maximum) { reported.append({position, maximum}); };
    t.builder->beforeContributor = [&] {
        if (++hooks == 3)
            t.cancel.set();
    };
    t.builder->Build();
    const int maximum = m_suite.install.peopleCount + 1;
    QCOMPARE(reported, (QList<std::pair<int, int>>{{0, maximum}, {1, maximum}, {2, maximum}, {3, maximum}}));
    QCOMPARE(hooks, 3);
    t.extract.close();
    QCOMPARE(t.rows(), firstTwo);

    // A set flag stops the gift loop at once.
    t.builder->AddGiftsForContributor(m_suite.install.people.first().familyNumber, "X",
                                      m_suite.install.people.first().individualNumber);
    QCOMPARE(t.rows(), firstTwo);
    QVERIFY(host.boxes().isEmpty());
}

// A row the extract refuses ends the build with the failure, and the rows
// of the build before it are rolled back.
void TestBuilder::refusedRowRollsBack()
{
    Tables t;
    t.extract.close();
    const QString failure = execOnFile(
        m_suite.dataFile(QString::fromLatin1(data::catalogue::kExtractTable)),
        "CREATE TRIGGER refuse BEFORE INSERT ON records "
        "WHEN NEW.\"Gift Date\" IS NOT NULL AND (SELECT count(*) FROM records) >= 2 "
        "BEGIN SELECT RAISE(ABORT, 'the extract refused the row'); END");
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    t.extract.open();
    QString message;
    try {
        t.builder->Build();
    } catch (const std::exception &e) {
        message = QString::fromUtf8(e.what());
    }
    QVERIFY2(message.contains("the extract refused the row"), qPrintable(message));
    QVERIFY(t.extract.state() == data::TableState::Browse);
    QVERIFY(t.rows().isEmpty());
    // The gifts' read lock is given back too.
    const DemoSuite::Person &p = m_suite.install.people.first();
    QVERIFY(otherProgramWrites([&] {
        addGift(p.familyNumber, p.individualNumber, kFrom, m_suite.install.funds.first().number, "1");
    }));
}

// Without a window the builder's own hook gives the gifts' read lock back
// before it processes the pending events.
void TestBuilder::defaultHookGivesBackReadLock()
{
    // Enough contributors for the hook to look at the clock again.
    for (unsigned i = 0; i < 2 * ThrottledEventHook::kClockStride; ++i)
        addPerson(QStringLiteral("EXTRA%1").arg(i), 1, QStringLiteral("X%1").arg(i));
    const DemoSuite::Person &p = m_suite.install.people.first();
    const int fund = m_suite.install.funds.first().number;
    auto addOne = [&] { addGift(p.familyNumber, p.individualNumber, kFrom, fund, "7.77"); };

    Tables t;
    bool building = false;
    bool heldBetween = false;
    bool queuedRan = false;
    bool freeWhenServiced = false;
    t.builder->progress = [&](int position, int) {
        if (position == 2) {
            heldBetween = !otherProgramWrites(addOne);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [&] {
                    queuedRan = building;
                    freeWhenServiced = otherProgramWrites(addOne);
                },
                Qt::QueuedConnection);
        }
        // The interval passes within a stride of contributors.
        if (position >= 2)
            QTest::qSleep(1);
    };
    building = true;
    t.builder->Build();
    building = false;
    QVERIFY(heldBetween);
    QVERIFY(queuedRan);
    QVERIFY(freeWhenServiced);
}

QTEST_MAIN(TestBuilder)
#include "tst_builder.moc"
