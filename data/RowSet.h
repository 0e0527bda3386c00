#pragma once

// Internal: rows buffered from a table file, and how values move between
// them and SQLite statements. The reads here run once per cell of a pass:
// they stay inline.

#include "data/Values.h"

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

#include <string>
#include <vector>

namespace data::detail {

inline constexpr quint8 kNotLoaded = 5;   // a cell whose column its batch did not fetch

// One stored value of a buffered row; text and blobs live in the row set's arena.
struct Cell {
    union {
        qint64 i;
        double d;
    };
    quint32 off;
    quint32 len;
    quint8 kind;   // Value::Kind, or kNotLoaded
};

struct RowSet {
    int ncols = 0;
    int count = 0;
    std::vector<Cell> cells;
    std::vector<qint64> rowids;
    std::string arena;

    void reset(int columns)
    {
        ncols = columns;
        count = 0;
        cells.clear();
        rowids.clear();
        arena.clear();
    }
    const Cell *row(int r) const { return cells.data() + size_t(r) * size_t(ncols); }
    Cell *row(int r) { return cells.data() + size_t(r) * size_t(ncols); }
    void addNullRow()
    {
        Cell c{};
        c.kind = Value::Null;
        cells.insert(cells.end(), size_t(ncols), c);
        rowids.push_back(0);
        ++count;
    }
    void setBytes(Cell &c, quint8 kind, const char *p, size_t n)
    {
        c.kind = kind;
        c.off = quint32(arena.size());
        c.len = quint32(n);
        arena.append(p, n);
    }
    QString text(const Cell &c) const
    {
        return QString::fromUtf8(arena.data() + c.off, qsizetype(c.len));
    }
    QByteArray bytes(const Cell &c) const { return QByteArray(arena.data() + c.off, qsizetype(c.len)); }
};

inline void bindValue(sqlite3_stmt *st, int pos, const Value &v)
{
    switch (v.kind) {
    case Value::Null:
        sqlite3_bind_null(st, pos);
        break;
    case Value::Int:
        sqlite3_bind_int64(st, pos, v.i);
        break;
    case Value::Real:
        sqlite3_bind_double(st, pos, v.d);
        break;
    case Value::Text:
        sqlite3_bind_text(st, pos, v.bytes.constData(), int(v.bytes.size()), SQLITE_STATIC);
        break;
    case Value::Blob:
        sqlite3_bind_blob(st, pos, v.bytes.constData(), int(v.bytes.size()), SQLITE_STATIC);
        break;
    }
}

// Text and bytes are bound where they lie unless `copy`: a statement that
// stays open past the batch it was bound from must have its own copy.
inline void bindCell(sqlite3_stmt *st, int pos, const RowSet &rows, const Cell &c, bool copy = false)
{
    switch (c.kind) {
    case Value::Int:
        sqlite3_bind_int64(st, pos, c.i);
        break;
    case Value::Real:
        sqlite3_bind_double(st, pos, c.d);
        break;
    case Value::Text:
        sqlite3_bind_text(st, pos, rows.arena.data() + c.off, int(c.len), copy ? SQLITE_TRANSIENT : SQLITE_STATIC);
        break;
    case Value::Blob:
        sqlite3_bind_blob(st, pos, rows.arena.data() + c.off, int(c.len), copy ? SQLITE_TRANSIENT : SQLITE_STATIC);
        break;
    default:
        sqlite3_bind_null(st, pos);
    }
}

// Reads through the column's value object: one look-up of the column
// instead of one per call. Such a value may be read this way only by the
// thread using the connection, which a table component always is. Inlined
// into the loop that steps a batch, whatever the compiler would weigh.
Q_ALWAYS_INLINE void readColumn(sqlite3_stmt *st, int col, RowSet &out, Cell &cell)
{
    sqlite3_value *v = sqlite3_column_value(st, col);
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        cell.kind = Value::Int;
        cell.i = sqlite3_value_int64(v);
        break;
    case SQLITE_FLOAT:
        cell.kind = Value::Real;
        cell.d = sqlite3_value_double(v);
        break;
    case SQLITE_TEXT: {
        const char *t = reinterpret_cast<const char *>(sqlite3_value_text(v));
        out.setBytes(cell, Value::Text, t, size_t(sqlite3_value_bytes(v)));
        break;
    }
    case SQLITE_BLOB: {
        const void *b = sqlite3_value_blob(v);
        const int len = sqlite3_value_bytes(v);
        out.setBytes(cell, Value::Blob, static_cast<const char *>(b), size_t(len));
        break;
    }
    default:
        cell.kind = Value::Null;
        cell.i = 0;
    }
}

} // namespace data::detail
