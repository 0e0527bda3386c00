#pragma once

// Internal: the records of an open table that the caller sees: the current
// record, one row of the batch last read in index order, and the record
// being inserted or edited, the one row of its own row set. Fields read it
// by cell; a stale buffer (after open, a new range, filter or index) has
// its source position it on the first record at the first read, and a
// field the batch did not fetch is loaded for its row alone.
//
// The cell reads and the stores into the record being edited run once per
// field per record of a pass or a load: they stay inline here.

#include "data/RowSet.h"
#include "data/TableLocation.h"
#include "data/TableSchema.h"
#include "data/Types.h"
#include "data/Values.h"

#include <QString>
#include <QStringView>

namespace data::detail {

class RecordBuffer {
public:
    // What fills the buffer: the navigator.
    class Source {
    public:
        // Positions on the first visible record (the buffer is stale).
        virtual void positionFirst() = 0;
        // Reads the fields of a buffered row that its batch left out.
        virtual void loadRow(RowSet &rows, int row) = 0;

    protected:
        ~Source() = default;
    };

    RecordBuffer(const TableLocation &location, const TableSchema &schema) : m_location(location), m_schema(schema) {}
    RecordBuffer(const RecordBuffer &) = delete;
    RecordBuffer &operator=(const RecordBuffer &) = delete;
    void setSource(Source *source) { m_source = source; }

    // The table opened with the schema's fields: browsing, stale.
    void open();
    void close();

    TableState state() const { return m_state; }
    bool editing() const { return m_state == TableState::Insert || m_state == TableState::Edit; }
    void requireOpen() const
    {
        if (m_state == TableState::Inactive)
            notOpen();
    }
    // A Field kept from an earlier opening may name a field the table no longer has.
    void requireField(int field) const
    {
        if (Q_UNLIKELY(uint(field) >= uint(m_width)))
            fieldMissing(field);
    }
    const TableSchema &schema() const { return m_schema; }

    // ---------------------------------------------------------------- the current record

    // Stale: the rows read no longer answer (the table opened, or its range,
    // filter, index or records changed); the next read positions on the
    // first record.
    bool stale() const { return m_stale; }
    void markStale()
    {
        m_stale = true;
        m_pos = -1;
    }
    void clearStale() { m_stale = false; }
    void ensurePositioned()
    {
        if (m_stale)
            m_source->positionFirst();
    }

    bool hasCurrent() const { return m_pos >= 0; }
    // The rows of the last batch and the current one among them.
    const RowSet &rows() const { return m_rows; }
    int position() const { return m_pos; }
    // The next row of the batch becomes current; false at its end.
    bool advance()
    {
        if (m_pos + 1 >= m_rows.count)
            return false;
        ++m_pos;
        return true;
    }
    // The row set a read fills, and the batch it then becomes, its first row current.
    RowSet &incoming() { return m_incoming; }
    void adoptIncoming();

    // The fields the caller has read since the table opened, a bit each:
    // later batches fetch only these (and the key).
    quint64 fieldsRead() const { return m_fieldsRead; }

    // The cell of a field in the current record (or the record being
    // edited), and the row set that holds its bytes.
    const Cell &cell(int field, const RowSet **rows)
    {
        if (editing()) {
            *rows = &m_edit;
            return m_edit.row(0)[field];
        }
        ensurePositioned();
        *rows = &m_rows;
        if (m_pos < 0)
            return nullCell();
        m_fieldsRead |= field < 64 ? (quint64(1) << field) : kAllColumns;
        const Cell &c = m_rows.row(m_pos)[field];
        if (c.kind == kNotLoaded)
            m_source->loadRow(m_rows, m_pos);
        return c;
    }

    // ---------------------------------------------------------------- the record being edited

    void startInsert();   // every field null
    void startEdit();     // a copy of the current record, every field loaded
    void cancelEdit()
    {
        if (editing())
            m_state = TableState::Browse;
    }
    [[noreturn]] Q_DECL_COLD_FUNCTION Q_NEVER_INLINE void notEditing() const;
    Cell *editedCells() { return m_edit.row(0); }
    const RowSet &edited() const { return m_edit; }
    qint64 editedRowid() const { return m_editRowid; }
    // The stored record, under its row id, becomes the current one; a
    // pass goes on from its key.
    void keepPosted(qint64 rowid);

    void storeValue(int field, const Value &v)
    {
        Cell &c = editCell(field);
        switch (v.kind) {
        case Value::Null:
            c.kind = Value::Null;
            c.i = 0;
            break;
        case Value::Int:
            c.kind = Value::Int;
            c.i = v.i;
            break;
        case Value::Real:
            c.kind = Value::Real;
            c.d = v.d;
            break;
        case Value::Text:
        case Value::Blob:
            m_edit.setBytes(c, v.kind, v.bytes.constData(), size_t(v.bytes.size()));
            break;
        }
    }

    // Cut to the field's size.
    void storeText(int field, const QString &text)
    {
        Cell &c = editCell(field);
        const FieldDef &f = m_schema.field(field);
        const QStringView view = (f.size > 0 && text.size() > f.size) ? QStringView(text).left(f.size) : QStringView(text);
        // Plain ASCII, the common case, goes straight into the arena.
        const char16_t *src = view.utf16();
        const size_t n = size_t(view.size());
        size_t ascii = 0;
        while (ascii < n && src[ascii] < 0x80)
            ++ascii;
        if (ascii == n) {
            c.kind = Value::Text;
            c.off = quint32(m_edit.arena.size());
            c.len = quint32(n);
            m_edit.arena.resize(m_edit.arena.size() + n);
            char *out = m_edit.arena.data() + c.off;
            for (size_t i = 0; i < n; ++i)
                out[i] = char(src[i]);
            return;
        }
        const QByteArray utf8 = view.toUtf8();
        m_edit.setBytes(c, Value::Text, utf8.constData(), size_t(utf8.size()));
    }

    void storeInt(int field, qint64 v)
    {
        Cell &c = editCell(field);
        c.kind = Value::Int;
        c.i = v;
    }

private:
    Cell &editCell(int field)
    {
        if (!editing())
            notEditing();
        return m_edit.row(0)[field];
    }
    static const Cell &nullCell();
    [[noreturn]] Q_DECL_COLD_FUNCTION Q_NEVER_INLINE void notOpen() const;
    [[noreturn]] Q_DECL_COLD_FUNCTION Q_NEVER_INLINE void fieldMissing(int field) const;

    const TableLocation &m_location;   // names the table in the errors
    const TableSchema &m_schema;
    Source *m_source = nullptr;
    TableState m_state = TableState::Inactive;
    int m_width = 0;   // fields of the open table; 0 while closed
    RowSet m_rows, m_incoming, m_edit;
    int m_pos = -1;
    bool m_stale = false;
    quint64 m_fieldsRead = 0;
    qint64 m_editRowid = 0;
};

} // namespace data::detail
