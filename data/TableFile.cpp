/*
 * Finds, opens, checks, creates, deletes and empties the SQLite files that hold tables.
 * findTableFile locates a table's file, openConnection opens it with a path-length check, extended
 * result codes and a lock-wait handler, and readCatalogue reads the zel_fields, zel_indexes and
 * zel_table catalogues and checks the password verifier. readRecordColumns then checks the records
 * table against those fields. createTableFile validates a TableDef and runs one script, binding
 * every text value through placeholders. deleteTableFile and emptyTableFile work through
 * onVerifiedFile, so the catalogue and password are checked first, and raiseTableError turns
 * SQLite result codes into EngineError kinds.
 */
#include "data/TableFile.h"

#include "data/Filter.h"
#include "data/LockWaitHandler.h"
#include "data/RowSet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <functional>
#include <optional>
#include <utility>

namespace data::detail {

namespace {

constexpr int kFormatVersion = 1;
constexpr int kApplicationId = 0x5A454C54;   // "ZELT"

// sqlite3_column_text gives a null pointer for a NULL column, which reads as an empty string here;
// readCatalogue rejects such a field name as damage.
QString columnText(sqlite3_stmt *st, int col)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, col)));
}

// The collation the records table declares for a column, and whether the
// column is an INTEGER primary key.
struct ColumnDeclaration {
    // The raw code is kept so that callers can tell "no such column" (SQLITE_ERROR) from a failure
    // such as a busy schema read, which readRecordColumns reports as a lock.
    int rc = SQLITE_ERROR;   // SQLITE_ERROR: no such column
    bool exists = false;
    QString collation = QStringLiteral("BINARY");
    bool integerPrimaryKey = false;
};

// Asks sqlite3_table_column_metadata about main.records. On any failure it returns the defaults
// with exists false, and a missing collation name also reads as BINARY.
ColumnDeclaration declarationOf(sqlite3 *conn, const QString &column)
{
    const char *type = nullptr;
    const char *coll = nullptr;
    int notNull = 0, pk = 0, autoinc = 0;
    ColumnDeclaration out;
    out.rc = sqlite3_table_column_metadata(conn, "main", "records", column.toUtf8().constData(), &type, &coll,
                                           &notNull, &pk, &autoinc);
    if (out.rc != SQLITE_OK)
        return out;
    out.exists = true;
    // Only a primary-key column whose declared type is INTEGER, in any letter case, can stand for
    // the row id: "INT PRIMARY KEY" gives false here.
    out.integerPrimaryKey = pk && type && QByteArray(type).compare("INTEGER", Qt::CaseInsensitive) == 0;
    out.collation = QString::fromLatin1(coll ? coll : "BINARY");
    return out;
}

// Whether the one INTEGER primary-key column really is the row id: not
// when the key has more columns or is declared descending, which SQLite
// keeps in an index of its own.
bool primaryKeyIsRowid(sqlite3 *conn)
{
    // Returns -1 when the query cannot be prepared or yields no row, so any failure makes both
    // comparisons below false and the key is not taken as the row id.
    auto count = [conn](const char *sql) {
        StatementHandle st;
        int n = -1;
        if (prepareStatement(conn, sql, &st) == SQLITE_OK && sqlite3_step(st.get()) == SQLITE_ROW)
            n = sqlite3_column_int(st.get(), 0);
        return n;
    };
    // Examples: a key on (a, b) counts 2 and gives false; "id INTEGER PRIMARY KEY DESC" has an
    // index with origin 'pk', so the second count is 1 and gives false.
    return count("SELECT count(*) FROM pragma_table_info('records') WHERE pk > 0") == 1
           && count("SELECT count(*) FROM pragma_index_list('records') WHERE origin = 'pk'") == 0;
}

// Runs `work` on a closed table's file, opened on its own connection after the
// catalogue (and the password, for a protected table) has been checked. The
// connection is closed on every path.
void onVerifiedFile(
    const QString &directory, Session &session, const QString &table, const QString &doing,
    const std::function<void(sqlite3 *, const QString &file, const TableCatalogue &catalogue)> &work)
{
    // The lookup ignores letter case, so the file found may be spelled differently from `table`.
    const QString file = findTableFile(directory, table);
    if (file.isEmpty())
        throw EngineError(
            ErrorKind::MissingTable,
            QStringLiteral("Table '%1' does not exist in '%2'").arg(table, QDir::toNativeSeparators(directory)));
    // Opened without the create flag: a file that vanished since the lookup fails to open instead
    // of being made again empty.
    const ConnectionHandle conn = openConnection(file, false, doing, table);
    // readCatalogue throws on a damaged catalogue or a password that does not match, so `work`
    // runs only on a file that passed both checks.
    const TableCatalogue catalogue = readCatalogue(conn.get(), session, table, file);
    work(conn.get(), file, catalogue);
}

