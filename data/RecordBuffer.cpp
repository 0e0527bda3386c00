/*
 * Keeps the caller's view of an open table in three row sets: the batch last read, the row set
 * that a read fills, and a one-row set holding the record being inserted or edited. Batches and
 * posted records change places with swaps, not copies. The navigator, as the source, fills missing
 * fields and positions a stale buffer.
 */
#include "data/RecordBuffer.h"

#include "data/Engine.h"

#include <utility>

namespace data::detail {

void RecordBuffer::open()
{
    m_width = m_schema.fieldCount();
    // The row sets are sized for the new width, and the position is cleared. Stale makes the first
    // field read ask the source for the first record.
    m_rows.reset(m_width);
    m_incoming.reset(m_width);
    m_edit.reset(m_width);
    m_pos = -1;
    m_stale = true;
    m_state = TableState::Browse;
}

void RecordBuffer::close()
{
    m_width = 0;
    m_rows.reset(0);
    m_incoming.reset(0);
    m_edit.reset(0);
    m_pos = -1;
    // Not stale, so that a read of a closed table never calls the source.
    m_stale = false;
    m_fieldsRead = 0;
    m_state = TableState::Inactive;
}

void RecordBuffer::adoptIncoming()
{
    // The batch the read just filled becomes current. The old batch becomes the row set that the
    // next read fills.
    std::swap(m_rows, m_incoming);
    m_pos = m_rows.count > 0 ? 0 : -1;
}

void RecordBuffer::startInsert()
{
    m_edit.reset(m_width);
    m_edit.addNullRow();
    m_state = TableState::Insert;
}

void RecordBuffer::startEdit()
{
    // The caller guarantees that a record is current; RecordEditor::edit checks hasCurrent first.
    const Cell *src = m_rows.row(m_pos);
    for (int i = 0; i < m_width; ++i) {
        if (src[i].kind == kNotLoaded) {
            m_source->loadRow(m_rows, m_pos);
            break;
        }
    }
    m_edit.reset(m_width);
    m_edit.addNullRow();
    Cell *dst = m_edit.row(0);
    for (int i = 0; i < m_width; ++i) {
        dst[i] = src[i];
        // The copied cell still points into the batch's arena, so Text and Blob bytes are copied
        // into the edit row's own arena.
        if (src[i].kind == Value::Text || src[i].kind == Value::Blob)
            m_edit.setBytes(dst[i], src[i].kind, m_rows.arena.data() + src[i].off, src[i].len);
    }
    m_editRowid = m_rows.rowids[size_t(m_pos)];
    m_edit.rowids[0] = m_editRowid;
    m_state = TableState::Edit;
}

void RecordBuffer::keepPosted(qint64 rowid)
{
    const int autoInc = m_schema.autoIncField();
    Cell *cells = m_edit.row(0);
    // An auto-increment field left null takes the engine's row id. For example, an insert given
    // rowid 42 shows 42 in that field from now on.
    if (m_state == TableState::Insert && autoInc >= 0 && cells[autoInc].kind == Value::Null) {
        cells[autoInc].kind = Value::Int;
        cells[autoInc].i = rowid;
    }
    m_edit.rowids[0] = rowid;
    // The posted row becomes a one-row batch, current at 0. The old batch lands in m_edit, which
    // startInsert and startEdit reset before use.
    std::swap(m_rows, m_edit);
    m_pos = 0;
    m_stale = false;
    m_state = TableState::Browse;
}

const Cell &RecordBuffer::nullCell()
{
    // A single shared null cell, returned while no record is current.
    static const Cell null = [] {
        Cell c{};
        c.kind = Value::Null;
        return c;
    }();
    return null;
}

void RecordBuffer::notOpen() const
{
    throw EngineError(ErrorKind::NotOpen, QStringLiteral("Table '%1' is not open").arg(m_location.tableName()));
}

void RecordBuffer::fieldMissing(int field) const
{
    // A closed table reports NotOpen rather than a missing field.
    requireOpen();
    throw EngineError(ErrorKind::MissingField,
                      QStringLiteral("Field number %1 not found in table '%2'").arg(field).arg(m_location.tableName()));
}

void RecordBuffer::notEditing() const
{
    throw EngineError(ErrorKind::WrongState,
                      QStringLiteral("Table '%1' is not in edit or insert mode").arg(m_location.tableName()));
}

} // namespace data::detail
