#pragma once

// Internal: the order an index gives rows gathered in memory, as the engine
// orders them: null first, then numbers by value, then text (byte by byte,
// or with the letters A to Z folded where the key column is without regard
// to case), then blobs; a descending column the other way round; equal keys
// in the order of the rows. Each key column's distinct values are ranked
// once, so the rows themselves are sorted by integers.

#include "data/RowSet.h"
#include "data/TableSql.h"

#include <QList>

#include <vector>

namespace data::detail {

// Rows gathered in row sets of `rowsPerSet` rows each, the last one
// perhaps fewer; a row's number counts through all of them.
struct GatheredRows {
    std::vector<RowSet> sets;
    int rowsPerSet = 4096;

    size_t count() const { return sets.empty() ? 0 : (sets.size() - 1) * size_t(rowsPerSet) + size_t(sets.back().count); }
    const RowSet &setOf(size_t row) const { return sets[row / size_t(rowsPerSet)]; }
    const Cell *row(size_t row) const { return setOf(row).row(int(row % size_t(rowsPerSet))); }
};

// The rows (by number) in the order of `key`.
std::vector<quint32> indexOrder(const GatheredRows &rows, const QList<KeyCol> &key);

} // namespace data::detail