void exec(sqlite3 *conn, const char *sql)
{
    sqlite3_exec(conn, sql, nullptr, nullptr, nullptr);
}

// Removes the file of the connection, holding it exclusively while it goes
// so that no other program is in the middle of a write: the result of
// taking that lock, and in `removed` whether the file went. Its journal, if
// one was left, is the caller's to remove once the connection is closed.
int removeHeldFile(sqlite3 *conn, const QString &file, bool *removed)
{
    *removed = false;
    // Fails with a busy or locked code while another connection reads or writes the file; the
    // caller turns that code into a lock error.
    const int rc = sqlite3_exec(conn, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    *removed = QFile::remove(file);
    // The transaction wrote nothing; ending it releases the exclusive lock. The returned rc is
    // SQLITE_OK on this path, and `removed` alone tells whether the file went.
    exec(conn, "ROLLBACK");
    return rc;
}

} // namespace

// Tries the exact name first, then scans the directory (hidden and system files included) for a
// name equal ignoring case; the first match in listing order wins. Returns an empty string when
// nothing matches.
QString findTableFile(const QString &directory, const QString &table)
{
    const QString wanted = table + Engine::instance().dataExtension();
    const QDir dir(directory);
    const QString exact = dir.filePath(wanted);
    if (QFileInfo(exact).isFile())
        return exact;
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names)
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    return {};
}

void raiseTableError(sqlite3 *conn, int rc, const QString &doing, const QString &table, const QString &path)
{
    // The connection's own message when there is a connection, otherwise the generic text for the
    // code.
    const QString detail = conn ? QString::fromUtf8(sqlite3_errmsg(conn)) : QString::fromUtf8(sqlite3_errstr(rc));
    // Extended codes are on (see openConnection), so the primary code is the low byte:
    // SQLITE_BUSY_SNAPSHOT, 517, gives 517 & 0xff = 5, SQLITE_BUSY.
    const int primary = rc & 0xff;
    // Checked before the generic busy case so that a wait given up through the lock-wait handler
    // is reported as LockWaitAbandoned, not as a lock held by another user.
    if (primary == SQLITE_BUSY && conn && takeAbandonedWait(conn))
        throw LockWaitAbandoned(QStringLiteral("Waiting for table '%1' was given up (%2)").arg(table, doing));
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        throw EngineError(ErrorKind::Locked,
                          QStringLiteral("Table '%1' is locked by another user (%2)").arg(table, doing));
    // Compared with the full extended code: only unique and primary-key failures are key
    // violations, while a NOT NULL or CHECK failure falls through to ErrorKind::Other.
    if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY)
        throw EngineError(ErrorKind::KeyViolation, QStringLiteral("Key violation in table '%1'").arg(table));
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT)
        throw EngineError(ErrorKind::NotATableFile,
                          QStringLiteral("'%1' is not a valid table file for table '%2' (%3)")
                              .arg(QDir::toNativeSeparators(path), table, detail));
    if (primary == SQLITE_READONLY)
        throw EngineError(ErrorKind::ReadOnly,
                          QStringLiteral("Table '%1' cannot be written: the file or its directory is read-only (%2)")
                              .arg(table, doing));
    // Every path throws, so callers may treat a call as the end of their own path.
    throw EngineError(ErrorKind::Other, QStringLiteral("Error while %1 in table '%2': %3").arg(doing, table, detail));
}

