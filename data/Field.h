#pragma once

// A field of a table component (data/Table.h): its definition, and reads
// and writes of its value in the table's current record. Failures raise
// data::EngineError (data::ConversionError for a value that cannot be read
// or written as asked).

#include "data/Types.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <string_view>

namespace data {

namespace detail {
class RecordBuffer;
struct Cell;
struct RowSet;
} // namespace detail

class Table;

// A field of the open table. A Field stays valid while its table is open
// and always reads the table's current record (or the record being edited).
// Table::field and Table::fieldByName hand them out.
class Field {
public:
    QString fieldName() const;
    FieldType dataType() const;
    int size() const;
    bool required() const;
    bool isNull() const;

    // Reads: a null value reads as empty text, 0, false or an invalid date-time.
    // A value that cannot be read as asked raises ConversionError.
    // The text form: text unchanged; dates in the short date format; date-times
    // in short date and short time (the date alone at midnight); currency and
    // floats in general number form (at most 15 significant digits, no
    // trailing zeros, the user's decimal separator); integers plain.
    QString asString() const;
    // The same characters as asString, appended to out (a null value adds
    // nothing). For a buffer reused from field to field: text, dates,
    // currency and integers make no string of their own.
    void appendString(QString &out) const;
    // The text form as bytes when it is plain ASCII, the same bytes in every
    // ANSI code page: text stored as ASCII, and the forms of integers,
    // currency and dates when the regional settings keep them ASCII. A null
    // value gives no bytes. False otherwise: take appendString then. Lets a
    // writer skip the string. The bytes are in scratch or in the table's
    // row, valid until the table moves.
    using AsciiScratch = std::array<char, 32>;
    bool asciiText(std::string_view *bytes, AsciiScratch &scratch) const;
    qint32 asInteger() const;
    qint64 asLargeInt() const;
    double asFloat() const;
    Currency asCurrency() const;
    QDateTime asDateTime() const;
    QDate asDate() const;
    bool asBoolean() const;
    QStringList memoLines() const;  // memo split at CR LF / LF
    QString memoText() const;
    QVariant value() const;         // null, qint64, double, QString, QDate, QDateTime, bool or QByteArray

    // Writes, only while the table is in insert or edit state.
    // Text longer than the field's size is cut when stored.
    void setAsString(const QString &value);  // converted to the field's type; ConversionError when it cannot be
    void setAsInteger(qint32 value);
    void setAsLargeInt(qint64 value);
    void setAsFloat(double value);
    void setAsCurrency(Currency value);
    void setAsDateTime(const QDateTime &value);  // an invalid date-time clears the field
    void setAsDate(const QDate &value);
    void setAsBoolean(bool value);
    void setMemoLines(const QStringList &lines);  // every line followed by CR LF
    void setValue(const QVariant &value);         // converted to the field's type
    void clear();                                  // sets null

private:
    friend class Table;
    Field(detail::RecordBuffer *record, int index) : m_record(record), m_index(index) {}

    // Every read and write goes through these, once per field per record of
    // a pass or a load: they are inline, defined where they are used.
    //
    // The table's records, once the table is checked to be open and still
    // to have this field (a Field kept from an earlier opening may not).
    inline detail::RecordBuffer &checked() const;
    // This field's cell in the current record (or the record being edited),
    // and the rows that hold its bytes.
    inline const detail::Cell &current(const detail::RowSet **rows) const;
    // This field's definition, once checked.
    inline const FieldDef &definition() const;

    detail::RecordBuffer *m_record;   // the table's, which outlives its fields
    int m_index;
};

} // namespace data
