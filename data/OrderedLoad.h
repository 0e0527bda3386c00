#pragma once

// Fills a table in the order of its current index, for a load that nobody
// reads until it ends (the extract): the records are gathered in memory as
// they are posted here and stored by finish(), sorted as the index sorts
// them, equal keys in the order they were posted, many records to a
// statement. Stored in its own order an index grows at its end; made from
// records in any other order it costs several times as much. Auto-increment
// values follow the stored order, not the posting order.
//
// A record is gathered the way the table stores one: append(), its fields
// set through the table's fields, then post() here instead of on the table.

#include "data/Table.h"

#include <QtGlobal>

#include <memory>

namespace data {

class OrderedLoad {
public:
    explicit OrderedLoad(Table &table);
    ~OrderedLoad();
    OrderedLoad(const OrderedLoad &) = delete;
    OrderedLoad &operator=(const OrderedLoad &) = delete;

    // Takes the record being inserted; the table browses again. A required
    // field without a value is an EngineError, and the record stays being
    // inserted, as with Table::post().
    void post();
    qsizetype count() const;   // gathered and not stored yet
    // Stores the gathered records. Into an empty table they are also kept,
    // for the next pass over the whole table to read from memory instead of
    // the file. A failure (a duplicate key, a full disk) is the EngineError
    // a post would raise; the records stored before it stay, for the
    // caller's transaction to roll back.
    void finish();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace data