ConnectionHandle openConnection(const QString &file, bool create, const QString &doing, const QString &table)
{
    // The engine keeps paths in buffers of 512 bytes, the journal's name
    // included: a longer path fails with words that do not say why.
    const qsizetype length = QFile::encodeName(QFileInfo(file).absoluteFilePath()).size();
    // The length is that of the encoded absolute path, so a short relative name in a deep
    // directory can still be refused.
    if (length > kLongestTablePath)
        throw EngineError(ErrorKind::PathTooLong,
                          QStringLiteral("Cannot %1 table '%2' ('%3'): the path is too long (%4 bytes; the database "
                                         "engine takes paths of at most %5 bytes)")
                              .arg(doing, table, QDir::toNativeSeparators(file))
                              .arg(length)
                              .arg(kLongestTablePath));
    // The engine counts every allocation under a global mutex unless told,
    // before its first connection, not to; nothing here reads the counts.
    static const bool uncounted = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    Q_UNUSED(uncounted);
    sqlite3 *raw = nullptr;
    // A table component is used by one thread at a time: no mutex on each call.
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_PRIVATECACHE
                      | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &raw, flags, nullptr);
    // Wrapped at once because sqlite3_open_v2 can hand back a handle even when it fails; the throw
    // below then releases it with the handle.
    ConnectionHandle conn(raw);
    if (rc != SQLITE_OK) {
        const QString detail = conn ? QString::fromUtf8(sqlite3_errmsg(conn.get())) : QString::fromUtf8(sqlite3_errstr(rc));
        throw EngineError(ErrorKind::CannotOpen,
                          QStringLiteral("Cannot %1 table '%2' ('%3'): %4")
                              .arg(doing, table, QDir::toNativeSeparators(file), detail));
    }
    // raiseTableError relies on extended codes to tell key violations from other constraint
    // failures.
    sqlite3_extended_result_codes(conn.get(), 1);
    // The handler installed here is what takeAbandonedWait consults when raiseTableError meets
    // SQLITE_BUSY.
    installLockWaitHandler(conn.get());
    return conn;
}

TableCatalogue readCatalogue(sqlite3 *conn, Session &session, const QString &table, const QString &path)
{
    TableCatalogue out;
    StatementHandle st;
    // Read in position order, so a field's index in the returned list is its catalogue position.
    int rc = prepareStatement(conn, "SELECT name, type, size, required FROM zel_fields ORDER BY position", &st);
    if (rc != SQLITE_OK) {
        // SQLITE_ERROR when preparing means the catalogue table is missing, so the file is not a
        // table file; other codes, such as busy, go through raiseTableError.
        if ((rc & 0xff) == SQLITE_ERROR)
            throw EngineError(ErrorKind::NotATableFile,
                              QStringLiteral("'%1' is not a valid table file for table '%2' (no field catalogue)")
                                  .arg(QDir::toNativeSeparators(path), table));
        raiseTableError(conn, rc, QStringLiteral("reading the field catalogue"), table, path);
    }
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        FieldDef f;
        f.name = columnText(st.get(), 0);
        const int type = sqlite3_column_int(st.get(), 1);
        // Valid types run from 1 to kFieldTypeCount - 1: a stored 0, a value out of range or an
        // empty name marks the catalogue as damaged.
        if (type <= 0 || type >= kFieldTypeCount || f.name.isEmpty())
            throw EngineError(ErrorKind::NotATableFile,
                              QStringLiteral("Table '%1' has a damaged field catalogue (field '%2', type %3)")
                                  .arg(table, f.name)
                                  .arg(type));
        f.type = FieldType(type);
        f.size = sqlite3_column_int(st.get(), 2);
        f.required = sqlite3_column_int(st.get(), 3) != 0;
        out.fields.append(f);
    }
    // The statement is released before an error can be raised and before `st` is reused for the
    // next query.
    st.reset();
    // A loop that stops on anything but SQLITE_DONE, such as a busy read midway, is an error, not
    // a short catalogue.
    if (rc != SQLITE_DONE)
        raiseTableError(conn, rc, QStringLiteral("reading the field catalogue"), table, path);
    if (out.fields.isEmpty())
        throw EngineError(ErrorKind::NotATableFile,
                          QStringLiteral("Table '%1' has no fields in its catalogue").arg(table));

    rc = prepareStatement(conn,
                          "SELECT name, fields, is_primary, is_unique, case_insensitive, descending, sql_index "
                          "FROM zel_indexes ORDER BY position",
                          &st);
    if (rc != SQLITE_OK)
        throw EngineError(ErrorKind::NotATableFile,
                          QStringLiteral("'%1' is not a valid table file for table '%2' (no index catalogue)")
                              .arg(QDir::toNativeSeparators(path), table));
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        IndexDef d;
        d.name = columnText(st.get(), 0);
        // Field names are stored joined by ';': "a; b;" gives ["a", "b"] after empty parts are
        // dropped and each is trimmed.
        d.fields = columnText(st.get(), 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString &f : d.fields)
            f = f.trimmed();
        d.primary = sqlite3_column_int(st.get(), 2) != 0;
        // A primary index counts as unique even if its stored flag says otherwise.
        d.unique = sqlite3_column_int(st.get(), 3) != 0 || d.primary;
        d.caseInsensitive = sqlite3_column_int(st.get(), 4) != 0;
        d.descending = sqlite3_column_int(st.get(), 5) != 0;
        out.indexes.append(d);
        // Kept parallel to `indexes`, one entry each; a NULL sql_index, as written for a row-id
        // key, reads as an empty string.
        out.sqlIndexes.append(columnText(st.get(), 6));
    }
    st.reset();
    if (rc != SQLITE_DONE)
        raiseTableError(conn, rc, QStringLiteral("reading the index catalogue"), table, path);

    // A protected table: one of the session's passwords must verify.
    rc = prepareStatement(conn, "SELECT value FROM zel_table WHERE key = 'verifier'", &st);
    if (rc != SQLITE_OK)
        throw EngineError(ErrorKind::NotATableFile,
                          QStringLiteral("'%1' is not a valid table file for table '%2' (no table catalogue)")
                              .arg(QDir::toNativeSeparators(path), table));
    QByteArray verifier;
    rc = sqlite3_step(st.get());
    // No row or a NULL value leaves the verifier empty, and the table is then not protected.
    if (rc == SQLITE_ROW && sqlite3_column_type(st.get(), 0) != SQLITE_NULL)
        verifier = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 0)),
                              sqlite3_column_bytes(st.get(), 0));
    st.reset();
    // SQLITE_DONE, no verifier row, is not an error.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        raiseTableError(conn, rc, QStringLiteral("reading the table catalogue"), table, path);
    // Only a non-empty verifier demands a password.
    if (!verifier.isEmpty() && !session.passwordMatches(verifier))
        throw EngineError(
            ErrorKind::AccessDenied,
            QStringLiteral("Access denied to table '%1': none of the session's passwords opens it").arg(table));
    return out;
}

