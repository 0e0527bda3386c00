/*
 * Holds the key range and filter that limit which records a table shows. It parses the filter text
 * into SQL with parameters and sums up both limits for a row query's statement key.
 */
#include "data/RowCondition.h"

#include <utility>

namespace data::detail {

void RowCondition::parseFilter(const QList<FieldDef> &fields, const QString &table, const FilterLimits &limits)
{
    // The old parse goes first, so a blank or unparsable text leaves no filter SQL.
    m_filterSql.reset();
    if (!m_filterText.trimmed().isEmpty())
        m_filterSql = detail::parseFilter(m_filterText, fields, table, limits);
}

void RowCondition::setFilter(const QString &text, const QList<FieldDef> &fields, const QString &table,
                             const FilterLimits &limits)
{
    // Parsing into a local first means a throw leaves both the old text and the old SQL in force.
    std::optional<FilterSql> parsed;
    if (!text.trimmed().isEmpty())
        parsed = detail::parseFilter(text, fields, table, limits);
    m_filterSql = std::move(parsed);
    m_filterText = text;
}

void RowCondition::setRange(QList<Value> from, QList<Value> to)
{
    m_from = std::move(from);
    m_to = std::move(to);
    m_rangeOn = true;
}

void RowCondition::cancelRange()
{
    m_rangeOn = false;
    m_from.clear();
    m_to.clear();
}

void RowCondition::close()
{
    cancelRange();
    m_filterSql.reset();
}

void RowCondition::describe(StmtKey &key) const
{
    key.range = m_rangeOn;
    if (m_rangeOn) {
        key.nFrom = quint8(m_from.size());
        key.nTo = quint8(m_to.size());
        // The null mask of the upper bound sits 16 bits above that of the lower bound.
        key.rangeNulls = nullMask(m_from) | (nullMask(m_to) << 16);
    }
    // Filter text that is switched on but blank gives the same key as no filter.
    key.filter = m_filtered && m_filterSql.has_value();
}

} // namespace data::detail
