#pragma once

// Internal: finding a record of an open table by the key of the current
// index (the leading fields of it or all), or by the value of any field
// (locate), the first such record in index order. The record found becomes
// current; when none is found, the current record stays.

#include "data/Navigator.h"
#include "data/RecordBuffer.h"
#include "data/StatementCache.h"
#include "data/TableSchema.h"

#include <QString>
#include <QVariant>

namespace data::detail {

class KeySearch {
public:
    KeySearch(const TableSchema &schema, StatementCache &statements, RecordBuffer &records, Navigator &navigator)
        : m_schema(schema), m_statements(statements), m_records(records), m_navigator(navigator)
    {
    }

    // One value per leading field of the current index, each converted to
    // the field's type (ConversionError when it cannot be).
    bool findKey(const QVariantList &values);
    // Text compared without regard to case when `caseInsensitive`.
    bool locate(const QString &fieldName, const QVariant &value, bool caseInsensitive);

private:
    const TableSchema &m_schema;
    StatementCache &m_statements;
    RecordBuffer &m_records;
    Navigator &m_navigator;
};

} // namespace data::detail