RecordColumns readRecordColumns(sqlite3 *conn, const QList<FieldDef> &fields, const QString &selectList,
                                const QString &table, const QString &path)
{
    RecordColumns out;
    for (int i = 0; i < fields.size(); ++i) {
        // Each catalogue field is looked up in records by its name.
        const ColumnDeclaration column = declarationOf(conn, fields[i].name);
        // Checked by name: a quoted name that matches no column would
        // otherwise be read as a text literal.
        if (!column.exists && (column.rc & 0xff) != SQLITE_ERROR)
            raiseTableError(conn, column.rc, QStringLiteral("opening"), table, path);
        if (!column.exists)
            throw EngineError(ErrorKind::NotATableFile,
                              QStringLiteral("Table '%1' does not match its catalogue: the records have no field '%2'")
                                  .arg(table, fields[i].name));
        out.collations.append(column.collation);
        // The first INTEGER primary-key column is taken; a later one is ignored.
        if (column.integerPrimaryKey && out.rowidField < 0)
            out.rowidField = i;
    }
    // Dropped again when that column is not the real row id, as primaryKeyIsRowid decides.
    if (out.rowidField >= 0 && !primaryKeyIsRowid(conn))
        out.rowidField = -1;
    // Prepared once to be sure the records table matches the catalogue.
    StatementHandle probe;
    // Preparing the caller's select list fails if any column it names is not in records, so a
    // mismatch shows here and not at the first read.
    const int rc = prepareStatement(conn, QStringLiteral("SELECT %1 FROM records").arg(selectList).toUtf8().constData(), &probe);
    if (rc != SQLITE_OK) {
        // A busy schema read is a lock, not a sign that the file does not match.
        if ((rc & 0xff) == SQLITE_BUSY)
            raiseTableError(conn, rc, QStringLiteral("opening"), table, path);
        throw EngineError(ErrorKind::NotATableFile,
                          QStringLiteral("Table '%1' does not match its catalogue: %2")
                              .arg(table, QString::fromUtf8(sqlite3_errmsg(conn))));
    }
    return out;
}

