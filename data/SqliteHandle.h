#pragma once

// Owning handles for SQLite connections and statements: the connection is
// closed and the statement finalized when the handle goes, on every path.
// Internal: included by data/*.cpp and tests only, never by a public header.

#include <sqlite3.h>

#include <memory>

namespace data::detail {

struct CloseConnection {
    void operator()(sqlite3 *db) const noexcept { sqlite3_close(db); }
};

struct FinalizeStatement {
    void operator()(sqlite3_stmt *st) const noexcept { sqlite3_finalize(st); }
};

using ConnectionHandle = std::unique_ptr<sqlite3, CloseConnection>;
using StatementHandle = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// Prepares `sql` on `db`; the statement is null when the result is not SQLITE_OK.
inline int prepareStatement(sqlite3 *db, const char *sql, StatementHandle *out, unsigned flags = 0)
{
    sqlite3_stmt *st = nullptr;
    const int rc = sqlite3_prepare_v3(db, sql, -1, flags, &st, nullptr);
    out->reset(st);
    return rc;
}

// Resets a statement whatever way the scope is left, so that no read
// transaction outlives the call.
struct ResetGuard {
    sqlite3_stmt *stmt;
    ~ResetGuard()
    {
        if (stmt) {
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
        }
    }
};

} // namespace data::detail
