// A table file whose catalogue rows, field types and index definitions are
// hostile, opened and read through the data layer. The input is lines that
// build the file:
//   T key|value                          a zel_table row
//   F position|name|type|size|required   a zel_fields row
//   I position|name|fields|primary|unique|case_insensitive|descending|sql_index
//   S sql                                any statement (records, indexes, rows, schema changes)
//   U name                               the index the table opens on
//   P text                               the filter set before opening
// A value is an integer or a real when it reads as one, NULL as \N, else text.
// Whatever the file holds, opening and reading it either works or raises EngineError.

#include "FuzzCheck.h"
#include "data/Engine.h"
#include "data/SqliteHandle.h"
#include "data/Table.h"

#include <QDir>
#include <QFile>
#include <QStringList>

using namespace data;

namespace {

void bindValue(sqlite3_stmt *st, int column, const QString &value)
{
    bool ok = false;
    const qlonglong i = value.toLongLong(&ok);
    if (ok) {
        sqlite3_bind_int64(st, column, i);
        return;
    }
    const double d = value.toDouble(&ok);
    if (ok) {
        sqlite3_bind_double(st, column, d);
        return;
    }
    if (value == QLatin1String("\\N")) {
        sqlite3_bind_null(st, column);
        return;
    }
    const QByteArray utf8 = value.toUtf8();
    sqlite3_bind_text(st, column, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

void insertRow(sqlite3 *db, const char *table, int columns, const QStringList &values)
{
    QByteArray sql = QByteArray("INSERT INTO ") + table + " VALUES (";
    for (int i = 0; i < columns; ++i)
        sql += i ? ",?" : "?";
    sql += ")";
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
        return;
    for (int i = 0; i < columns && i < values.size(); ++i)
        bindValue(st, i + 1, values[i]);
    sqlite3_step(st);
    sqlite3_finalize(st);
}

// The builder may not reach outside its file, nor run for long.
int denyOutside(void *, int action, const char *, const char *, const char *, const char *)
{
    return action == SQLITE_ATTACH || action == SQLITE_DETACH ? SQLITE_DENY : SQLITE_OK;
}

int stopLongStatements(void *counter)
{
    return ++*static_cast<int *>(counter) > 2000;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString dir = [] {
        const QString d = fuzzScratchDir() + QStringLiteral("/db");
        QDir().mkpath(d);
        Session::defaultSession().addPassword(QStringLiteral("secret"));
        return d;
    }();
    const QString path = dir + QStringLiteral("/T.zeldat");
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);

    QString indexName;
    QString filter;
    {
        sqlite3 *db = nullptr;
        if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK)
            std::abort();
        const detail::ConnectionHandle owner(db);
        int steps = 0;
        sqlite3_set_authorizer(db, denyOutside, nullptr);
        sqlite3_progress_handler(db, 1000, stopLongStatements, &steps);
        sqlite3_exec(db,
                     "PRAGMA synchronous = OFF; PRAGMA journal_mode = MEMORY; PRAGMA user_version = 1; BEGIN;"
                     "CREATE TABLE zel_table (key, value);"
                     "CREATE TABLE zel_fields (position, name, type, size, required);"
                     "CREATE TABLE zel_indexes (position, name, fields, is_primary, is_unique, case_insensitive,"
                     " descending, sql_index);"
                     "INSERT INTO zel_table VALUES ('format', 1), ('name', 'T');",
                     nullptr, nullptr, nullptr);
        const QStringList lines = QString::fromUtf8(fuzzBytes(data, size)).split(QLatin1Char('\n'));
        for (const QString &line : lines) {
            if (line.size() < 2 || line[1] != QLatin1Char(' '))
                continue;
            const QString rest = line.mid(2);
            switch (line[0].unicode()) {
            case 'T': insertRow(db, "zel_table", 2, rest.split(QLatin1Char('|'))); break;
            case 'F': insertRow(db, "zel_fields", 5, rest.split(QLatin1Char('|'))); break;
            case 'I': insertRow(db, "zel_indexes", 8, rest.split(QLatin1Char('|'))); break;
            case 'S':
                if (!rest.contains(QLatin1String("vacuum"), Qt::CaseInsensitive)) {
                    steps = 0;
                    sqlite3_exec(db, rest.toUtf8().constData(), nullptr, nullptr, nullptr);
                }
                break;
            case 'U': indexName = rest; break;
            case 'P': filter = rest; break;
            default: break;
            }
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }

    Table table;
    try {
        table.setDatabaseName(dir);
        table.setTableName(QStringLiteral("T"));
        table.setIndexName(indexName);
        if (!filter.isEmpty()) {
            table.setFilter(filter);
            table.setFiltered(true);
        }
        table.open();
        int rows = 0;
        for (table.first(); !table.eof() && rows < 20; table.next(), ++rows) {
            for (int i = 0; i < table.fieldCount(); ++i) {
                Field field = table.field(i);
                (void)field.asString();
                (void)field.value();
            }
        }
        (void)table.recordCount();
        if (table.fieldCount() > 0 && !table.isEmpty()) {
            table.first();
            table.edit();
            table.field(0).setAsString(table.field(0).asString());
            table.post();
        }
    } catch (const EngineError &) {
    }
    table.close();
    return 0;
}
