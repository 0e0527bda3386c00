#pragma once

// Internal: which records of an open table a pass sees: those within the
// key range on the current index, both ends included, and, while the filter
// is switched on, those its expression selects. The filter text is kept
// while the table is closed and parsed when it opens.

#include "data/Filter.h"
#include "data/TableSql.h"
#include "data/Types.h"
#include "data/Values.h"

#include <QList>
#include <QString>

#include <optional>

namespace data::detail {

class RowCondition {
public:
    // ---------------------------------------------------------------- filter

    const QString &filterText() const { return m_filterText; }
    bool filtered() const { return m_filtered; }
    void setFiltered(bool on) { m_filtered = on; }
    // While the table is closed: the text is parsed when it opens.
    void setFilterText(const QString &text) { m_filterText = text; }
    // Parses the filter text for the fields of `table`, which opens:
    // EngineError for text that cannot be parsed, names an unknown field or
    // goes beyond what the table's statements leave of the engine's limits.
    void parseFilter(const QList<FieldDef> &fields, const QString &table, const FilterLimits &limits);
    // A new filter for an open table, parsed at once; when it cannot be,
    // the EngineError leaves the filter in force as it was.
    void setFilter(const QString &text, const QList<FieldDef> &fields, const QString &table,
                   const FilterLimits &limits);

    // ---------------------------------------------------------------- range

    // Stored key values of the leading fields of the current index.
    void setRange(QList<Value> from, QList<Value> to);
    void cancelRange();

    // The table closes: the range goes, the filter text stays.
    void close();

    // ---------------------------------------------------------------- in a row query

    // The range and filter parts of a row query's key.
    void describe(StmtKey &key) const;
    // The filter condition with its '?' placeholders, and their values.
    QString filterSql() const { return m_filterSql ? m_filterSql->sql : QString(); }
    int filterParameterCount() const { return m_filterSql ? int(m_filterSql->params.size()) : 0; }
    const Value &filterParameter(int i) const { return m_filterSql->params[i]; }
    const Value &rangeFrom(int i) const { return m_from[i]; }
    const Value &rangeTo(int i) const { return m_to[i]; }

private:
    QString m_filterText;
    bool m_filtered = false;
    std::optional<FilterSql> m_filterSql;   // while open and the text is not blank
    bool m_rangeOn = false;
    QList<Value> m_from, m_to;
};

} // namespace data::detail
