#pragma once

// What the table tests share: a database in a temporary directory under the
// alias TEST_DATA, definitions to build tables from, a second program that
// writes to or locks a table file, and gift lines to walk.

#include "data/Engine.h"
#include "data/SqliteHandle.h"
#include "data/Table.h"
#include "platform/Regional.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <optional>

using namespace data;

Q_DECLARE_METATYPE(data::ErrorKind)

inline const QString kAlias = QStringLiteral("TEST_DATA");

inline FieldDef fd(const QString &name, FieldType type, int size = 0, bool required = false)
{
    return FieldDef{name, type, size, required};
}

inline IndexDef ix(const QString &name, const QStringList &fields, bool caseInsensitive = false, bool unique = false,
                   bool descending = false)
{
    IndexDef d;
    d.name = name;
    d.fields = fields;
    d.primary = name.isEmpty();
    d.unique = unique || d.primary;
    d.caseInsensitive = caseInsensitive;
    d.descending = descending;
    return d;
}

// Gift lines keyed like the suite's contribution details.
inline TableDef giftDef()
{
    TableDef def;
    def.name = QStringLiteral("AWCBDET1");
    def.fields = {fd("Gift_ID", FieldType::Integer, 0, true), fd("Family_Number", FieldType::String, 10),
                  fd("Individual_Number", FieldType::Integer), fd("Posted_Date", FieldType::Date),
                  fd("Fund_Number", FieldType::Integer), fd("Fund_Amount", FieldType::Currency),
                  fd("Posted_Flag", FieldType::String, 1)};
    def.indexes = {ix({}, {"Gift_ID"}),
                   ix("CBTax", {"Family_Number", "Individual_Number", "Posted_Date", "Gift_ID"}, true)};
    return def;
}

inline QString peerPath()
{
    return QStringLiteral(TALLYPORT_TOOLS_DIR "/table_peer");
}

// Runs the other program to completion; returns its exit code.
inline int peerWrite(const QString &file, const QString &sql, QString *errorText = nullptr)
{
    QProcess p;
    p.start(peerPath(), {QStringLiteral("write"), file, sql});
    if (!p.waitForFinished(10000))
        return -1;
    if (errorText)
        *errorText = QString::fromLocal8Bit(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// The statement that made an SQL index of a table file, as the file keeps it.
inline QString indexSql(const QString &file, const char *index)
{
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    const detail::ConnectionHandle db(raw);
    QString sql;
    detail::StatementHandle st;
    if (rc == SQLITE_OK
        && detail::prepareStatement(db.get(), "SELECT sql FROM sqlite_schema WHERE type = 'index' AND name = ?", &st)
               == SQLITE_OK) {
        sqlite3_bind_text(st.get(), 1, index, -1, SQLITE_STATIC);
        if (sqlite3_step(st.get()) == SQLITE_ROW)
            sql = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 0)));
    }
    return sql;
}

inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The error `fn` raises: its kind and message; no kind when it raises none.
struct Raised {
    std::optional<ErrorKind> kind;
    QString message;
};

inline Raised raisedBy(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const EngineError &e) {
        return Raised{e.kind(), e.message()};
    }
    return {};
}

// The message of the error `fn` raises; empty when it raises none.
inline QString errorOf(const std::function<void()> &fn)
{
    return raisedBy(fn).message;
}

// The database and the tables of one test function.
class TableFixture {
protected:
    QTemporaryDir *m_dir = nullptr;
    Database *m_db = nullptr;

    QString dir() const { return m_dir->path(); }

    // For init(): US regional settings, default lock settings, a new
    // database. False when the directory could not be made.
    bool setUpDatabase()
    {
        platform::setRegionalOverride(platform::RegionalSettings::unitedStates());
        Engine::instance().setLockSettings(LockSettings{});
        m_dir = new QTemporaryDir;
        if (!m_dir->isValid())
            return false;
        m_db = new Database(Session::defaultSession(), kAlias, m_dir->path());
        return true;
    }

    // For cleanup().
    void tearDownDatabase()
    {
        delete m_db;
        m_db = nullptr;
        delete m_dir;
        m_dir = nullptr;
        platform::setRegionalOverride(std::nullopt);
    }

    void create(const TableDef &def, bool scratch = false)
    {
        Table t;
        t.setDatabaseName(kAlias);
        t.setTableName(def.name);
        t.setScratch(scratch);
        t.createTable(def);
    }

    void addGift(Table &t, int id, const QString &family, int individual, const QDate &date, int fund,
                 qint64 amountRaw, const QString &flag = QStringLiteral("0"))
    {
        t.append();
        t.fieldByName("Gift_ID").setAsInteger(id);
        t.fieldByName("Family_Number").setAsString(family);
        t.fieldByName("Individual_Number").setAsInteger(individual);
        t.fieldByName("Posted_Date").setAsDate(date);
        t.fieldByName("Fund_Number").setAsInteger(fund);
        t.fieldByName("Fund_Amount").setAsCurrency(Currency::fromRaw(amountRaw));
        t.fieldByName("Posted_Flag").setAsString(flag);
        t.post();
    }

    // Three contributors, a gift on each of the first days of March 2024.
    // awpeindv with people 1..count (family i / 3, code P00001 on), open in
    // number order; the index ByCode has the same order on a text key.
    void openNumberedPeople(Table &t, int count)
    {
        TableDef def;
        def.name = "awpeindv";
        def.fields = {fd("Individual_Number", FieldType::Integer), fd("Family_Number", FieldType::String, 10),
                      fd("Envelope_Number", FieldType::String, 10), fd("Code", FieldType::String, 10)};
        def.indexes = {ix({}, {"Individual_Number"}), ix("ByCode", {"Code"})};
        create(def);
        t.setDatabaseName(kAlias);
        t.setTableName("awpeindv");
        t.open();
        t.startTransaction();
        for (int i = 1; i <= count; ++i) {
            t.append();
            t.fieldByName("Individual_Number").setAsInteger(i);
            t.fieldByName("Family_Number").setAsString(QString::number(i / 3));
            t.fieldByName("Code").setAsString(QStringLiteral("P%1").arg(i, 5, 10, QLatin1Char('0')));
            t.post();
        }
        t.commit();
    }

    void fillGifts()
    {
        create(giftDef());
        Table t;
        t.setDatabaseName(kAlias);
        t.setTableName("AWCBDET1");
        t.open();
        t.startTransaction();
        int id = 0;
        for (const QString &family : {QStringLiteral("F1"), QStringLiteral("f2"), QStringLiteral("F3")})
            for (int individual = 1; individual <= 2; ++individual)
                for (int day = 1; day <= 5; ++day) {
                    ++id;
                    addGift(t, id, family, individual, QDate(2024, 3, day), 100 + day, 250000 + id);
                }
        t.commit();
    }

    static QList<int> passIds(Table &t, const char *field = "Gift_ID")
    {
        QList<int> ids;
        Field f = t.fieldByName(field);
        for (t.first(); !t.eof(); t.next())
            ids << f.asInteger();
        return ids;
    }
};
