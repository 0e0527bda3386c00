#include "spreadsheet/CellValue.h"

#include <QDate>
#include <QLocale>

#include <cmath>

namespace spreadsheet {

namespace {

constexpr int kSignificantDigits = 15;   // what a cell keeps of a number

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// -?(0|[1-9][0-9]*)(sep[0-9]*[1-9])? with at most 15 significant digits,
// and a value that formats back to the same digits.
bool readCanonicalNumber(const QString &text, QChar separator, double *value)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    const bool negative = n > 0 && text[0] == u'-';
    if (negative)
        ++i;
    const qsizetype intStart = i;
    while (i < n && isDigit(text[i]))
        ++i;
    const QString intPart = text.mid(intStart, i - intStart);
    if (intPart.isEmpty() || (intPart.size() > 1 && intPart[0] == u'0'))
        return false;
    QString fracPart;
    if (i < n) {
        if (text[i] != separator)
            return false;
        const qsizetype fracStart = ++i;
        while (i < n && isDigit(text[i]))
            ++i;
        if (i != n)
            return false;
        fracPart = text.mid(fracStart);
        if (fracPart.isEmpty() || fracPart.endsWith(u'0'))
            return false;
    }
    QString digits = intPart + fracPart;
    while (digits.size() > 1 && digits[0] == u'0')
        digits.remove(0, 1);
    if (digits.size() > kSignificantDigits)
        return false;
    const bool zero = digits == QLatin1String("0");
    if (zero && negative)
        return false;   // "-0" would show as 0

    const QString plain = (negative ? QStringLiteral("-") : QString()) + intPart
        + (fracPart.isEmpty() ? QString() : QStringLiteral(".") + fracPart);
    bool ok = false;
    const double v = QLocale::c().toDouble(plain, &ok);
    if (!ok || !std::isfinite(v) || (v == 0) != zero)
        return false;
    // Values so small that the double loses digits do not format back.
    if (QLocale::c().toString(v, 'f', int(fracPart.size())) != plain)
        return false;
    *value = v;
    return true;
}

} // namespace

double dateSerial1900(int year, int month, int day)
{
    const QDate date(year, month, day);
    if (!date.isValid() || date < QDate(1900, 1, 1))
        return -1;
    // Serial 1 is 1 January 1900; the count includes 29 February 1900,
    // so dates from 1 March 1900 on are one day further.
    qint64 serial = QDate(1899, 12, 31).daysTo(date);
    if (date >= QDate(1900, 3, 1))
        ++serial;
    return double(serial);
}

QString numberFormatForDatePattern(const QString &pattern)
{
    QString code;
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'\'') {
            if (i + 1 < pattern.size() && pattern[i + 1] == u'\'') {
                code += QStringLiteral("\\'");
                ++i;
            } else {
                quoted = !quoted;
            }
            continue;
        }
        if (quoted) {
            code += u'\\';
            code += c;
        } else if (c == u'd' || c == u'y') {
            code += c;
        } else if (c == u'M') {
            code += u'm';
        } else if (c == u'/' || c == u'-' || c == u'.' || c == u' ' || c == u',') {
            code += c;
        } else {
            code += u'\\';
            code += c;
        }
    }
    return code;
}

CellValue interpretTypedText(const QString &text, const platform::RegionalSettings &settings)
{
    CellValue cell;
    cell.text = text;
    double number = 0;
    if (readCanonicalNumber(text, settings.decimalSeparator, &number)) {
        cell.kind = CellValue::Kind::Number;
        cell.number = number;
        return cell;
    }
    if (!settings.shortDateFormat.isEmpty()) {
        const QDate date = QDate::fromString(text, settings.shortDateFormat);
        if (date.isValid() && date.toString(settings.shortDateFormat) == text) {
            const double serial = dateSerial1900(date.year(), date.month(), date.day());
            if (serial > 0 && date.year() <= 9999) {
                cell.kind = CellValue::Kind::Date;
                cell.number = serial;
                cell.dateFormat = numberFormatForDatePattern(settings.shortDateFormat);
            }
        }
    }
    return cell;
}

} // namespace spreadsheet
