#pragma once

// Internal: the open state of a Table and everything that moves it. Rows are
// read in batches in index order into a RowSet; the current record is one
// row of the batch, the record being inserted or edited the one row of
// `edit`. Included by data/*.cpp only.
//
// The cell reads and the stores of the record being edited run once per
// field per record of a pass or a load: they stay inline here.

#include "data/Engine.h"
#include "data/Filter.h"
#include "data/RowSet.h"
#include "data/SqliteHandle.h"
#include "data/Table.h"
#include "data/TableSql.h"
#include "data/Values.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>
#include <unordered_map>
#include <vector>

namespace data {

class TableCursor {
public:
    static constexpr int kFirstBatch = 64;
    static constexpr int kMaxBatch = 2048;

    explicit TableCursor(Table *table) : q(table) {}

    // A prepared row query and where its placeholders and columns go.
    struct Prepared {
        detail::StatementHandle stmt;
        QList<detail::BindOp> binds;
        QList<int> columnFields;   // field of each selected column after the row id
        int rowidField = -1;       // the field that is the row id, filled from it
    };

    // What the placeholders of a row query take their values from.
    struct BindContext {
        const detail::RowSet *anchorRows = nullptr;
        int anchorRow = 0;
        const QList<detail::Value> *keyValues = nullptr;
        const detail::Value *locateValue = nullptr;
        int limit = 1;
        // A pass under a held read lock: the statement goes on past the
        // limit and stays open for the next batch.
        bool stream = false;
    };

    Table *q;
    // settings
    QString databaseName;
    QString tableName;
    QString indexName;
    bool scratch = false;
    int cacheKiB = 0;
    QString filterText;
    bool filtered = false;

    // open state
    detail::ConnectionHandle db;
    Database *database = nullptr;
    QString path;
    QList<FieldDef> fields;
    QList<detail::IndexInfo> indexes;
    int current = -1;   // index in `indexes`; -1: storage order
    std::vector<Field> fieldObjects;
    QString selectList;
    int autoIncField = -1;   // the field stored as the row id
    std::optional<detail::FilterSql> filterSql;
    bool rangeOn = false;
    QList<detail::Value> rangeFrom, rangeTo;
    bool transaction = false;
    // Read lock kept between reads (Table::setHoldReadLock): whether to, and
    // whether a read transaction of ours is open.
    bool holdReads = false;
    bool readSpan = false;
    // Indexes of a scratch table set aside while a transaction fills it from
    // empty, with the statements that make them again.
    QList<QByteArray> deferredIndexes;

    detail::RowSet batch, spare, edit;
    int pos = -1;
    bool batchComplete = false;
    bool atEof = true, atBof = true;
    bool pendingFirst = false;
    int nextLimit = kFirstBatch;
    TableState state = TableState::Inactive;
    qint64 editRowid = 0;

    // Fields the caller has read since the table opened: later batches fetch
    // only these (and the key), a field read for the first time is loaded for
    // its row alone.
    quint64 usedFields = 0;
    quint64 keyFields = 0;

    std::unordered_map<detail::StmtKey, Prepared, detail::StmtKeyHash> statements;
    // The open statement of a pass under a held read lock (one of
    // `statements`), and the fields it was made to fetch.
    const Prepared *stream = nullptr;
    quint64 streamColumnMask = 0;
    detail::StatementHandle rowStmt, insertStmt, updateStmt, deleteStmt;

    // -------------------------------------------------------------- errors

    QString displayName() const { return tableName; }
    [[noreturn]] void fail(int rc, const QString &doing) const;
    void requireActive() const
    {
        if (!db)
            notOpen();
    }
    // A Field kept from an earlier opening may name a field the table no longer has.
    void requireField(int field) const
    {
        if (Q_UNLIKELY(!db || uint(field) >= uint(fields.size())))
            fieldMissing(field);
    }
    [[noreturn]] Q_DECL_COLD_FUNCTION Q_NEVER_INLINE void notOpen() const;
    [[noreturn]] Q_DECL_COLD_FUNCTION Q_NEVER_INLINE void fieldMissing(int field) const;
    void requireClosed(const char *what) const;

    // -------------------------------------------------------------- opening and closing

    QString resolveDirectory(Session **session) const;
    void openTable();
    void closeTable();
    void releaseConnection();
    int fieldIndex(const QString &name) const { return detail::fieldIndexOf(fields, name); }
    int findIndex(const QString &name) const;
    void selectIndex(const QString &name);
    void updateKeyFields();
    detail::FilterSql parseFilterText(const QString &text) const;
    void finalizeStatements();
    void beginReadSpan();
    void endReadSpan() noexcept;

    // -------------------------------------------------------------- table files

    bool fileExists() const;
    void createFile(const TableDef &def);
    void deleteFile();
    void emptyRecords();
    TableDef definition() const;

    // -------------------------------------------------------------- transactions

