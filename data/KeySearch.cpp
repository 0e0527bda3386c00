/*
 * Both searches build a statement key and bind a value or values with a limit of one row. They run
 * the statement into the record buffer's incoming rows, and Navigator::adoptFound makes the row
 * found current or leaves the current record in place.
 */
#include "data/KeySearch.h"

namespace data::detail {

bool KeySearch::findKey(const QVariantList &values)
{
    const QList<Value> key = m_schema.keyValues(values, "key search");
    StmtKey k = m_statements.key(Query::FindKey, m_records.fieldsRead());
    // The number of key values given and which of them are null are part of the statement key.
    k.nKey = quint8(key.size());
    k.keyNulls = nullMask(key);
    StatementCache::BindContext ctx;
    ctx.keyValues = &key;
    ctx.limit = 1;
    m_statements.run(k, ctx, m_records.incoming());
    return m_navigator.adoptFound();
}

bool KeySearch::locate(const QString &fieldName, const QVariant &value, bool caseInsensitive)
{
    const int f = m_schema.requireFieldIndex(fieldName);
    const Value v = toStored(m_schema.field(f), value);
    StmtKey k = m_statements.key(Query::Locate, m_records.fieldsRead());
    k.locateField = f;
    // Case is ignored only for text fields.
    k.locateNoCase = caseInsensitive && isTextType(m_schema.field(f).type);
    k.keyNulls = v.kind == Value::Null ? 1u : 0u;
    StatementCache::BindContext ctx;
    ctx.locateValue = &v;
    ctx.limit = 1;
    m_statements.run(k, ctx, m_records.incoming());
    return m_navigator.adoptFound();
}

} // namespace data::detail
