#pragma once

// Internal: the records an ordered load has just stored into an empty
// table, kept in memory in the order of the index they were sorted by, so that the next pass over
// the whole table takes them from here instead of reading back from the
// file what was written a moment ago. They answer only while the table is
// as the load left it: a pass with a range or a filter or on another index
// reads the file, and a write or rollback through the table or a change
// made by another connection (PRAGMA data_version) forgets them. A pass
// that reads them to the end forgets them too: they are for the writer that
// follows a build, not a cache.

#include "data/IndexOrder.h"

#include <QString>

#include <vector>

namespace data::detail {

struct KeptRows {
    GatheredRows rows;             // in posting order
    std::vector<quint32> order;    // the rows in index order
    qint64 firstRowid = 0;         // row ids count up from here along the order
    int rowidField = -1;           // the field stored as the row id, or -1
    QString indexName;             // the index the order is that of
    qint64 dataVersion = 0;        // PRAGMA data_version once they were stored
};

} // namespace data::detail