    void beginTransaction();
    void commitTransaction();
    void rollbackTransaction();
    void deferIndexes();
    void restoreIndexes();

    // -------------------------------------------------------------- queries

    const detail::IndexInfo *index() const { return current >= 0 ? &indexes[current] : nullptr; }
    detail::StmtKey keyFor(detail::Query query) const;
    Prepared &prepared(const detail::StmtKey &k);
    void bindAll(const Prepared &p, const BindContext &ctx);
    quint32 anchorNullMask(const detail::RowSet &rows, int r) const;
    int stepInto(sqlite3_stmt *st, const QList<int> &columns, int rowidField, detail::RowSet &out, int limit);
    bool stepBatch(const Prepared &p, detail::RowSet &out, int limit, bool keepOpen);
    void runInto(detail::StmtKey key, BindContext ctx, detail::RowSet &out, bool mayStream = false);
    void readOnInto(detail::RowSet &out, int limit);
    void closeStream() noexcept;
    void loadRow(detail::RowSet &rows, int r);
    void loadCurrentRow();
    void adopt(detail::RowSet &rows, bool complete);
    bool adoptFound();

    // -------------------------------------------------------------- navigation

    void checkBrowseMode()
    {
        if (state == TableState::Insert || state == TableState::Edit)
            doPost();
    }
    void ensurePositioned()
    {
        if (pendingFirst && db)
            doFirst();
    }
    void doFirst();
    void doNext();
    void doLast();
    void doRefresh();
    int doCount();
    QList<detail::Value> convertKey(const QVariantList &values, const char *what) const;
    bool doFindKey(const QVariantList &values);
    void setRange(const QVariantList &from, const QVariantList &to);
    void cancelRange();
    void setFilterText(const QString &text);
    void setFiltered(bool on);
    bool doLocate(const QString &fieldName, const QVariant &value, bool nocase);

    // -------------------------------------------------------------- records

    // The cell of a field in the current record (or the record being edited),
    // and the row set that holds its bytes.
    const detail::Cell &cell(int field, const detail::RowSet **rows)
    {
        if (state == TableState::Insert || state == TableState::Edit) {
            *rows = &edit;
            return edit.row(0)[field];
        }
        ensurePositioned();
        *rows = &batch;
        if (pos < 0)
            return nullCell();
        usedFields |= field < 64 ? (quint64(1) << field) : detail::kAllColumns;
        const detail::Cell &c = batch.row(pos)[field];
        if (c.kind == detail::kNotLoaded)
            loadRow(batch, pos);
        return c;
    }
    static const detail::Cell &nullCell();

    detail::Cell &editCell(int field)
    {
        if (state != TableState::Insert && state != TableState::Edit)
            notEditing();
        return edit.row(0)[field];
    }
    [[noreturn]] Q_DECL_COLD_FUNCTION Q_NEVER_INLINE void notEditing() const;

    void storeValue(int field, const detail::Value &v)
    {
        detail::Cell &c = editCell(field);
        switch (v.kind) {
        case detail::Value::Null:
            c.kind = detail::Value::Null;
            c.i = 0;
            break;
        case detail::Value::Int:
            c.kind = detail::Value::Int;
            c.i = v.i;
            break;
        case detail::Value::Real:
            c.kind = detail::Value::Real;
            c.d = v.d;
            break;
        case detail::Value::Text:
        case detail::Value::Blob:
            edit.setBytes(c, v.kind, v.bytes.constData(), size_t(v.bytes.size()));
            break;
        }
    }

    void storeText(int field, const QString &text)
    {
        detail::Cell &c = editCell(field);
        const FieldDef &f = fields[field];
        const QStringView view = (f.size > 0 && text.size() > f.size) ? QStringView(text).left(f.size) : QStringView(text);
        // Plain ASCII, the common case, goes straight into the arena.
        const char16_t *src = view.utf16();
        const size_t n = size_t(view.size());
        size_t ascii = 0;
        while (ascii < n && src[ascii] < 0x80)
            ++ascii;
        if (ascii == n) {
            c.kind = detail::Value::Text;
            c.off = quint32(edit.arena.size());
            c.len = quint32(n);
            edit.arena.resize(edit.arena.size() + n);
            char *out = edit.arena.data() + c.off;
            for (size_t i = 0; i < n; ++i)
                out[i] = char(src[i]);
            return;
        }
        const QByteArray utf8 = view.toUtf8();
        edit.setBytes(c, detail::Value::Text, utf8.constData(), size_t(utf8.size()));
    }

    void storeInt(int field, qint64 v)
    {
        detail::Cell &c = editCell(field);
        c.kind = detail::Value::Int;
        c.i = v;
    }

    void doAppend();
    void doEdit();
    sqlite3_stmt *writeStatement(detail::StatementHandle &slot, const QString &sql);
    void doPost();
    void doCancel();
    void doDelete();
};

} // namespace data
