/*
 * Reads aworname into a list of id and name pairs, leaving out the organisations of the bottom
 * level, which is taken from the last row of aworlvl. A guard lifts the filter on aworname however
 * the walk ends, even by an exception, so the table is left open and unfiltered.
 */
#include "job/Organisations.h"

#include <optional>

namespace {

// Lifts a filter however the walk under it ends.
class FilterGuard {
public:
    explicit FilterGuard(data::Table &table) : m_table(table) {}
    ~FilterGuard()
    {
        // A destructor must not throw, so a failure to lift the filter is swallowed.
        try {
            m_table.setFiltered(false);
        } catch (...) {
        }
    }
    FilterGuard(const FilterGuard &) = delete;
    FilterGuard &operator=(const FilterGuard &) = delete;

private:
    data::Table &m_table;
};

} // namespace

QList<Organisation> LoadOrganisations(data::Table &organisations, data::Table &levels)
{
    if (!organisations.active())
        organisations.open();
    std::optional<qint32> bottomLevel;
    levels.open();
    levels.last();
    if (levels.recordCount() > 0)
        bottomLevel = levels.fieldByName(QStringLiteral("LevelID")).asInteger();
    levels.close();

    QList<Organisation> list;
    FilterGuard guard(organisations);
    if (bottomLevel) {
        // With a bottom level of 4 the filter is LevelID<>4; with no levels no filter is set and
        // every row is read.
        organisations.setFilter(QStringLiteral("LevelID<>%1").arg(*bottomLevel));
        organisations.setFiltered(true);
    }
    organisations.first();
    while (!organisations.eof()) {
        list.append({organisations.fieldByName(QStringLiteral("OrgID")).asInteger(),
                     organisations.fieldByName(QStringLiteral("Name")).asString()});
        organisations.next();
    }
    return list;
}

QStringList OrganisationNames(const QList<Organisation> &organisations)
{
    QStringList names;
    names.reserve(organisations.size());
    for (const Organisation &o : organisations)
        names.append(o.name);
    return names;
}
