/*
 * Builds the SQL text for reading and writing the `records` table from descriptions of the fields
 * and the current index. describeIndex turns an IndexDef into key columns whose expressions carry
 * any needed collation, and decides whether a row-value comparison may be used. seekCondition,
 * with expandedChain as its helper, turns a key and a direction into a WHERE condition and appends
 * one BindOp per placeholder, in text order. queryText joins the range, anchor, key or locate
 * conditions, the filter, the ORDER BY from orderBy and a LIMIT into one statement. The remaining
 * functions return fixed texts for fetching by row id, inserting, updating and deleting.
 */
#include "data/TableSql.h"

#include "data/Engine.h"
#include "data/Filter.h"

namespace data::detail {

namespace {

// The expanded form of a seek condition from key column i on, aware of
// nulls (which sort first) and descending columns.
QString expandedChain(const IndexInfo *ix, int i, int m, bool withRowid, quint32 nulls, Dir dir, bool strict,
                      BindSource src, QList<BindOp> &binds)
{
    // The final term is the last key column when no row id follows, or the row id itself (i == m).
    // Only this term honours `strict`; each earlier term reads "strictly beyond, or equal and the
    // rest holds". For example, with m = 2, withRowid, After and strict, the text is (a > ? OR (a
    // = ? AND (b > ? OR (b = ? AND rowid > ?)))).
    const bool last = (i == m - 1 && !withRowid) || i == m;
    if (i == m) {   // the row id: never null, ascending
        binds.append({AnchorRowid, 0});
        return QLatin1String("rowid ") + (dir == Dir::After ? (strict ? ">" : ">=") : (strict ? "<" : "<="))
               + QLatin1String(" ?");
    }
    const KeyCol &c = ix->cols[i];
    const bool isNull = (nulls >> i) & 1u;
    // "later in index order" for this column alone
    const bool later = (dir == Dir::After) != c.desc;   // true: greater values come after
    // The column lies beyond the key in index order. Because a null key sorts first, every
    // non-null row is strictly later than it, and with orEqual every row qualifies ("1"). Nothing
    // is strictly earlier than a null ("0"), so with orEqual only the null rows qualify.
    auto beyond = [&](bool orEqual) -> QString {
        if (isNull) {
            // null sorts before every value
            if (later)
                return orEqual ? QStringLiteral("1") : c.expr + QLatin1String(" IS NOT NULL");
            return orEqual ? c.expr + QLatin1String(" IS NULL") : QStringLiteral("0");
        }
        // The binding is appended as the text is built, which keeps the order of binds equal to
        // the order of '?'. Here that is the strict part, then the equality, then the deeper
        // chain.
        binds.append({src, i});
        if (later)
            return c.expr + (orEqual ? QLatin1String(" >= ?") : QLatin1String(" > ?"));
        // In index order, a row that is earlier than a non-null value also includes the null rows,
        // because nulls sort first.
        return QLatin1Char('(') + c.expr + (orEqual ? QLatin1String(" <= ?") : QLatin1String(" < ?"))
               + QLatin1String(" OR ") + c.expr + QLatin1String(" IS NULL)");
    };
    if (last)
        return beyond(!strict);
    const QString strictPart = beyond(false);
    QString eq;
    if (isNull) {
        eq = c.expr + QLatin1String(" IS NULL");
    } else {
        eq = c.expr + QLatin1String(" = ?");
        binds.append({src, i});
    }
    return QLatin1String("(") + strictPart + QLatin1String(" OR (") + eq + QLatin1String(" AND ")
           + expandedChain(ix, i + 1, m, withRowid, nulls, dir, strict, src, binds) + QLatin1String("))");
}

} // namespace

int fieldIndexOf(const QList<FieldDef> &fields, const QString &name)
{
    // An exact match is tried before the case-blind pass, so a name that differs only in case from
    // another field still resolves to its own field.
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name == name)
            return i;
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

IndexInfo describeIndex(const IndexDef &def, const QString &sqlIndex, const QList<FieldDef> &fields,
                        const QStringList &collations, const QString &table)
{
    IndexInfo info;
    info.def = def;
    info.sqlIndex = sqlIndex;
    for (const QString &name : def.fields) {
        KeyCol col;
        col.field = fieldIndexOf(fields, name);
        if (col.field < 0)
            throw EngineError(
                ErrorKind::NotATableFile,
                QStringLiteral("Index '%1' of table '%2' names the unknown field '%3'").arg(def.name, table, name));
        // A case-insensitive index compares with NOCASE only on text fields; other field types
        // stay BINARY.
        col.nocase = def.caseInsensitive && isTextType(fields[col.field].type);
        col.desc = def.descending;
        const QString wanted = col.nocase ? QStringLiteral("NOCASE") : QStringLiteral("BINARY");
        col.expr = quoteIdentifier(fields[col.field].name);
        // When the field has no entry in `collations`, value() returns an empty string, which
        // never equals the wanted name, so the COLLATE clause is added.
        if (collations.value(col.field).compare(wanted, Qt::CaseInsensitive) != 0) {
            col.expr += QLatin1String(" COLLATE ") + wanted;
            // An explicit collation or a descending column turns off the row-value form, and
            // seekCondition then falls back to the expanded chain.
            info.rowValues = false;
        }
        if (col.desc)
            info.rowValues = false;
        info.cols.append(col);
    }
    // An index with no fields is refused only after the loop, once every named field has been
    // resolved.
    if (info.cols.isEmpty())
        throw EngineError(ErrorKind::NotATableFile,
                          QStringLiteral("Index '%1' of table '%2' has no fields").arg(def.name, table));
    return info;
}

QString seekCondition(const IndexInfo *ix, int m, bool withRowid, quint32 nulls, Dir dir, bool strict,
                      BindSource src, QList<BindOp> &binds)
{
    // n counts the compared columns. When it is zero there is nothing to constrain, and "1" is
    // always true.
    const int n = m + (withRowid ? 1 : 0);
    if (n == 0)
        return QStringLiteral("1");
    // The row-value form needs every key column to be non-null, because a null inside a row-value
    // comparison makes the result unknown. A null `ix` passes this test, so the loop below is then
    // reached only with m = 0.
    const bool rowValues = (!ix || ix->rowValues) && nulls == 0;
    const char *op = dir == Dir::After ? (strict ? ">" : ">=") : (strict ? "<" : "<=");
    if (rowValues) {
        QStringList lhs, rhs;
        for (int i = 0; i < m; ++i) {
            lhs << ix->cols[i].expr;
            rhs << QStringLiteral("?");
            binds.append({src, i});
        }
        if (withRowid) {
            lhs << QStringLiteral("rowid");
            rhs << QStringLiteral("?");
            binds.append({AnchorRowid, 0});
        }
        // A single column needs no parentheses. With several, the text reads, for example,
        // (a,b,rowid) > (?,?,?) for After with strict.
        if (n == 1)
            return lhs.first() + QLatin1Char(' ') + QLatin1String(op) + QLatin1Char(' ') + rhs.first();
        return QLatin1Char('(') + lhs.join(QLatin1Char(',')) + QLatin1String(") ") + QLatin1String(op)
               + QLatin1String(" (") + rhs.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    // A leading column compared alone lets the index narrow the search.
    QString lead;
    // The lead term is added only when the first key value is non-null and the column is
    // ascending. Its binding goes first, which matches its position before the chain in the text.
    if (m > 0 && !(nulls & 1u) && !ix->cols[0].desc) {
        lead = ix->cols[0].expr + (dir == Dir::After ? QLatin1String(" >= ?") : QLatin1String(" <= ?"));
        binds.append({src, 0});
    }
    const QString chain = expandedChain(ix, 0, m, withRowid, nulls, dir, strict, src, binds);
    return lead.isEmpty() ? chain : QLatin1Char('(') + lead + QLatin1String(" AND ") + chain + QLatin1Char(')');
}

QString orderBy(const IndexInfo *ix, bool reverse)
{
    QStringList parts;
    if (ix) {
        for (const KeyCol &c : ix->cols)
            parts << c.expr + ((c.desc != reverse) ? QLatin1String(" DESC") : QLatin1String(""));
    }
    // The row id is the last tie-breaker, in the same direction as the walk, so rows with equal
    // keys keep one order both ways.
    parts << (reverse ? QStringLiteral("rowid DESC") : QStringLiteral("rowid"));
    return parts.join(QStringLiteral(", "));
}

StatementText queryText(const StmtKey &k, const IndexInfo *ix, const QList<FieldDef> &fields, int autoIncField,
                        const QString &filter, int filterParams)
{
    StatementText p;
    QStringList where;
    // Both range bounds are inclusive. The from bound reads the low 16 bits of rangeNulls and the
    // to bound reads the high 16.
    if (k.range) {
        where << seekCondition(ix, k.nFrom, false, k.rangeNulls & 0xffffu, Dir::After, false, FromValue, p.binds);
        where << seekCondition(ix, k.nTo, false, k.rangeNulls >> 16, Dir::Before, false, ToValue, p.binds);
    }
    // With no index, nKeys is 0, so After and AtOrAfter seek on the row id alone.
    const int nKeys = ix ? int(ix->cols.size()) : 0;
    switch (k.query) {
    case Query::After:
    case Query::AtOrAfter:
        where << seekCondition(ix, nKeys, true, k.anchorNulls, Dir::After, k.query == Query::After, AnchorKey, p.binds);
        break;
    case Query::FindKey:
        // Only the first nKey columns are matched. A null key column is tested with IS NULL and
        // takes no binding.
        for (int i = 0; i < k.nKey; ++i) {
            const KeyCol &c = ix->cols[i];
            if ((k.keyNulls >> i) & 1u) {
                where << c.expr + QLatin1String(" IS NULL");
            } else {
                where << c.expr + QLatin1String(" = ?");
                p.binds.append({KeyValue, i});
            }
        }
        break;
    case Query::Locate: {
        const QString col = quoteIdentifier(fields[k.locateField].name);
        // Any set bit in keyNulls means the value being located is null.
        if (k.keyNulls) {
            where << col + QLatin1String(" IS NULL");
        } else {
            where << col + (k.locateNoCase ? QLatin1String(" COLLATE NOCASE = ?") : QLatin1String(" COLLATE BINARY = ?"));
            p.binds.append({LocateValue, 0});
        }
        break;
    }
    default:
        break;
    }
    // Last, so that it lies as deep in the statement whatever the index: the
    // filter's parser keeps it within the engine's limits from there.
    if (k.filter) {
        where << filter;
        // The filter's placeholders are bound after all the others, because its text is the last
        // condition.
        for (int i = 0; i < filterParams; ++i)
            p.binds.append({FilterParam, i});
    }
    // Count takes neither ORDER BY nor LIMIT.
    if (k.query == Query::Count) {
        p.sql = QLatin1String("SELECT count(*) FROM records");
    } else {
        // The field stored as the row id is not selected a second time.
        QStringList cols{QStringLiteral("rowid")};
        for (int i = 0; i < fields.size(); ++i) {
            // The auto-increment field is filled from the row id column, so only its index is
            // recorded.
            if (i == autoIncField) {
                p.rowidField = i;
            } else if (k.columns == kAllColumns || (k.columns & (quint64(1) << i))) {
                cols << quoteIdentifier(fields[i].name);
                p.columnFields.append(i);
            }
        }
        p.sql = QLatin1String("SELECT ") + cols.join(QLatin1String(", ")) + QLatin1String(" FROM records");
    }
    if (!where.isEmpty())
        p.sql += QLatin1String(" WHERE ") + where.join(QLatin1String(" AND "));
    if (k.query != Query::Count) {
        // Last walks the index backwards, so the LIMIT takes rows from the end.
        p.sql += QLatin1String(" ORDER BY ") + orderBy(ix, k.query == Query::Last);
        // The LIMIT placeholder is always the last one bound.
        p.sql += QLatin1String(" LIMIT ?");
        p.binds.append({LimitParam, 0});
    }
    return p;
}

QString selectList(const QList<FieldDef> &fields)
{
    QStringList cols{QStringLiteral("rowid")};
    for (const FieldDef &f : fields)
        cols << quoteIdentifier(f.name);
    return cols.join(QStringLiteral(", "));
}

QString rowByIdText(const QList<FieldDef> &fields)
{
    return QLatin1String("SELECT ") + selectList(fields) + QLatin1String(" FROM records WHERE rowid = ?");
}

QString insertText(const QList<FieldDef> &fields, int records)
{
    QStringList cols, marks;
    for (const FieldDef &f : fields) {
        cols << quoteIdentifier(f.name);
        marks << QStringLiteral("?");
    }
    const QString record = QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    QStringList values;
    // For two fields and records = 2, the values part reads (?,?),(?,?), bound field by field and
    // record by record.
    for (int i = 0; i < records; ++i)
        values << record;
    return QStringLiteral("INSERT INTO records (%1) VALUES %2").arg(cols.join(QLatin1Char(',')), values.join(QLatin1Char(',')));
}

QString updateText(const QList<FieldDef> &fields)
{
    QStringList sets;
    for (const FieldDef &f : fields)
        sets << quoteIdentifier(f.name) + QLatin1String(" = ?");
    // Every field is bound in field order, and the row id is bound last.
    return QStringLiteral("UPDATE records SET %1 WHERE rowid = ?").arg(sets.join(QLatin1Char(',')));
}

QString deleteText()
{
    return QStringLiteral("DELETE FROM records WHERE rowid = ?");
}

} // namespace data::detail
