#pragma once

// Internal: the SQL text a table component runs, built from descriptions of
// the table's fields and current index alone. Nothing here touches a
// connection: the same description gives the same text.
//
// Records live in the table `records` and are walked in index order, the
// row id last so that equal keys keep one order: a seek is a condition "at
// or after" (or "at or before") a key, and a batch is a query ordered by
// the index with a LIMIT.

#include "data/Types.h"
#include "data/Values.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>

namespace data::detail {

inline constexpr quint64 kAllColumns = ~quint64(0);

// The field a name names: the exact spelling first, then without regard to case; -1 when none.
int fieldIndexOf(const QList<FieldDef> &fields, const QString &name);

struct KeyCol {
    int field = -1;
    bool nocase = false;
    bool desc = false;
    QString expr;   // quoted column, with an explicit collation when the column's own differs
};

struct IndexInfo {
    IndexDef def;
    QString sqlIndex;
    QList<KeyCol> cols;
    bool rowValues = true;   // key columns comparable as one row value through the index
};

// The key columns of an index, given the collation each field's column was
// declared with (BINARY or NOCASE, by field). EngineError naming `table`
// when the index names an unknown field or none.
IndexInfo describeIndex(const IndexDef &def, const QString &sqlIndex, const QList<FieldDef> &fields,
                        const QStringList &collations, const QString &table);

// Where each '?' of a statement takes its value from.
enum BindSource : quint8 { FromValue, ToValue, KeyValue, AnchorKey, AnchorRowid, FilterParam, LimitParam, LocateValue };

struct BindOp {
    BindSource source;
    int index;   // key column, or filter parameter
    friend bool operator==(const BindOp &, const BindOp &) = default;
};

enum class Dir { After, Before };

// The condition "at or after" (Dir::After) or "at or before" (Dir::Before)
// a key in index order, over the first `m` key columns of `ix`, with the
// row id as the last column when `withRowid`; `strict` leaves the key
// itself out. Bit i of `nulls` says the key's column i is null. Appends the
// bindings, in placeholder order, to `binds`. No index (`ix` null) allows
// the row id alone.
QString seekCondition(const IndexInfo *ix, int m, bool withRowid, quint32 nulls, Dir dir, bool strict,
                      BindSource src, QList<BindOp> &binds);

// ORDER BY terms for index order (storage order when `ix` is null), the row
// id last; `reverse` walks backwards.
QString orderBy(const IndexInfo *ix, bool reverse);

enum class Query : quint8 { First, After, AtOrAfter, Last, Count, FindKey, Locate };

// What a row query is made of; one prepared statement per distinct key.
struct StmtKey {
    Query query = Query::First;
    quint8 nFrom = 0, nTo = 0, nKey = 0;
    bool range = false, filter = false, locateNoCase = false;
    quint32 anchorNulls = 0, rangeNulls = 0, keyNulls = 0;   // range: from in the low 16 bits, to in the high
    int locateField = -1;
    quint64 columns = kAllColumns;   // fields fetched (bit per field)
    friend bool operator==(const StmtKey &, const StmtKey &) = default;
};

inline size_t qHash(const StmtKey &k, size_t seed = 0)
{
    return qHashMulti(seed, int(k.query), k.nFrom, k.nTo, k.nKey, k.range, k.filter, k.locateNoCase,
                      k.anchorNulls, k.rangeNulls, k.keyNulls, k.locateField, k.columns);
}

struct StmtKeyHash {
    size_t operator()(const StmtKey &k) const { return qHash(k); }
};

// Bit i set when values[i] is null (the first 32 values).
inline quint32 nullMask(const QList<Value> &values)
{
    quint32 m = 0;
    for (int i = 0; i < values.size() && i < 32; ++i)
        if (values[i].kind == Value::Null)
            m |= 1u << i;
    return m;
}

struct StatementText {
    QString sql;
    QList<BindOp> binds;       // one per '?', in order
    QList<int> columnFields;   // field of each selected column after the row id
    int rowidField = -1;       // the field that is the row id, filled from it
};

// The statement for a StmtKey. `autoIncField` is the field stored as the row
// id (-1: none); `filter` the filter condition with `filterParams`
// placeholders, used when the key asks for it as the last condition.
StatementText queryText(const StmtKey &k, const IndexInfo *ix, const QList<FieldDef> &fields, int autoIncField,
                        const QString &filter, int filterParams);

// The row id and every field, in field order.
QString selectList(const QList<FieldDef> &fields);
QString rowByIdText(const QList<FieldDef> &fields);   // one record, by row id
// Every field, in field order, of `records` records at once.
QString insertText(const QList<FieldDef> &fields, int records = 1);
QString updateText(const QList<FieldDef> &fields);    // every field, then the row id
QString deleteText();                                 // by row id

} // namespace data::detail