void createTableFile(const QString &directory, const QString &name, const TableDef &def, bool scratch)
{
    // The lookup ignores case, so an existing "ORDERS" file blocks creating "orders".
    if (!findTableFile(directory, name).isEmpty())
        throw EngineError(
            ErrorKind::TableExists,
            QStringLiteral("Table '%1' already exists in '%2'").arg(name, QDir::toNativeSeparators(directory)));

    // Validate the definition before anything is written.
    if (def.fields.isEmpty())
        throw EngineError(ErrorKind::InvalidDefinition,
                          QStringLiteral("Table '%1' needs at least one field").arg(name));
    // Field names must differ ignoring letter case; a name of spaces only is refused but a valid
    // name is kept untrimmed.
    QStringList seen;
    QSet<QString> nocaseFields;
    for (const FieldDef &f : def.fields) {
        if (f.name.trimmed().isEmpty())
            throw EngineError(ErrorKind::InvalidDefinition,
                              QStringLiteral("A field of table '%1' has no name").arg(name));
        if (seen.contains(f.name, Qt::CaseInsensitive))
            throw EngineError(ErrorKind::InvalidDefinition,
                              QStringLiteral("Field '%1' appears twice in table '%2'").arg(f.name, name));
        if (int(f.type) <= 0 || int(f.type) >= kFieldTypeCount)
            throw EngineError(ErrorKind::InvalidDefinition,
                              QStringLiteral("Field '%1' of table '%2' has an invalid type").arg(f.name, name));
        if (f.size < 0)
            throw EngineError(ErrorKind::InvalidDefinition,
                              QStringLiteral("Field '%1' of table '%2' has an invalid size").arg(f.name, name));
        seen << f.name;
    }
    // Trims the index's field name but not the definition's, matches ignoring case, and gives -1
    // when no field matches.
    auto fieldOf = [&](const QString &fieldName) -> int {
        for (int i = 0; i < def.fields.size(); ++i)
            if (def.fields[i].name.compare(fieldName.trimmed(), Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    int primaries = 0;
    QStringList indexNames;
    for (const IndexDef &ix : def.indexes) {
        if (ix.fields.isEmpty())
            throw EngineError(ErrorKind::InvalidDefinition,
                              QStringLiteral("Index '%1' of table '%2' has no fields").arg(ix.name, name));
        // A primary index needs no name; a secondary one must have a non-blank name that differs,
        // ignoring case, from those before it, a primary's name included.
        if (ix.primary)
            ++primaries;
        else if (ix.name.trimmed().isEmpty())
            throw EngineError(ErrorKind::InvalidDefinition,
                              QStringLiteral("A secondary index of table '%1' has no name").arg(name));
        else if (indexNames.contains(ix.name, Qt::CaseInsensitive))
            throw EngineError(ErrorKind::InvalidDefinition,
                              QStringLiteral("Index '%1' appears twice in table '%2'").arg(ix.name, name));
        indexNames << ix.name;
        for (const QString &f : ix.fields) {
            const int fi = fieldOf(f);
            if (fi < 0)
                throw EngineError(
                    ErrorKind::InvalidDefinition,
                    QStringLiteral("Index '%1' of table '%2' names the unknown field '%3'").arg(ix.name, name, f));
            // A text field in any case-insensitive index gets NOCASE as its column collation, e.g.
            // a field "Name" in such an index is declared with COLLATE NOCASE.
            if (ix.caseInsensitive && isTextType(def.fields[fi].type))
                nocaseFields.insert(def.fields[fi].name.toLower());
        }
    }
    // Counted across all indexes, so two primaries are refused only after every index passes the
    // checks above.
    if (primaries > 1)
        throw EngineError(ErrorKind::InvalidDefinition,
                          QStringLiteral("Table '%1' has more than one primary index").arg(name));

    // The first auto-increment field is stored as the row id.
    int autoInc = -1;
    // Only the first AutoInc field becomes the row id; any later AutoInc field gets its ordinary
    // column type.
    for (int i = 0; i < def.fields.size() && autoInc < 0; ++i)
        if (def.fields[i].type == FieldType::AutoInc)
            autoInc = i;

    QStringList script;
    script << QStringLiteral("PRAGMA application_id = %1").arg(kApplicationId)
           << QStringLiteral("PRAGMA user_version = %1").arg(kFormatVersion) << QStringLiteral("BEGIN")
           << QStringLiteral("CREATE TABLE zel_table (key TEXT PRIMARY KEY, value)")
           << QStringLiteral("CREATE TABLE zel_fields (position INTEGER PRIMARY KEY, name TEXT NOT NULL, "
                             "type INTEGER NOT NULL, size INTEGER NOT NULL DEFAULT 0, required INTEGER NOT NULL DEFAULT 0)")
           << QStringLiteral("CREATE TABLE zel_indexes (position INTEGER PRIMARY KEY, name TEXT NOT NULL DEFAULT '', "
                             "fields TEXT NOT NULL, is_primary INTEGER NOT NULL DEFAULT 0, is_unique INTEGER NOT NULL DEFAULT 0, "
                             "case_insensitive INTEGER NOT NULL DEFAULT 0, descending INTEGER NOT NULL DEFAULT 0, sql_index TEXT)");
    QStringList columns;
    for (int i = 0; i < def.fields.size(); ++i) {
        const FieldDef &f = def.fields[i];
        QString col = quoteIdentifier(f.name) + QLatin1Char(' ');
        // A column declared INTEGER PRIMARY KEY stands for the row id, which readRecordColumns
        // later recognises.
        if (i == autoInc)
            col += QLatin1String("INTEGER PRIMARY KEY");
        else
            col += QLatin1String(sqlTypeOf(f.type));
        if (nocaseFields.contains(f.name.toLower()))
            col += QLatin1String(" COLLATE NOCASE");
        columns << col;
    }
    script << QStringLiteral("CREATE TABLE records (%1)").arg(columns.join(QStringLiteral(", ")));
    QList<Value> params;
    // Appends the value to `params` and puts "?" in the text, so names and verifiers are bound,
    // never spliced. The loop below takes `params` in order, so calls must follow the order of the
    // "?" marks; within one .arg chain they do, as each call's object is evaluated before its
    // argument.
    auto literal = [&](const Value &v) {
        params.append(v);
        return QStringLiteral("?");
    };
    script << QStringLiteral("INSERT INTO zel_table VALUES ('format', %1)").arg(kFormatVersion);
    script << QStringLiteral("INSERT INTO zel_table VALUES ('name', %1)").arg(literal(Value::text(name.toUtf8())));
    if (!def.password.isEmpty())
        script << QStringLiteral("INSERT INTO zel_table VALUES ('verifier', %1)")
                      .arg(literal(Value::text(makePasswordVerifier(def.password))));
    for (int i = 0; i < def.fields.size(); ++i) {
        const FieldDef &f = def.fields[i];
        script << QStringLiteral("INSERT INTO zel_fields VALUES (%1, %2, %3, %4, %5)")
                      .arg(i)
                      .arg(literal(Value::text(f.name.toUtf8())))
                      .arg(int(f.type))
                      .arg(f.size)
                      .arg(f.required ? 1 : 0);
    }
    // Numbers the SQL indexes index_1, index_2, … in order of the non-primary indexes only.
    int secondary = 0;
    for (int n = 0; n < def.indexes.size(); ++n) {
        const IndexDef &ix = def.indexes[n];
        QStringList keyCols, names;
        for (const QString &f : ix.fields) {
            const FieldDef &fd = def.fields[fieldOf(f)];
            names << fd.name;
            QString k = quoteIdentifier(fd.name);
            // A key collation is added only where it differs from the column's: a NOCASE column in
            // a case-sensitive index gets COLLATE BINARY.
            if (isTextType(fd.type)) {
                const bool nocase = ix.caseInsensitive;
                const bool declaredNocase = nocaseFields.contains(fd.name.toLower());
                if (nocase != declaredNocase)
                    k += nocase ? QLatin1String(" COLLATE NOCASE") : QLatin1String(" COLLATE BINARY");
            }
            if (ix.descending)
                k += QLatin1String(" DESC");
            keyCols << k;
        }
        // A scratch table is written once and then walked in index order:
        // its non-unique indexes also carry the row id and the other fields,
        // so that a pass reads the index alone instead of looking up every
        // record in the records b-tree. The order stays that of the key and
        // then the row id, as the row id column comes right after the key.
        if (scratch && !ix.primary && !ix.unique && autoInc >= 0) {
            QList<int> covered;
            for (const QString &f : ix.fields)
                covered << fieldOf(f);
            // The row id goes right after the key unless the key already holds it.
            if (!covered.contains(autoInc)) {
                keyCols << quoteIdentifier(def.fields[autoInc].name);
                covered << autoInc;
            }
            // Blob-stored and memo types are left out to keep the index small; a pass still finds
            // them in the records b-tree.
            for (int i = 0; i < def.fields.size(); ++i) {
                const FieldType type = def.fields[i].type;
                const bool bulky = storageOf(type) == Storage::Blob || type == FieldType::Memo
                                   || type == FieldType::FmtMemo || type == FieldType::OraClob;
                if (!covered.contains(i) && !bulky)
                    keyCols << quoteIdentifier(def.fields[i].name);
            }
        }
        QString sqlIndex;
        // An ascending primary key on the AutoInc field alone is the row id itself: no SQL index
        // is made and sql_index is stored as NULL. A descending one needs an index, as
        // primaryKeyIsRowid expects.
        const bool rowidKey = ix.primary && ix.fields.size() == 1 && autoInc >= 0 && fieldOf(ix.fields.first()) == autoInc
                              && !ix.descending;
        if (!rowidKey) {
            sqlIndex = ix.primary ? QStringLiteral("primary_key") : QStringLiteral("index_%1").arg(++secondary);
            script << QStringLiteral("CREATE %1INDEX %2 ON records (%3)")
                          .arg(ix.primary || ix.unique ? QStringLiteral("UNIQUE ") : QString(),
                               quoteIdentifier(sqlIndex), keyCols.join(QStringLiteral(", ")));
        }
        // A primary index is stored with an empty name and with its unique flag set.
        script << QStringLiteral("INSERT INTO zel_indexes VALUES (%1, %2, %3, %4, %5, %6, %7, %8)")
                      .arg(n)
                      .arg(literal(Value::text((ix.primary ? QString() : ix.name).toUtf8())))
                      .arg(literal(Value::text(names.join(QLatin1Char(';')).toUtf8())))
                      .arg(ix.primary ? 1 : 0)
                      .arg(ix.unique || ix.primary ? 1 : 0)
                      .arg(ix.caseInsensitive ? 1 : 0)
                      .arg(ix.descending ? 1 : 0)
                      .arg(sqlIndex.isEmpty() ? QStringLiteral("NULL") : literal(Value::text(sqlIndex.toUtf8())));
    }
    script << QStringLiteral("COMMIT");

    const QString file = QDir(directory).filePath(name + Engine::instance().dataExtension());
    // The only call here that may create the file; the check above ensures no file of that name,
    // in any letter case, was there.
    ConnectionHandle conn = openConnection(file, true, QStringLiteral("create"), name);
    int rc = SQLITE_OK;
    int param = 0;
    for (const QString &sql : std::as_const(script)) {
        StatementHandle st;
        rc = prepareStatement(conn.get(), sql.toUtf8().constData(), &st);
        if (rc == SQLITE_OK) {
            const int count = sqlite3_bind_parameter_count(st.get());
            // Each statement takes as many values from `params` as it has placeholders, in script
            // order.
            for (int i = 1; i <= count; ++i)
                bindValue(st.get(), i, params[param++]);
            rc = sqlite3_step(st.get());
            if (rc == SQLITE_ROW || rc == SQLITE_DONE)
                rc = SQLITE_OK;
        }
        if (rc != SQLITE_OK)
            break;
    }
    // The message is read before the connection closes, and the connection is closed before the
    // file and its journal are removed, so no half-made table stays.
    if (rc != SQLITE_OK) {
        const QString detail = QString::fromUtf8(sqlite3_errmsg(conn.get()));
        conn.reset();
        QFile::remove(file);
        QFile::remove(file + QLatin1String("-journal"));
        throw EngineError(ErrorKind::Other,
                          QStringLiteral("Cannot create table '%1' in '%2': %3")
                              .arg(name, QDir::toNativeSeparators(directory), detail));
    }
}

void deleteTableFile(const QString &directory, Session &session, const QString &table)
{
    QString deleted;
    onVerifiedFile(directory, session, table, QStringLiteral("delete"),
                   [&](sqlite3 *conn, const QString &file, const TableCatalogue &) {
                       bool removed = false;
                       // The file is removed only while this connection holds it exclusively.
                       const int rc = removeHeldFile(conn, file, &removed);
                       if (rc != SQLITE_OK)
                           raiseTableError(conn, rc, QStringLiteral("deleting the table"), table, file);
                       // The lock was taken but the file stayed, so it is reported as read-only.
                       if (!removed)
                           throw EngineError(ErrorKind::ReadOnly,
                                             QStringLiteral("Table '%1' cannot be deleted from '%2'")
                                                 .arg(table, QDir::toNativeSeparators(directory)));
                       deleted = file;
                   });
    // Runs once onVerifiedFile has returned, with the connection closed; not reached when `work`
    // threw.
    QFile::remove(deleted + QLatin1String("-journal"));
}

namespace {

// A scratch table that can be made again from its own catalogue: named as
// its file, and not protected (its password is not known here). Its
// definition then; nothing otherwise.
std::optional<TableDef> remakeableScratch(sqlite3 *conn, const QString &file, const TableCatalogue &catalogue)
{
    StatementHandle st;
    QString name;
    // Starts as protected, so a catalogue that cannot be queried counts as not remakeable.
    bool protectedTable = true;
    if (prepareStatement(conn, "SELECT key, value FROM zel_table WHERE key IN ('name', 'verifier')", &st) != SQLITE_OK)
        return std::nullopt;
    protectedTable = false;
    while (sqlite3_step(st.get()) == SQLITE_ROW) {
        const QByteArray key(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 0)));
        if (key == "verifier")
            protectedTable = true;
        else
            name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 1)));
    }
    st.reset();
    // The stored name plus the extension must equal the file name exactly, letter case included; a
    // file found under another spelling is emptied in place.
    if (protectedTable || name.isEmpty()
        || QFileInfo(file).fileName() != name + Engine::instance().dataExtension())
        return std::nullopt;
    // Anything the catalogue does not make (a trigger, a view, an index of
    // someone else's) would not be made again: such a file is emptied in place.
    if (prepareStatement(conn,
                         "SELECT type, name FROM sqlite_schema WHERE NOT (type = 'table' AND name IN "
                         "('zel_table', 'zel_fields', 'zel_indexes', 'records')) "
                         "AND NOT (type = 'index' AND name LIKE 'sqlite_autoindex_%')",
                         &st)
        != SQLITE_OK)
        return std::nullopt;
    while (sqlite3_step(st.get()) == SQLITE_ROW) {
        const QString type = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 0)));
        const QString object = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 1)));
        // The autoindex of zel_table's TEXT primary key is excluded by the query above; any other
        // object must be an index listed in the catalogue.
        if (type != QLatin1String("index") || !catalogue.sqlIndexes.contains(object))
            return std::nullopt;
    }
    st.reset();
    // Built from the catalogue alone; the password stays empty, as protected tables never get
    // here.
    TableDef def;
    def.name = name;
    def.fields = catalogue.fields;
    def.indexes = catalogue.indexes;
    return def;
}

} // namespace

