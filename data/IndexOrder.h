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

// The rows of `rows` (by number) in the order of `key`.
std::vector<quint32> indexOrder(const RowSet &rows, const QList<KeyCol> &key);

} // namespace data::detail
