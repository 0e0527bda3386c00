#include "data/OrderedLoad.h"

#include "data/IndexOrder.h"
#include "data/KeptRows.h"
#include "data/RecordBuffer.h"
#include "data/RecordEditor.h"
#include "data/StatementCache.h"
#include "data/TableConnection.h"
#include "data/TableLocation.h"
#include "data/TableParts.h"
#include "data/TableSchema.h"

#include <algorithm>
#include <utility>

namespace data {

namespace {

// Records to an INSERT: enough to spread the cost of a statement's run,
// few enough that its text stays short.
constexpr int kRecordsPerStatement = 64;

// An INSERT of `records` records at once.
detail::StatementHandle prepareInsert(const detail::TableConnection &connection,
                                      const detail::TableSchema &schema, int records)
{
    const QByteArray sql = detail::insertText(schema.fields(), records).toUtf8();
    detail::StatementHandle st;
    const int rc = detail::prepareStatement(connection.handle(), sql.constData(), &st);
    if (rc != SQLITE_OK)
        connection.fail(rc, QStringLiteral("preparing a write"));
    return st;
}

} // namespace

struct OrderedLoad::Private {
    explicit Private(Table &t) : table(t) {}

    Table &table;
    // The gathered records, in posting order, in sets of a fixed size: a
    // load of a million records grows without copying what it holds.
    detail::GatheredRows rows;
    int width = -1;   // the fields of each record
};

OrderedLoad::OrderedLoad(Table &table) : d(std::make_unique<Private>(table)) {}

OrderedLoad::~OrderedLoad() = default;

qsizetype OrderedLoad::count() const { return qsizetype(d->rows.count()); }

void OrderedLoad::post()
{
    const detail::TableParts t = d->table.parts();
    if (t.records.state() != TableState::Insert)
        throw EngineError(ErrorKind::WrongState,
                          QStringLiteral("Table '%1' has no record being inserted").arg(t.location.tableName()));
    const detail::Cell *cells = t.records.editedCells();
    detail::checkRequired(t.schema, cells, t.location.tableName());
    const int width = t.schema.fieldCount();
    if (d->width != width) {
        if (d->rows.count() > 0)
            throw EngineError(ErrorKind::WrongState,
                              QStringLiteral("Table '%1' was opened again during a load").arg(t.location.tableName()));
        d->width = width;
    }
    std::vector<detail::RowSet> &sets = d->rows.sets;
    if (sets.empty() || sets.back().count == d->rows.rowsPerSet) {
        sets.emplace_back();
        sets.back().reset(width);
        sets.back().cells.reserve(size_t(d->rows.rowsPerSet) * size_t(width));
    }
    detail::RowSet &rows = sets.back();
    const detail::RowSet &source = t.records.edited();
    for (int i = 0; i < width; ++i) {
        detail::Cell c = cells[i];
        if (c.kind == detail::Value::Text || c.kind == detail::Value::Blob)
            rows.setBytes(c, c.kind, source.arena.data() + c.off, c.len);
        rows.cells.push_back(c);
    }
    ++rows.count;
    t.records.cancelEdit();
}

void OrderedLoad::finish()
{
    if (d->rows.count() == 0)
        return;
    const detail::TableParts t = d->table.parts();
    auto kept = std::make_unique<detail::KeptRows>();
    kept->rows = std::exchange(d->rows, {});
    const detail::GatheredRows &rows = kept->rows;
    const int width = d->width;
    t.records.markStale();
    t.statements.forgetKept();
    if (t.schema.fieldCount() != width)
        throw EngineError(ErrorKind::WrongState,
                          QStringLiteral("Table '%1' was opened again during a load").arg(t.location.tableName()));
    const detail::IndexInfo *index = t.schema.index();
    kept->order = detail::indexOrder(rows, index ? index->cols : QList<detail::KeyCol>());
    t.statements.releaseReadLock();
    // The index the records come sorted by is made now, empty, and filled
    // at its end; others set aside are made at the commit.
    if (index && !index->sqlIndex.isEmpty())
        t.connection.remakeIndex(index->sqlIndex);

    // Into an empty table, with no row id given, the engine gives the
    // records the ids 1, 2, 3, ... in the order they are stored; the rows
    // kept then are the whole table.
    const int rowidField = t.schema.autoIncField();
    bool idsGiven = false;
    for (size_t r = 0; r < rows.count() && rowidField >= 0 && !idsGiven; ++r)
        idsGiven = rows.row(r)[rowidField].kind != detail::Value::Null;
    const bool wasEmpty = t.connection.isEmpty();

    const int variables = sqlite3_limit(t.connection.handle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1);
    const int perStatement = std::clamp(variables / std::max(1, width), 1, kRecordsPerStatement);
    detail::StatementHandle many = prepareInsert(t.connection, t.schema, perStatement);
    detail::StatementHandle rest;
    const std::vector<quint32> &order = kept->order;
    size_t next = 0;
    while (next < order.size()) {
        const size_t left = order.size() - next;
        sqlite3_stmt *st = many.get();
        size_t take = size_t(perStatement);
        if (left < take) {
            rest = prepareInsert(t.connection, t.schema, int(left));
            st = rest.get();
            take = left;
        }
        int pos = 1;
        for (size_t k = 0; k < take; ++k) {
            const size_t r = order[next + k];
            const detail::Cell *cells = rows.row(r);
            const detail::RowSet &set = rows.setOf(r);
            for (int i = 0; i < width; ++i)
                detail::bindCell(st, pos++, set, cells[i]);
        }
        int rc = sqlite3_step(st);
        if (rc != SQLITE_DONE) {
            rc = sqlite3_reset(st);
            t.connection.fail(rc, QStringLiteral("appending a record"));
        }
        sqlite3_reset(st);
        next += take;
    }

    // Kept for the pass that follows, when the ids are known for certain.
    if (!idsGiven && wasEmpty && sqlite3_last_insert_rowid(t.connection.handle()) == qint64(order.size())) {
        kept->firstRowid = 1;
        kept->rowidField = rowidField;
        kept->indexName = t.schema.indexName();
        kept->dataVersion = t.statements.dataVersion();
        t.statements.keep(std::move(kept));
    }
}

} // namespace data