void emptyTableFile(const QString &directory, Session &session, const QString &table, bool scratch)
{
    std::optional<TableDef> remake;
    QString removedFile;
    // In the scratch branch the file is either removed for remaking or emptied in place, never
    // both.
    onVerifiedFile(directory, session, table, QStringLiteral("empty"), [&](sqlite3 *conn, const QString &file,
                                                                           const TableCatalogue &catalogue) {
        if (scratch) {
            // Made again, empty: freeing every page of a large table costs
            // more than writing a new file.
            remake = remakeableScratch(conn, file, catalogue);
            bool removed = false;
            // Remade only when the catalogue allows it, the exclusive lock was taken and the file
            // really went.
            if (remake && removeHeldFile(conn, file, &removed) == SQLITE_OK && removed) {
                removedFile = file;
                return;
            }
            // Cleared so nothing is remade; the file is then emptied in place with fewer syncs and
            // its journal kept in memory.
            remake.reset();
            exec(conn, "PRAGMA synchronous=OFF");
            exec(conn, "PRAGMA journal_mode=MEMORY");
        }
        // Reached for ordinary tables and for scratch tables that could not be remade.
        const int rc = sqlite3_exec(conn, "DELETE FROM records", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            raiseTableError(conn, rc, QStringLiteral("emptying the table"), table, file);
    });
    // Runs after the connection closed: the leftover journal goes, then the file is made again,
    // empty, as a scratch table so its non-unique indexes are again built to cover the other
    // fields.
    if (remake) {
        QFile::remove(removedFile + QLatin1String("-journal"));
        createTableFile(directory, remake->name, *remake, true);
    }
}

} // namespace data::detail
