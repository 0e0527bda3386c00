/*
 * Field reads and writes one cell of the table's current record through the record buffer it
 * points at and its column index. Each reader calls current() first, which validates the index and
 * returns the cell and the rows holding its bytes. It then switches on the cell's stored kind, and
 * for integer cells on the field's storage class, which says what the integer means: scaled
 * currency, a day, milliseconds, a time of day or a flag. Writers start with checked() and store
 * an integer, text or a converted Value into the record; definition() is only used after one of
 * those checks.
 */
#include "data/Field.h"

#include "data/Engine.h"
#include "data/RecordBuffer.h"
#include "data/TableSchema.h"
#include "data/Values.h"

#include <cmath>
#include <limits>

namespace data {

using detail::Cell;
using detail::RowSet;
using detail::Storage;
using detail::Value;
using detail::storageOf;

namespace {

// Marked noreturn so the switch cases below can call it as their last statement and need no return
// or break after it.
[[noreturn]] void cannotRead(const FieldDef &f, const char *as, const QString &value)
{
    throw ConversionError(QStringLiteral("'%1' is not a valid %2 value (field '%3')").arg(value, QLatin1String(as), f.name));
}

// The definition of a field, or an empty one for a Field kept from an earlier
// opening that the table no longer has; no copy of the definition is made.
const FieldDef &definitionOf(const detail::RecordBuffer &record, int index)
{
    // A single shared empty definition, returned when the index is out of range, so the metadata
    // getters answer with defaults instead of failing.
    static const FieldDef none;
    const detail::TableSchema &schema = record.schema();
    return index >= 0 && index < schema.fieldCount() ? schema.field(index) : none;
}

} // namespace

// Every write and, through current(), every read starts here, so requireField sees the index
// before anything in the record is touched.
detail::RecordBuffer &Field::checked() const
{
    m_record->requireField(m_index);
    return *m_record;
}

// The rows pointer is filled in so that the text and blob branches of each reader can reach the
// bytes behind the cell.
const Cell &Field::current(const RowSet **rows) const
{
    return checked().cell(m_index, rows);
}

// Indexes the schema without a bounds check; each caller has already gone through checked() or
// current(), which is why definition() is always called after them.
const FieldDef &Field::definition() const
{
    return m_record->schema().field(m_index);
}

// These four getters use definitionOf rather than checked(), so a Field whose index the schema no
// longer has still answers, with empty values.
QString Field::fieldName() const { return definitionOf(*m_record, m_index).name; }
FieldType Field::dataType() const { return definitionOf(*m_record, m_index).type; }
int Field::size() const { return definitionOf(*m_record, m_index).size; }
bool Field::required() const { return definitionOf(*m_record, m_index).required; }

bool Field::isNull() const
{
    const RowSet *rows = nullptr;
    return current(&rows).kind == Value::Null;
}

QString Field::asString() const
{
    const RowSet *rows = nullptr;
    const Cell &cell = current(&rows);
    const FieldDef &def = definition();
    // Only Int cells reach the second switch; there the field's storage decides how the integer is
    // shown.
    switch (cell.kind) {
    case Value::Null:
        return QString();
    case Value::Text:
    case Value::Blob:
        return rows->text(cell);
    case Value::Real:
        return detail::formatGeneral(cell.d);
    default:
        break;
    }
    switch (storageOf(def.type)) {
    case Storage::Currency:
        return detail::formatCurrency(cell.i);
    case Storage::Date:
        return detail::formatDate(detail::storedToDate(cell.i));
    case Storage::DateTime:
        return detail::formatStoredDateTime(cell.i);
    case Storage::Time:
        // A time of day is stored as milliseconds since midnight, which is below 86,400,000 and so
        // fits the int.
        return detail::formatTime(QTime::fromMSecsSinceStartOfDay(int(cell.i)));
    case Storage::Boolean:
        return cell.i ? QStringLiteral("True") : QStringLiteral("False");
    default:
        // Integer storage, and any storage not listed above, prints the plain decimal number.
        return QString::number(cell.i);
    }
}

bool Field::asciiText(std::string_view *bytes, AsciiScratch &scratch) const
{
    const RowSet *rows = nullptr;
    const Cell &cell = current(&rows);
    const FieldDef &def = definition();
    switch (cell.kind) {
    case Value::Null:
        *bytes = std::string_view("", 0);   // empty, with a pointer that may be copied from
        return true;
    case Value::Text: {
        // Text bytes sit in the rows' arena at the cell's offset. Any byte of 0x80 or above makes
        // the text non-ASCII, so false sends the caller to appendString.
        const char *const text = rows->arena.data() + cell.off;
        for (size_t i = 0; i < cell.len; ++i)
            if (uchar(text[i]) >= 0x80)
                return false;
        *bytes = std::string_view(text, cell.len);
        return true;
    }
    case Value::Int:
        break;
    default:
        // Real and Blob cells have no byte form here.
        return false;
    }
    switch (storageOf(def.type)) {
    case Storage::Currency:
        // These helpers fill scratch and report for themselves whether the result is plain ASCII.
        return detail::currencyAscii(cell.i, scratch.data(), bytes);
    case Storage::Date:
        return detail::storedDateAscii(cell.i, scratch.data(), bytes);
    case Storage::Integer:
        *bytes = detail::integerAscii(cell.i, scratch.data());
        return true;
    // Date-time, time and boolean fields have no byte form, even though their text could be ASCII.
    default:
        return false;
    }
}

void Field::appendString(QString &out) const
{
    const RowSet *rows = nullptr;
    const Cell &cell = current(&rows);
    const FieldDef &def = definition();
    // Mirrors asString branch by branch, but appends to out instead of building a new string for
    // each value.
    switch (cell.kind) {
    case Value::Null:
        return;
    case Value::Text:
    case Value::Blob:
        detail::appendUtf8(out, rows->arena.data() + cell.off, qsizetype(cell.len));
        return;
    case Value::Real:
        detail::appendGeneral(out, cell.d);
        return;
    default:
        break;
    }
    switch (storageOf(def.type)) {
    case Storage::Currency:
        detail::appendCurrency(out, cell.i);
        return;
    case Storage::Date:
        detail::appendStoredDate(out, cell.i);
        return;
    case Storage::DateTime:
        detail::appendStoredDateTime(out, cell.i);
        return;
    case Storage::Time:
        out += detail::formatTime(QTime::fromMSecsSinceStartOfDay(int(cell.i)));
        return;
    case Storage::Boolean:
        out += cell.i ? QLatin1StringView("True") : QLatin1StringView("False");
        return;
    default: {
        // 32 characters hold any qint64 in decimal, at most 20 including the sign.
        char buf[32];
        const std::string_view digits = detail::integerAscii(cell.i, buf);
        out.append(QLatin1StringView(digits.data(), qsizetype(digits.size())));
        return;
    }
    }
}

qint64 Field::asLargeInt() const
{
    const RowSet *rows = nullptr;
    const Cell &cell = current(&rows);
    const FieldDef &def = definition();
    switch (cell.kind) {
    case Value::Null:
        return 0;
    case Value::Int:
        switch (storageOf(def.type)) {
        case Storage::Currency: {
            // Integer division truncates toward zero, so adding half the scale with the value's
            // sign rounds halves away from zero: a raw value of 2.5 scales gives (2.5s + s/2)/s =
            // 3, and -2.5 scales gives -3.
            const qint64 s = Currency::kScale;
            const qint64 half = cell.i >= 0 ? s / 2 : -s / 2;
            return (cell.i + half) / s;
        }
        case Storage::Date:
        case Storage::DateTime:
        case Storage::Time:
            // A date or time number has no integer meaning, so it is rejected, and its text form
            // is shown in the error.
            cannotRead(def, "integer", asString());
        default:
            return cell.i;
        }
    case Value::Real:
        // 9.2e18 lies just under the qint64 maximum (about 9.22e18), so llround cannot overflow;
        // NaN and infinity are rejected too.
        if (!std::isfinite(cell.d) || std::fabs(cell.d) > 9.2e18)
            cannotRead(def, "integer", detail::formatGeneral(cell.d));
        return std::llround(cell.d);
    default: {
        // Text and blob cells are parsed as text.
        const QString t = rows->text(cell);
        qint64 v = 0;
        if (!detail::parseInteger(t, &v))
            cannotRead(def, "integer", t);
        return v;
    }
    }
}

qint32 Field::asInteger() const
{
    const qint64 v = asLargeInt();
    // Narrows the 64-bit result; the error message shows the full 64-bit value that did not fit.
    if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        cannotRead(definition(), "integer", QString::number(v));
    return qint32(v);
}

double Field::asFloat() const
{
    const RowSet *rows = nullptr;
    const Cell &cell = current(&rows);
    const FieldDef &def = definition();
    switch (cell.kind) {
    case Value::Null:
        return 0;
    case Value::Real:
        return cell.d;
    case Value::Int:
        switch (storageOf(def.type)) {
        case Storage::Currency:
            return double(cell.i) / double(Currency::kScale);
        case Storage::Date:   // days since 30 December 1899, as the suite counts them
            // The stored day minus the Julian day of 30 December 1899 counts days from that date,
            // so 1 January 1900 gives 2.0.
            return double(cell.i - QDate(1899, 12, 30).toJulianDay());
        case Storage::DateTime:
            // A stored date-time divided by a day's milliseconds is a Julian day with a fraction;
            // subtracting the same base day gives, for noon on 31 December 1899, 1.5.
            return double(cell.i) / double(detail::kMsPerDay) - double(QDate(1899, 12, 30).toJulianDay());
        case Storage::Time:
            return double(cell.i) / double(detail::kMsPerDay);
        default:
            return double(cell.i);
        }
    default: {
        const QString t = rows->text(cell);
        double v = 0;
        if (!detail::parseDouble(t, &v))
            cannotRead(def, "floating point", t);
        return v;
    }
    }
}

Currency Field::asCurrency() const
{
    const RowSet *rows = nullptr;
    const Cell &cell = current(&rows);
    const FieldDef &def = definition();
    switch (cell.kind) {
    case Value::Null:
        return {};
    case Value::Int:
        // Currency cells hold the raw scaled value already. Integer and boolean cells count whole
        // units, and date and time numbers are refused.
        if (storageOf(def.type) == Storage::Currency)
            return Currency::fromRaw(cell.i);
        if (storageOf(def.type) == Storage::Integer || storageOf(def.type) == Storage::Boolean)
            return Currency::fromUnits(cell.i);
        cannotRead(def, "currency", asString());
    case Value::Real: {
        // Scaled before the range check, so the same overflow bound as asLargeInt applies to the
        // raw value.
        const double scaled = cell.d * double(Currency::kScale);
        if (!std::isfinite(scaled) || std::fabs(scaled) > 9.2e18)
            cannotRead(def, "currency", detail::formatGeneral(cell.d));
        return Currency::fromRaw(std::llround(scaled));
    }
    default: {
        const QString t = rows->text(cell);
        qint64 raw = 0;
        if (!detail::parseCurrency(t, &raw))
            cannotRead(def, "currency", t);
        return Currency::fromRaw(raw);
    }
    }
}

QDateTime Field::asDateTime() const
{
    const RowSet *rows = nullptr;
    const Cell &cell = current(&rows);
    const FieldDef &def = definition();
    switch (cell.kind) {
    case Value::Null:
        return {};
    case Value::Int:
        switch (storageOf(def.type)) {
        case Storage::Date:
            return QDateTime(detail::storedToDate(cell.i), QTime(0, 0));
        case Storage::DateTime:
            return detail::storedToDateTime(cell.i);
        case Storage::Time:
            // A bare time is placed on 30 December 1899, the base day that asFloat counts from, so
            // its float form is only the fraction of a day.
            return QDateTime(QDate(1899, 12, 30), QTime::fromMSecsSinceStartOfDay(int(cell.i)));
        default:
            cannotRead(def, "date-time", QString::number(cell.i));
        }
    case Value::Text: {
        const QString t = rows->text(cell);
        QDateTime dt;
        if (!detail::parseDateTime(t, &dt))
            cannotRead(def, "date-time", t);
        return dt;
    }
    // Real and blob cells cannot be read as date-times.
    default:
        cannotRead(def, "date-time", asString());
    }
}

QDate Field::asDate() const
{
    {
        const RowSet *rows = nullptr;
        const Cell &cell = current(&rows);
        const FieldDef &def = definition();
        if (cell.kind == Value::Null)
            return {};
        if (cell.kind == Value::Int && storageOf(def.type) == Storage::Date)
            return detail::storedToDate(cell.i);
    }
    return asDateTime().date();
}

bool Field::asBoolean() const
{
    const RowSet *rows = nullptr;
    const Cell &cell = current(&rows);
    const FieldDef &def = definition();
    switch (cell.kind) {
    case Value::Null:
        return false;
    case Value::Int:
        return cell.i != 0;
    case Value::Real:
        return cell.d != 0;
    default: {
        // After trimming, only true, 1, false, 0 (letters in any case) or empty text are accepted;
        // anything else raises ConversionError.
        const QString t = rows->text(cell).trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1"))
            return true;
        if (t.isEmpty() || t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || t == QLatin1String("0"))
            return false;
        cannotRead(def, "boolean", t);
    }
    }
}

QString Field::memoText() const
{
    const RowSet *rows = nullptr;
    const Cell &cell = current(&rows);
    // Text and blobs come back unchanged; any other kind uses asString's form.
    if (cell.kind == Value::Text || cell.kind == Value::Blob)
        return rows->text(cell);
    return asString();
}

QStringList Field::memoLines() const
{
    QString text = memoText();
    if (text.isEmpty())
        return {};
    // CR LF is replaced first so it does not become two breaks. For example "a\r\nb\n" becomes
    // "a\nb\n", splits into a, b and an empty string, and the last is dropped.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n')))
        lines.removeLast();   // a final line break ends the last line, it starts none
    return lines;
}

QVariant Field::value() const
{
    const RowSet *rows = nullptr;
    const Cell &cell = current(&rows);
    const FieldDef &def = definition();
    if (cell.kind == Value::Null)
        return {};
    // Date and time fields give Qt date types only for Int cells; other cells fall through to the
    // plain mapping by kind. Currency is handed out as a double.
    switch (storageOf(def.type)) {
    case Storage::Date:
    case Storage::DateTime:
    case Storage::Time:
        if (cell.kind == Value::Int) {
            if (storageOf(def.type) == Storage::Date)
                return detail::storedToDate(cell.i);
            if (storageOf(def.type) == Storage::Time)
                return QTime::fromMSecsSinceStartOfDay(int(cell.i));
            return detail::storedToDateTime(cell.i);
        }
        break;
    case Storage::Boolean:
        return cell.kind == Value::Int ? QVariant(cell.i != 0) : QVariant(asBoolean());
    case Storage::Currency:
        return cell.kind == Value::Int ? QVariant(double(cell.i) / double(Currency::kScale)) : QVariant(asFloat());
    default:
        break;
    }
    switch (cell.kind) {
    case Value::Int:
        return QVariant(cell.i);
    case Value::Real:
        return QVariant(cell.d);
    case Value::Blob:
        return QVariant(rows->bytes(cell));
    default:
        return QVariant(rows->text(cell));
    }
}

void Field::setAsString(const QString &value)
{
    detail::RecordBuffer &record = checked();
    const FieldDef &def = definition();
    // Text fields store the string as it is. For other fields empty text clears the value, and
    // anything else goes through toStored, which raises when it cannot convert.
    if (detail::isTextType(def.type))
        record.storeText(m_index, value);
    else if (value.isEmpty())
        record.storeValue(m_index, Value::null());
    else
        record.storeValue(m_index, detail::toStored(def, QVariant(value)));
}

void Field::setAsLargeInt(qint64 value)
{
    detail::RecordBuffer &record = checked();
    const FieldDef &def = definition();
    // Integer storage takes the number directly; other types convert through toStored.
    if (storageOf(def.type) == Storage::Integer)
        record.storeInt(m_index, value);
    else
        record.storeValue(m_index, detail::toStored(def, QVariant(value)));
}

void Field::setAsInteger(qint32 value)
{
    // Widening to 64 bits cannot lose a value.
    setAsLargeInt(value);
}

void Field::setAsFloat(double value)
{
    detail::RecordBuffer &record = checked();
    record.storeValue(m_index, detail::toStored(definition(), QVariant(value)));
}

void Field::setAsCurrency(Currency value)
{
    detail::RecordBuffer &record = checked();
    const FieldDef &def = definition();
    switch (storageOf(def.type)) {
    case Storage::Currency:
        record.storeInt(m_index, value.raw);
        break;
    case Storage::Text:
        record.storeText(m_index, detail::formatCurrency(value.raw));
        break;
    case Storage::Real:
        record.storeValue(m_index, Value::real(value.toDouble()));
        break;
    case Storage::Integer: {
        const qint64 s = Currency::kScale;
        // Rounds halves away from zero, like asLargeInt.
        record.storeInt(m_index, (value.raw + (value.raw >= 0 ? s / 2 : -s / 2)) / s);
        break;
    }
    default:
        throw ConversionError(QStringLiteral("Field '%1' cannot hold a currency value").arg(def.name));
    }
}

void Field::setAsDateTime(const QDateTime &value)
{
    detail::RecordBuffer &record = checked();
    const FieldDef &def = definition();
    // An invalid value clears the field whatever its type, before the type is looked at.
    if (!value.isValid()) {
        record.storeValue(m_index, Value::null());
        return;
    }
    switch (storageOf(def.type)) {
    case Storage::Date:
        record.storeInt(m_index, detail::dateToStored(value.date()));
        break;
    case Storage::DateTime:
        record.storeInt(m_index, detail::dateTimeToStored(value));
        break;
    case Storage::Time:
        // Only the time part is stored; the date is dropped.
        record.storeInt(m_index, value.time().msecsSinceStartOfDay());
        break;
    case Storage::Text:
        record.storeText(m_index, detail::formatDateTime(value));
        break;
    default:
        throw ConversionError(QStringLiteral("Field '%1' cannot hold a date-time value").arg(def.name));
    }
}

void Field::setAsDate(const QDate &value)
{
    detail::RecordBuffer &record = checked();
    const FieldDef &def = definition();
    // An invalid date clears the field. Date and text fields are handled here; any other type
    // takes the date at midnight, and setAsDateTime raises for types that hold no date.
    if (!value.isValid())
        record.storeValue(m_index, Value::null());
    else if (storageOf(def.type) == Storage::Date)
        record.storeInt(m_index, detail::dateToStored(value));
    else if (storageOf(def.type) == Storage::Text)
        record.storeText(m_index, detail::formatDate(value));
    else
        setAsDateTime(QDateTime(value, QTime(0, 0)));
}

void Field::setAsBoolean(bool value)
{
    detail::RecordBuffer &record = checked();
    const FieldDef &def = definition();
    if (detail::isTextType(def.type))
        record.storeText(m_index, value ? QStringLiteral("True") : QStringLiteral("False"));
    else
        record.storeValue(m_index, detail::toStored(def, QVariant(value)));
}

void Field::setMemoLines(const QStringList &lines)
{
    // Each line gets a CR LF, so memoLines on the stored text returns the same lines, because the
    // final break is dropped there. An empty list stores empty text, not null.
    QString text;
    for (const QString &line : lines)
        text += line + QLatin1String("\r\n");
    detail::RecordBuffer &record = checked();
    record.storeValue(m_index, Value::text(text.toUtf8()));
}

void Field::setValue(const QVariant &value)
{
    detail::RecordBuffer &record = checked();
    // toStored converts the variant to the field's type before it is stored.
    record.storeValue(m_index, detail::toStored(definition(), value));
}

void Field::clear()
{
    detail::RecordBuffer &record = checked();
    record.storeValue(m_index, Value::null());
}

} // namespace data
