#pragma once

// Internal: the table file on disk, as docs/table-format.md describes it.
// Finding a table's file without regard to case, opening a connection to
// it, reading and checking its catalogue and records, creating a file from
// a definition, and deleting or emptying a closed table's file after the
// catalogue has been checked.

#include "data/Engine.h"
#include "data/SqliteHandle.h"
#include "data/Types.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace data::detail {

// T.zeldat in the directory, without regard to case; empty when absent.
QString findTableFile(const QString &directory, const QString &table);

// An SQLite result on a table's file as the EngineError a caller sees, of
// kind Locked (LockWaitAbandoned when the user gave the wait up),
// KeyViolation, NotATableFile, ReadOnly, or else Other in the engine's own words.
[[noreturn]] void raiseTableError(sqlite3 *conn, int rc, const QString &doing, const QString &table,
                                  const QString &path);

// The longest path of a table file the engine can open: its buffers hold 512
// bytes, and the journal's name adds "-journal" to the file's.
inline constexpr qsizetype kLongestTablePath = 512 - 8;

// A connection to a table file, on the engine's lock settings; `doing`
// ("open", "create", ...) names the attempt in the error. A path longer
// than kLongestTablePath is an EngineError that says so.
ConnectionHandle openConnection(const QString &file, bool create, const QString &doing, const QString &table);

// What the catalogue of a table file holds.
struct TableCatalogue {
    QList<FieldDef> fields;
    QList<IndexDef> indexes;
    QStringList sqlIndexes;   // the SQL index of each index; empty when the key is the row id
};

// Reads and checks the catalogue; EngineError when the file is not a table
// file or when none of the session's passwords opens a protected table.
TableCatalogue readCatalogue(sqlite3 *conn, Session &session, const QString &table, const QString &path);

// How the records table declares its columns.
struct RecordColumns {
    QStringList collations;   // per field: BINARY or NOCASE
    int rowidField = -1;      // the field that is the row id, -1 when none is
};

// Reads the column declarations of the catalogue's fields, and checks that
// `selectList` can be selected from the records table.
RecordColumns readRecordColumns(sqlite3 *conn, const QList<FieldDef> &fields, const QString &selectList,
                                const QString &table, const QString &path);

// Creates the file of table `name` in `directory` from `def`. For a scratch
// table the non-unique indexes also carry every field that is not bulky.
void createTableFile(const QString &directory, const QString &name, const TableDef &def, bool scratch);

// Delete or empty the file of a closed table, once its catalogue (and
// password) has been checked, so a file that is not a table file is never touched.
void deleteTableFile(const QString &directory, Session &session, const QString &table);
// A scratch table (`scratch`) is emptied without syncing: a crash may lose
// it, as it may lose what is written to it.
void emptyTableFile(const QString &directory, Session &session, const QString &table, bool scratch = false);

} // namespace data::detail
