/*
 * Builds a complete demo installation in a new or empty folder: text configuration and
 * registry-style hive files that point at a Suite folder, then a database alias whose tables
 * receive users, permissions, organisation levels, organisations, field descriptions, funds,
 * people, gift lines and reports. DemoSuite::write checks the target folder and hands it to
 * Writer. Writer::run writes the configuration first, because the alias opens the people data
 * directory that writeConfiguration sets. Every table is filled through TableWriter inside one
 * transaction. All random values come from one seeded Random stream drawn in a fixed order, and
 * the Installation result gathers paths, sample rows and counts for callers.
 */
#include "DemoSuite.h"

#include "DemoData.h"

#include "connect/TablePasswords.h"
#include "data/Catalogue.h"
#include "data/Engine.h"
#include "data/Table.h"
#include "data/Transaction.h"
#include "platform/Error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <optional>
#include <tuple>
#include <vector>

namespace {

using data::Currency;

// splitmix64: small, fast, and the same sequence on every platform and
// library version, which std:: distributions do not promise.
class Random {
public:
    explicit Random(quint64 seed) : m_state(seed) {}
    quint64 next()
    {
        // The state advances by a fixed step on each call, so any value depends only on the seed
        // and how many calls came before it. Adding or removing a draw anywhere in Writer shifts
        // every later value.
        quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Returns a value from 0 to n-1 from one draw. For n of zero or less it returns 0 without
    // calling next(), so the stream does not advance in that case.
    int below(int n) { return n <= 0 ? 0 : int(next() % quint64(n)); }
    // Both ends are included: between(1, 4) is 1 + below(4), giving 1 to 4.
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    // True with a chance of p in 1000: permille(80) is true when below(1000) lands on 0 to 79.
    bool permille(int p) { return below(1000) < p; }
    template <typename List>
    const auto &pick(const List &list) { return list.at(below(int(list.size()))); }

private:
    quint64 m_state;
};

// The counts for one size: the cap on synods, the congregations under each synod, the exact number
// of people rows and the number of gift lines.
struct SizeSpec {
    int synods;
    int congregationsPerSynod;
    int people;
    int gifts;
};

// The return after the switch gives the Tiny counts to any value the cases do not match.
SizeSpec specFor(DemoSuite::Size size)
{
    switch (size) {
    case DemoSuite::Size::Tiny:
        return {2, 3, 20, 60};
    case DemoSuite::Size::Small:
        return {6, 12, 600, 20000};
    case DemoSuite::Size::Large:
        return {12, 40, 50000, 1000000};
    }
    return {2, 3, 20, 60};
}

QString joinPath(const QString &dir, const QString &name)
{
    // cleanPath collapses doubled separators and dot segments, so a name holding '/' yields a
    // nested path.
    return QDir::cleanPath(dir + QLatin1Char('/') + name);
}

void makeDir(const QString &path)
{
    // mkpath creates any missing parents and also succeeds when the folder already exists.
    if (!QDir().mkpath(path))
        throw platform::Error(QStringLiteral("Cannot create the folder %1").arg(path));
}

void writeTextFile(const QString &path, const QString &text)
{
    // The parent folder is created first, so callers can pass paths in folders that do not exist
    // yet.
    makeDir(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
    // write leaves no partly written file behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw platform::Error(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    file.write(text.toUtf8());
    if (!file.commit())
        throw platform::Error(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

// A string in a .reg file: backslashes and quotes escaped.
QString regString(const QString &text)
{
    // Backslashes must be doubled before quotes are escaped, or the backslash added for each quote
    // would be doubled too. For example, a\b"c becomes "a\\b\"c".
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// Produces text for a .reg file with CRLF line ends: a header, one key under the given root ending
// in the Shell Folders path, and one quoted name=value line per pair.
QString hiveText(const QString &root, const QList<std::pair<QString, QString>> &values)
{
    QString text = QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n[%1\\%2]\r\n")
                       .arg(root, QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"));
    for (const auto &[name, value] : values)
        text += regString(name) + QLatin1Char('=') + regString(value) + QStringLiteral("\r\n");
    return text;
}

// Adds the table passwords to the default session for the time of the write
// and takes away again only those that were not there before.
class SessionPasswords {
public:
    // Only passwords the default session lacks are added and remembered in m_added. Passwords
    // already present stay under their existing holder's control.
    explicit SessionPasswords(const QStringList &passwords)
    {
        data::Session &session = data::Session::defaultSession();
        for (const QString &password : passwords) {
            if (!session.passwords().contains(password)) {
                session.addPassword(password);
                m_added.append(password);
            }
        }
    }
    // Removes only what the constructor added, so passwords the session held before stay. As a
    // local in run(), this also runs when a write throws.
    ~SessionPasswords()
    {
        for (const QString &password : m_added)
            data::Session::defaultSession().removePassword(password);
    }
    SessionPasswords(const SessionPasswords &) = delete;
    SessionPasswords &operator=(const SessionPasswords &) = delete;

private:
    QStringList m_added;
};

// One table being filled: created from its catalogue definition, written
// inside a single transaction that finish() commits; left any other way,
// the transaction is rolled back and the table closed.
class TableWriter {
public:
    // The definition is copied so the given password can be set without touching the catalogue's
    // definition. An empty password is passed for the unprotected tables. The table is created,
    // then opened, and only then is the transaction started on it.
    TableWriter(const QString &alias, const data::TableDef &def, const QString &password)
    {
        m_table.setDatabaseName(alias);
        m_table.setTableName(def.name);
        data::TableDef protectedDef = def;
        protectedDef.password = password;
        m_table.createTable(protectedDef);
        m_table.open();
        m_transaction.emplace(m_table);
    }
    TableWriter(const TableWriter &) = delete;
    TableWriter &operator=(const TableWriter &) = delete;

    data::Field field(const QString &name) { return m_table.fieldByName(name); }
    void append() { m_table.append(); }
    void post() { m_table.post(); }
    // The commit comes before the close, and the transaction object is reset in between, so the
    // table is closed only after its transaction has ended.
    void finish()
    {
        m_transaction->commit();
        m_transaction.reset();
        m_table.close();
    }

private:
    data::Table m_table;   // declared first: closed after the transaction has ended
    // Held in an optional so that finish() can end the transaction before the table closes.
    std::optional<data::Transaction> m_transaction;
};

struct GiftLine {
    int contributor;      // index into the contributor list
    int day;              // days after the first day of the window
    int fund;             // fund number
    // The amount in cents. It is negative for corrections and converted to a Currency when
    // written.
    qint64 cents;
    quint8 flag;          // 0 "0", 1 "", 2 "1"
    bool hasCheck;
    int checkNumber;
};

// One giver. makeGiftLines refers to a giver by its index in Writer::m_contributors: people first
// in write order, then the organisations.
struct Contributor {
    QString familyNumber;
    int individualNumber;
};

class Writer {
public:
    // A gifts option of 0 or more replaces the size's gift count. The value -1 keeps the size's
    // count, and write() rejects anything lower.
    Writer(const QString &root, const DemoSuite::Options &options)
        : m_options(options), m_spec(specFor(options.size)), m_random(options.seed)
    {
        m_result.root = root;
        m_today = options.today.isValid() ? options.today : QDate::currentDate();
        if (options.gifts >= 0)
            m_spec.gifts = options.gifts;
    }

    DemoSuite::Installation run()
    {
        writeConfiguration();
        // At least two passwords are needed: index 0 protects the user and permission tables, and
        // index 1 protects the gift table.
        const QStringList passwords = TablePasswords();
        if (passwords.size() < 2)
            throw platform::Error(QStringLiteral("The suite's table passwords are not available"));
        m_result.tablePasswords = passwords;
        SessionPasswords sessionPasswords(passwords);

        // The static counter gives each run in one process its own alias name.
        static int serial = 0;
        const QString alias = QStringLiteral("DEMO_SUITE_%1").arg(++serial);
        // The alias points at the people data directory, so every table below is created there.
        data::Database database(data::Session::defaultSession(), alias, m_result.peopleDataDirectory);
        database.open();
        m_alias = alias;

        // This order matters. writeGifts needs m_contributors from writePeople and the
        // organisation lists from writeLevelsAndOrganizations, and the random draws made by each
        // step shift the values seen by all later steps.
        writeUsers(passwords.at(0));
        writeLevelsAndOrganizations();
        writeFieldDescriptions();
        writeFunds();
        writePeople();
        writeGifts(passwords.at(1));
        writeReports();

        // The database is closed only after each TableWriter has finished. sessionPasswords is
        // destroyed when run() returns, after the close.
        database.close();
        return m_result;
    }

private:
    void progress(const QString &text)
    {
        if (m_options.progress)
            m_options.progress(text);
    }

    // Derives every path in the result from the root, creates the folders the suite needs, then
    // writes the two hive files and the two INI files that point into them.
    void writeConfiguration()
    {
        const QString root = m_result.root;
        m_result.xdgConfigDirs = joinPath(root, QStringLiteral("etc/xdg"));
        m_result.xdgConfigHome = joinPath(root, QStringLiteral("home/.config"));
        m_result.appData = joinPath(root, QStringLiteral("home/AppData/Roaming"));
        m_result.machineHive = joinPath(m_result.xdgConfigDirs, QStringLiteral("registry/HKEY_LOCAL_MACHINE.reg"));
        m_result.userHive = joinPath(m_result.xdgConfigHome, QStringLiteral("registry/HKEY_CURRENT_USER.reg"));
        m_result.commonAppData = joinPath(root, QStringLiteral("ProgramData"));
        m_result.systemIni = joinPath(m_result.commonAppData, QStringLiteral("Zelvane/ZEL_SYS.INI"));
        m_result.appPathIni = joinPath(m_result.appData, QStringLiteral("Zelvane/apppath.ini"));
        const QString suite = joinPath(root, QStringLiteral("Suite"));
        // The INI values carry a trailing slash and name the Suite folder itself, while the
        // directory fields name subfolders inside it.
        m_result.formDirectoryValue = suite + QLatin1Char('/');
        m_result.dataDirectoryValue = suite + QLatin1Char('/');
        m_result.formDirectory = joinPath(suite, QStringLiteral("ZELFORM"));
        m_result.privateDirectory = joinPath(suite, QStringLiteral("TEMP"));
        m_result.systemDataDirectory = joinPath(suite, QStringLiteral("ZELSYS"));
        m_result.peopleDataDirectory = joinPath(suite, QStringLiteral("ZELDATA"));
        m_result.documentsDirectory = joinPath(root, QStringLiteral("home/Documents"));
        m_result.desktopDirectory = joinPath(root, QStringLiteral("home/Desktop"));

        // Only these six folders are made here. The hive and INI folders are created by
        // writeTextFile.
        for (const QString &dir : {m_result.formDirectory, m_result.privateDirectory,
                                   m_result.systemDataDirectory, m_result.peopleDataDirectory,
                                   m_result.documentsDirectory, m_result.desktopDirectory})
            makeDir(dir);

        writeTextFile(m_result.machineHive,
                      hiveText(QStringLiteral("HKEY_LOCAL_MACHINE"),
                               {{QStringLiteral("Common AppData"), m_result.commonAppData}}));
        writeTextFile(m_result.userHive,
                      hiveText(QStringLiteral("HKEY_CURRENT_USER"),
                               {{QStringLiteral("AppData"), m_result.appData},
                                {QStringLiteral("Desktop"), m_result.desktopDirectory},
                                {QStringLiteral("Personal"), m_result.documentsDirectory}}));
        // The system INI gives the form and data directory values that the suite reads.
        writeTextFile(m_result.systemIni,
                      QStringLiteral("[SYSTEMINFO]\r\n"
                                     "FormDirectory=%1\r\n"
                                     "DataDirectory=%2\r\n"
                                     "Version=4.22\r\n"
                                     "\r\n"
                                     "[NETWORK]\r\n"
                                     "LockFile=dbisam.lck\r\n")
                          .arg(m_result.formDirectoryValue, m_result.dataDirectoryValue));
        writeTextFile(m_result.appPathIni,
                      QStringLiteral("[ActivePeopleDataSet]\r\nZEL_DATA=ZELDATA\r\n"));
    }

    // Writes the five users to the user table, then each user's permission rows, both under the
    // first table password.
    void writeUsers(const QString &password)
    {
        struct Row {
            const char *name;
            const char *fullName;
            // When empty, the user gets no permission 307 row at all, rather than a row with 0.
            std::optional<int> permission307;
        };
        const Row rows[] = {
            {"admin", "System Administrator", 1},
            {"office", "Church Office", 1},
            {"visitor", "Visiting Volunteer", std::nullopt},
            {"treasurer", "Former Treasurer", 0},
            {"pastor", "Pastor's Study", 2},
        };
        TableWriter users(m_alias, data::catalogue::awusrmst(), password);
        data::Field userId = users.field(QStringLiteral("UserID"));
        data::Field userName = users.field(QStringLiteral("UserName"));
        data::Field userPassword = users.field(QStringLiteral("Password"));
        data::Field fullName = users.field(QStringLiteral("FullName"));
        data::Field email = users.field(QStringLiteral("Email"));
        data::Field active = users.field(QStringLiteral("Active"));
        int id = 0;
        for (const Row &row : rows) {
            DemoSuite::User user;
            user.name = QString::fromUtf8(row.name);
            user.password = user.name;   // stored lower case: the login lowers what is typed
            // User ids run from 1 to 5 in the order of the rows.
            user.userId = ++id;
            user.permission307 = row.permission307;
            m_result.users.append(user);

            users.append();
            userId.setAsInteger(user.userId);
            userName.setAsString(user.name);
            userPassword.setAsString(user.password);
            fullName.setAsString(QString::fromUtf8(row.fullName));
            email.setAsString(user.name + QStringLiteral("@example.org"));
            active.setAsBoolean(true);
            users.post();
        }
        users.finish();

        TableWriter permissions(m_alias, data::catalogue::awusrpfl(), password);
        data::Field permUser = permissions.field(QStringLiteral("UserID"));
        data::Field permNumber = permissions.field(QStringLiteral("Permission"));
        data::Field permValue = permissions.field(QStringLiteral("Value"));
        for (const DemoSuite::User &user : std::as_const(m_result.users)) {
            // Each user gets 100, 305 and 306 set to 1, gets 307 only when it has a value, and
            // gets 308 set to 1 only for admin. That makes 5 rows per user, except 4 for visitor:
            // 24 rows in all.
            QList<std::pair<int, int>> granted{{100, 1}, {305, 1}, {306, 1}};
            if (user.permission307)
                granted.append({307, *user.permission307});
            granted.append({308, user.name == QLatin1String("admin") ? 1 : 0});
            for (const auto &[number, value] : granted) {
                permissions.append();
                permUser.setAsInteger(user.userId);
                permNumber.setAsInteger(number);
                permValue.setAsInteger(value);
                permissions.post();
            }
        }
        permissions.finish();
        m_result.protectedTables << QString::fromLatin1(data::catalogue::kUsers)
                                 << QString::fromLatin1(data::catalogue::kPermissions);
    }

    void writeLevelsAndOrganizations()
    {
        // Three levels form a chain: 1 is the root, 2 sits under 1, and 3 sits under 2. Level 3
        // holds the congregations, which is why it is reported as the bottom level.
        TableWriter levels(m_alias, data::catalogue::aworlvl(), {});
        data::Field levelId = levels.field(QStringLiteral("LevelID"));
        data::Field levelParent = levels.field(QStringLiteral("ParentID"));
        data::Field levelName = levels.field(QStringLiteral("Description"));
        const std::tuple<int, int, const char *> levelRows[] = {
            {1, 0, "Church Body"}, {2, 1, "Synod"}, {3, 2, "Congregation"}};
        for (const auto &[id, parent, name] : levelRows) {
            levels.append();
            levelId.setAsInteger(id);
            levelParent.setAsInteger(parent);
            levelName.setAsString(QString::fromLatin1(name));
            levels.post();
        }
        levels.finish();
        m_result.bottomLevelId = 3;

        TableWriter orgs(m_alias, data::catalogue::aworname(), {});
        const auto f = [&orgs](const char *name) { return orgs.field(QString::fromLatin1(name)); };
        data::Field orgId = f("OrgID"), orgName = f("Name"), orgLevel = f("LevelID"),
                    orgParent = f("ParentID"), pin = f("Pin"), envNbr = f("EnvNbr"),
                    field1 = f("Field1"), field2 = f("Field2"), field3 = f("Field3"),
                    field4 = f("Field4"), field5 = f("Field5"), family = f("Family_Number"),
                    city = f("City"), phone = f("Phone");

        // Writes one organisation row. Empty entries in fields leave that field unset. Every call
        // draws two random numbers for the phone, so rows draw in the order they are written.
        const auto addOrg = [&](const DemoSuite::Organization &org, const QString &place,
                                const QString &env, const QStringList &fields) {
            orgs.append();
            orgId.setAsInteger(org.orgId);
            orgName.setAsString(org.name);
            orgLevel.setAsInteger(org.levelId);
            orgParent.setAsInteger(org.parentId);
            pin.setAsString(org.pin);
            envNbr.setAsString(env);
            data::Field *targets[] = {&field1, &field2, &field3, &field4, &field5};
            for (int i = 0; i < 5; ++i) {
                if (!fields.value(i).isEmpty())
                    targets[i]->setAsString(fields.value(i));
            }
            family.setAsString(org.familyNumber);
            city.setAsString(place);
            phone.setAsString(QStringLiteral("(555) %1-%2")
                                  .arg(m_random.between(200, 999))
                                  .arg(m_random.between(1000, 9999)));
            orgs.post();
        };

        const QStringList &places = demodata::places();
        // The top body goes into the synods list as its first entry. makeGiftLines relies on this,
        // so synod i of the loop sits at list index i + 1.
        DemoSuite::Organization body{1, QStringLiteral("United Church Council"), 1, 0,
                                     QStringLiteral("900001"), QStringLiteral("10001")};
        addOrg(body, places.at(0), QStringLiteral("0001"),
               {QStringLiteral("V000001"), QStringLiteral("UCC"), {}, QStringLiteral("T-0001"), {}});
        m_result.synods.append(body);

        // The synod count is capped by the number of synod names available, so a size asking for
        // more gets fewer synods.
        const int synodCount = std::min<int>(m_spec.synods, int(demodata::synodNames().size()));
        const QStringList &churches = demodata::churchNames();
        int congregationIndex = 0;
        for (int s = 0; s < synodCount; ++s) {
            DemoSuite::Organization synod;
            synod.orgId = 100 + s;
            synod.name = demodata::synodNames().at(s);
            synod.levelId = 2;
            synod.parentId = body.orgId;
            synod.familyNumber = QString::number(900000 + synod.orgId);
            synod.pin = QString::number(10100 + s);
            // The envelope number is zero-padded to four digits: for s = 2 it is "0102".
            addOrg(synod, places.at((s * 7) % places.size()), QStringLiteral("%1").arg(100 + s, 4, 10, QLatin1Char('0')),
                   {QStringLiteral("V%1").arg(100 + s, 6, 10, QLatin1Char('0')),
                    QStringLiteral("S%1").arg(s + 1, 2, 10, QLatin1Char('0')),
                    QStringLiteral("District %1").arg(s + 1),
                    QStringLiteral("T-%1").arg(100 + s), {}});
            m_result.synods.append(synod);

            // congregationIndex keeps counting across synods, so congregation org ids 1000 + k
            // never repeat.
            for (int c = 0; c < m_spec.congregationsPerSynod; ++c, ++congregationIndex) {
                // Every name-and-place pair differs: the place index steps by a number
                // prime to the number of places for each round through the names.
                const int k = congregationIndex;
                const int nameIndex = k % int(churches.size());
                // In the first round through the names, placeIndex is 7·nameIndex mod the place
                // count. Each later round adds another 13, so the second use of a name gets a
                // different place than the first.
                const int placeIndex = (7 * nameIndex + 13 * (k / int(churches.size()))) % int(places.size());
                DemoSuite::Organization cong;
                cong.orgId = 1000 + k;
                cong.name = churches.at(nameIndex) + QStringLiteral(", ") + places.at(placeIndex);
                cong.levelId = 3;
                cong.parentId = synod.orgId;
                cong.familyNumber = QString::number(900000 + cong.orgId);
                // The PIN steps by 37 per congregation: k = 2 gives 20074.
                cong.pin = QString::number(20000 + 37 * k);
                // For k = 4, s = 0 and c = 4 this gives V001004, S01-005, District 1, T-5004 and
                // 7004. When k is a multiple of 3, the fifth field is left empty.
                QStringList fields{QStringLiteral("V%1").arg(1000 + k, 6, 10, QLatin1Char('0')),
                                   QStringLiteral("S%1-%2").arg(s + 1, 2, 10, QLatin1Char('0')).arg(c + 1, 3, 10, QLatin1Char('0')),
                                   QStringLiteral("District %1").arg(s + 1),
                                   QStringLiteral("T-%1").arg(5000 + k),
                                   k % 3 == 0 ? QString() : QString::number(7000 + k)};
                if (k == 1)   // longer than the extract's 30-character congregation id
                    fields[2] = QStringLiteral("Northern Lakes and Rivers District No.1");
                addOrg(cong, places.at(placeIndex), QStringLiteral("%1").arg(1000 + k, 4, 10, QLatin1Char('0')), fields);
                m_result.congregations.append(cong);
            }
        }
        orgs.finish();
    }

    // Field ids 215 and up are described as belonging to the organisation table, and the lower ids
    // to the people table.
    void writeFieldDescriptions()
    {
        TableWriter fields(m_alias, data::catalogue::awgeflds(), {});
        data::Field id = fields.field(QStringLiteral("FieldID"));
        data::Field description = fields.field(QStringLiteral("Description"));
        data::Field tableName = fields.field(QStringLiteral("TableName"));
        const std::pair<int, const char *> rows[] = {
            {201, "Home Phone"},   {202, "Work Phone"},  {203, "Cell Phone"},
            {210, "Member Since"}, {215, "Region"},      {216, "Deanery"},
            {217, "VUVE Number"},  {218, "Parish Code"}, {219, "District"},
            {220, "Treasurer ID"}, {221, "Old PIN"},     {222, "Mailing Code"},
        };
        for (const auto &[number, text] : rows) {
            fields.append();
            id.setAsInteger(number);
            description.setAsString(QString::fromLatin1(text));
            tableName.setAsString(number >= 215 ? QStringLiteral("aworname") : QStringLiteral("awpeindv"));
            fields.post();
        }
        fields.finish();
    }

    // Writes the funds listed in demodata and records each one in the result. An empty fund code
    // leaves the field unset. The GL account pads the fund number to three digits: fund 7 gives
    // 4007-00.
    void writeFunds()
    {
        TableWriter funds(m_alias, data::catalogue::awcbtabl(), {});
        data::Field number = funds.field(QStringLiteral("Fund_Number"));
        data::Field code = funds.field(QStringLiteral("Fund_Code"));
        data::Field description = funds.field(QStringLiteral("Fund_Description"));
        data::Field account = funds.field(QStringLiteral("GL_Account"));
        data::Field deductible = funds.field(QStringLiteral("Tax_Deductible"));
        for (const demodata::FundRow &row : demodata::funds()) {
            DemoSuite::Fund fund{row.number, QString::fromUtf8(row.code), QString::fromUtf8(row.description)};
            funds.append();
            number.setAsInteger(fund.number);
            if (!fund.code.isEmpty())
                code.setAsString(fund.code);
            description.setAsString(fund.description);
            account.setAsString(QStringLiteral("4%1-00").arg(fund.number, 3, 10, QLatin1Char('0')));
            deductible.setAsBoolean(row.taxDeductible);
            funds.post();
            m_result.funds.append(fund);
        }
        funds.finish();
        // makeGiftLines draws some gift funds from this list, and writeGifts counts the lines that
        // use them.
        m_result.missingFundNumbers = demodata::missingFundNumbers();
    }

    void writePeople()
    {
        TableWriter people(m_alias, data::catalogue::awpeindv(), {});
        data::Field family = people.field(QStringLiteral("Family_Number"));
        data::Field individual = people.field(QStringLiteral("Individual_Number"));
        data::Field envelope = people.field(QStringLiteral("Envelope_Number"));
        data::Field first = people.field(QStringLiteral("First_Name"));
        data::Field last = people.field(QStringLiteral("Last_Name"));
        data::Field birth = people.field(QStringLiteral("Birth_Date"));
        data::Field email = people.field(QStringLiteral("Email"));

        int familyIndex = 0;
        int written = 0;
        int nextReport = 10000;
        while (written < m_spec.people) {
            // Family numbers run from 10001 in write order. Envelope numbers run from 101, on the
            // same index.
            const QString familyNumber = QString::number(10001 + familyIndex);
            // most families use one box of envelopes; a few have none
            const QString envelopeNumber = (familyIndex == 0 || !m_random.permille(80))
                                               ? QString::number(101 + familyIndex)
                                               : QString();
            const QString lastName = m_random.pick(demodata::lastNames());
            // A family has 1 to 4 members, clamped to the people still owed, so exactly
            // m_spec.people rows are written.
            const int size = std::min(m_spec.people - written, m_random.between(1, 4));
            for (int i = 1; i <= size; ++i) {
                const QString firstName = m_random.pick(demodata::firstNames());
                // The first two members are adults aged 25 to 85 and get an email. Later members
                // are aged 1 to 20.
                const int age = i <= 2 ? m_random.between(25, 85) : m_random.between(1, 20);
                people.append();
                family.setAsString(familyNumber);
                individual.setAsInteger(i);
                if (!envelopeNumber.isEmpty())
                    envelope.setAsString(envelopeNumber);
                first.setAsString(firstName);
                last.setAsString(lastName);
                // The birth date is today minus age years, minus 0 to 364 days more.
                birth.setAsDate(m_today.addYears(-age).addDays(-m_random.below(365)));
                if (i <= 2)
                    email.setAsString(QStringLiteral("%1.%2@example.org").arg(firstName.toLower(), familyNumber));
                people.post();
                // The index of this entry is what gift lines use to refer to the person, so it
                // must follow the write order.
                m_contributors.push_back({familyNumber, i});
                // Only the first 50 people are kept in the result as samples.
                if (m_result.people.size() < 50)
                    m_result.people.append({familyNumber, i, envelopeNumber});
                ++written;
            }
            ++familyIndex;
            // The check happens after each whole family, so the count reported can pass the step:
            // 10002 instead of 10000.
            if (written >= nextReport) {
                progress(QStringLiteral("people: %1 of %2").arg(written).arg(m_spec.people));
                nextReport += 10000;
            }
        }
        people.finish();
        m_result.peopleCount = written;
        m_result.familyCount = familyIndex;
    }

    // Gift lines for the tests' known cases first, then random ones over the
    // three years up to today, all sorted by date and numbered in that order.
    std::vector<GiftLine> makeGiftLines()
    {
        // The window is three years ending today, both ends included. first is the day after the
        // same date three years back, and days counts from first through today.
        const QDate first = m_today.addYears(-3).addDays(1);
        const int days = int(first.daysTo(m_today)) + 1;
        // The previous month runs from the first of this month minus one month to the first of
        // this month minus one day.
        m_result.previousMonthFirst = QDate(m_today.year(), m_today.month(), 1).addMonths(-1);
        m_result.previousMonthLast = QDate(m_today.year(), m_today.month(), 1).addDays(-1);
        // Both bounds are turned into day offsets from first, the form GiftLine.day uses.
        const int prevFirst = int(first.daysTo(m_result.previousMonthFirst));
        const int prevLast = int(first.daysTo(m_result.previousMonthLast));

        // organisations give through their family number with individual number 1
        const int peopleCount = int(m_contributors.size());
        // The organisations are appended after the people, synods list first, so the top body is
        // also a giver. With 20 people and two synods, index 20 is the body, 21 and 22 are the
        // synods, and congregations start at 23.
        for (const auto *list : {&m_result.synods, &m_result.congregations}) {
            for (const DemoSuite::Organization &org : *list)
                m_contributors.push_back({org.familyNumber, 1});
        }
        const int orgCount = int(m_contributors.size()) - peopleCount;
        const int firstCongregation = peopleCount + int(m_result.synods.size());

        // Holds the offsets of every Sunday in the window, so a random line can fall on one.
        std::vector<int> sundays;
        for (int d = 0; d < days; ++d) {
            if (first.addDays(d).dayOfWeek() == Qt::Sunday)
                sundays.push_back(d);
        }
        const QList<demodata::FundRow> &funds = demodata::funds();
        const QList<int> &missing = demodata::missingFundNumbers();
        static const int commonCents[] = {500,  1000, 1500, 2000,  2500,  2550,  3000,  4000, 5000,
                                          7500, 10000, 12500, 15000, 20000, 25000, 50000, 100000};

        std::vector<GiftLine> lines;
        lines.reserve(size_t(m_spec.gifts));

        // Known lines: the first person gives on both ends of the previous month,
        // one posted line and one for a deleted fund; the first congregation and
        // the first synod give in that month too.
        const GiftLine known[] = {
            {0, prevFirst, 1, 2550, 0, true, 1001},
            {0, prevLast, 3, 10000, 1, false, 0},
            {0, prevFirst + 9, 6, 4000, 2, false, 0},
            {0, prevFirst + 10, missing.at(0), 7500, 0, false, 0},
            {firstCongregation, prevFirst + 2, 2, 125000, 0, true, 2001},
            {peopleCount + 1, prevFirst + 3, 24, 30000, 1, false, 0},
        };
        // Known lines stop once the gift count is reached. A line is skipped when its contributor
        // index has no entry, which happens when there are too few organisations. They are
        // generated before the random lines, so the stable sort keeps them first within their day.
        for (const GiftLine &line : known) {
            if (int(lines.size()) >= m_spec.gifts)
                break;
            if (line.contributor < int(m_contributors.size()))
                lines.push_back(line);
        }

        // Each random line draws its contributor, day, fund, amount, sign, flag, check presence
        // and check number in that order. The check number is drawn even when there is no check.
        while (int(lines.size()) < m_spec.gifts) {
            GiftLine line;
            // About 3% of lines go to an organisation when any exist. The rest go to a person.
            line.contributor = (orgCount > 0 && m_random.permille(30))
                                   ? peopleCount + m_random.below(orgCount)
                                   : m_random.below(peopleCount);
            // permille(700) is drawn before the empty test, so the draw happens even without
            // Sundays. About 70% of lines then land on a Sunday, and the rest on any day.
            line.day = m_random.permille(700) && !sundays.empty() ? sundays[size_t(m_random.below(int(sundays.size())))]
                                                                  : m_random.below(days);
            // Each line has a 0.8% chance of a fund from the missing list. Of the remaining lines,
            // about 45% use the first fund, and the rest pick any listed fund.
            if (m_random.permille(8))
                line.fund = m_random.pick(missing);
            else if (m_random.permille(450))
                line.fund = funds.at(0).number;
            else
                line.fund = m_random.pick(funds).number;
            // 85% of amounts come from the common list. The rest range from 100 to 50000 cents,
            // and 0.3% of all lines are then negated.
            line.cents = m_random.permille(850) ? commonCents[m_random.below(int(std::size(commonCents)))]
                                                : m_random.between(100, 50000);
            if (m_random.permille(3))
                line.cents = -line.cents;   // a correction
            const int flag = m_random.below(1000);
            // Draws 0 to 11 give flag 2 (1.2%), draws 12 to 99 give flag 1 (8.8%), and the rest
            // give 0.
            line.flag = flag < 12 ? 2 : (flag < 100 ? 1 : 0);
            line.hasCheck = m_random.permille(600);
            line.checkNumber = m_random.between(1000, 9999);
            lines.push_back(line);
        }

        // by day, keeping generation order within a day
        std::stable_sort(lines.begin(), lines.end(),
                         [](const GiftLine &a, const GiftLine &b) { return a.day < b.day; });
        // Saved so that writeGifts turns day offsets into dates from the same first day.
        m_firstDay = first;
        return lines;
    }

    // Writes the sorted lines under the second table password and counts posted lines and lines on
    // missing funds for the result.
    void writeGifts(const QString &password)
    {
        const std::vector<GiftLine> lines = makeGiftLines();
        TableWriter gifts(m_alias, data::catalogue::awcbdet1(), password);
        data::Field id = gifts.field(QStringLiteral("Detail_ID"));
        data::Field family = gifts.field(QStringLiteral("Family_Number"));
        data::Field individual = gifts.field(QStringLiteral("Individual_Number"));
        data::Field date = gifts.field(QStringLiteral("Posted_Date"));
        data::Field batch = gifts.field(QStringLiteral("Batch_Number"));
        data::Field fund = gifts.field(QStringLiteral("Fund_Number"));
        data::Field amount = gifts.field(QStringLiteral("Fund_Amount"));
        data::Field flag = gifts.field(QStringLiteral("Posted_Flag"));
        data::Field check = gifts.field(QStringLiteral("Check_Number"));
        // Indexed by GiftLine.flag. Index 1 is never written, so that flag leaves the field unset.
        const QString flags[] = {QStringLiteral("0"), QString(), QStringLiteral("1")};

        const QList<int> &missing = demodata::missingFundNumbers();
        int lastDay = -1;
        QDate dayValue;
        const int total = int(lines.size());
        for (int i = 0; i < total; ++i) {
            const GiftLine &line = lines[size_t(i)];
            // The lines are sorted by day, so the date is recomputed only when the day changes.
            if (line.day != lastDay) {
                lastDay = line.day;
                dayValue = m_firstDay.addDays(line.day);
            }
            const Contributor &who = m_contributors[size_t(line.contributor)];
            gifts.append();
            // Detail ids run from 1 in date order.
            id.setAsInteger(i + 1);
            family.setAsString(who.familyNumber);
            individual.setAsInteger(who.individualNumber);
            date.setAsDate(dayValue);
            // Batches are 7-day blocks from the first day of the window: days 0 to 6 are batch 1,
            // and day 13 is batch 2.
            batch.setAsInteger(line.day / 7 + 1);
            fund.setAsInteger(line.fund);
            // The raw value is cents times 100: 2550 cents is written as raw 255000.
            amount.setAsCurrency(Currency::fromRaw(line.cents * 100));
            if (line.flag != 1)
                flag.setAsString(flags[line.flag]);
            if (line.hasCheck)
                check.setAsString(QString::number(line.checkNumber));
            gifts.post();

            if (line.flag == 2)
                ++m_result.postedGiftCount;
            if (missing.contains(line.fund))
                ++m_result.missingFundGiftCount;
            if ((i + 1) % 100000 == 0)
                progress(QStringLiteral("gift lines: %1 of %2").arg(i + 1).arg(total));
        }
        gifts.finish();
        m_result.giftCount = total;
        // With no lines, the first and last gift dates keep their default values.
        if (total > 0) {
            m_result.firstGiftDate = m_firstDay.addDays(lines.front().day);
            m_result.lastGiftDate = m_firstDay.addDays(lines.back().day);
        }
        m_result.protectedTables << QString::fromLatin1(data::catalogue::kGifts);
    }

    // Writes four report definitions. Rows with no lines leave the ReportInformation memo unset.
    void writeReports()
    {
        TableWriter reports(m_alias, data::catalogue::awgerpt(), {});
        data::Field id = reports.field(QStringLiteral("ID"));
        data::Field level = reports.field(QStringLiteral("Level"));
        data::Field name = reports.field(QStringLiteral("ReportName"));
        data::Field info = reports.field(QStringLiteral("ReportInformation"));
        struct Row {
            int id;
            int level;
            const char *name;
            QStringList lines;
        };
        const Row rows[] = {
            {10010, 0, "Giving Statement", {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("1,2,3"), QString()}},
            {10020, 0, "Pledge Summary", {QStringLiteral("0"), QStringLiteral("Fund_Number")}},
            {20001, 1, "Year-End Receipts", {QStringLiteral("1"), QStringLiteral("\"Smith, John\",Jones"), QString()}},
            {20002, 1, "Batch Report", {}},
        };
        for (const Row &row : rows) {
            reports.append();
            id.setAsInteger(row.id);
            level.setAsInteger(row.level);
            name.setAsString(QString::fromLatin1(row.name));
            if (!row.lines.isEmpty())
                info.setMemoLines(row.lines);
            reports.post();
        }
        reports.finish();
    }

    DemoSuite::Options m_options;
    SizeSpec m_spec;
    // One stream serves every writer. Its draws follow the order of the calls in run(), which
    // decides every random value.
    Random m_random;
    QDate m_today;
    QDate m_firstDay;
    QString m_alias;
    // Filled with people by writePeople and with organisations by makeGiftLines.
    // GiftLine.contributor indexes into it.
    std::vector<Contributor> m_contributors;
    DemoSuite::Installation m_result;
};

} // namespace

void DemoSuite::Installation::applyEnvironment() const
{
    // Sets process-wide variables so that code started afterwards in this process reads the demo
    // configuration and AppData folders.
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(xdgConfigDirs));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(xdgConfigHome));
    qputenv("APPDATA", QFile::encodeName(appData));
}

DemoSuite::Installation DemoSuite::write(const QString &dir, const Options &options)
{
    // An empty path is rejected before it is made absolute, since it would otherwise name the
    // current folder.
    if (dir.isEmpty())
        throw platform::Error(QStringLiteral("No folder given for the demo installation"));
    const QString root = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    const QFileInfo info(root);
    if (info.exists() && !info.isDir())
        throw platform::Error(QStringLiteral("%1 is a file, not a folder").arg(root));
    // Hidden and system entries count as content too, so only a truly empty folder, or one that
    // does not exist, is accepted.
    if (info.exists() && !QDir(root).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        throw platform::Error(
            QStringLiteral("%1 is not empty; the demo installation goes into a new or empty folder").arg(root));
    // A gift count of -1 means the size's default. Anything lower is refused here, before any file
    // is written.
    if (options.gifts < -1)
        throw platform::Error(QStringLiteral("The number of gift lines cannot be negative"));
    Writer writer(root, options);
    return writer.run();
}

std::optional<DemoSuite::Size> DemoSuite::sizeFromName(const QString &name)
{
    // Only these exact lowercase names match. Any other text gives no size.
    if (name == QLatin1String("tiny"))
        return Size::Tiny;
    if (name == QLatin1String("small"))
        return Size::Small;
    if (name == QLatin1String("large"))
        return Size::Large;
    return std::nullopt;
}

int DemoSuite::defaultGiftCount(Size size)
{
    // The same table that Writer starts from, before any gifts option replaces the count.
    return specFor(size).gifts;
}
