#pragma once

// Internal: the parts of an open table component that a class of the data
// layer working on a table from outside its interface (an ordered load)
// reaches through. Not for use outside data/.

namespace data::detail {

class TableLocation;
class TableConnection;
class TableSchema;
class StatementCache;
class RecordBuffer;

struct TableParts {
    const TableLocation &location;
    TableConnection &connection;
    const TableSchema &schema;
    StatementCache &statements;
    RecordBuffer &records;
};

} // namespace data::detail
