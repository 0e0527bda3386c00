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

// The exact value of up to 15 significant digits over a power of ten that a
// double holds exactly: both are exact, and the one division rounds
// correctly, so the value is the nearest double and formats back to the same
// 15 digits.
constexpr int kExactPowersOfTen = 22;

// The common case without building strings: the same form, at most 15
// significant digits and 22 decimals. False sends the text the long way,
// which decides every other case.
bool readShortNumber(const QString &text, QChar separator, double *value)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    const bool negative = text[0] == u'-';
    if (negative)
        ++i;
    const qsizetype intStart = i;
    qint64 mantissa = 0;
    int significant = 0;
    while (i < n && isDigit(text[i])) {
        mantissa = mantissa * 10 + (text[i].unicode() - u'0');
        if (mantissa != 0)
            ++significant;
        if (significant > kSignificantDigits)
            return false;
        ++i;
    }
    const qsizetype intDigits = i - intStart;
    if (intDigits == 0 || (intDigits > 1 && text[intStart] == u'0'))
        return false;
    int decimals = 0;
    if (i < n) {
        if (text[i] != separator)
            return false;
        ++i;
        while (i < n && isDigit(text[i])) {
            mantissa = mantissa * 10 + (text[i].unicode() - u'0');
            if (mantissa != 0)
                ++significant;
            if (significant > kSignificantDigits || ++decimals > kExactPowersOfTen)
                return false;
            ++i;
        }
        if (i != n || decimals == 0 || text[n - 1] == u'0')
            return false;
    }
    if (mantissa == 0 && negative)
        return false;   // "-0" would show as 0
    static constexpr double powers[kExactPowersOfTen + 1] = {
        1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const double v = double(mantissa) / powers[decimals];
    *value = negative ? -v : v;
    return true;
}

// -?(0|[1-9][0-9]*)(sep[0-9]*[1-9])? with at most 15 significant digits,
// and a value that formats back to the same digits.
bool readCanonicalNumber(const QString &text, QChar separator, double *value)
{
    if (text.isEmpty() || !(isDigit(text[0]) || text[0] == u'-'))
        return false;   // most text is told apart by its first character
    if (readShortNumber(text, separator, value))
        return true;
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

namespace {

// A short date pattern taken apart once: numeric patterns (d, dd, M, MM, yy,
// yyyy between separators) are read here directly; any other pattern goes
// through QDate, which is slower but knows every form.
struct DatePattern {
    struct Token {
        char16_t field = 0;   // 'd', 'M', 'y', or 0 for a literal
        int count = 0;
        char16_t literal = 0;
    };
    QString pattern;
    QString formatCode;   // one string that every date cell of the pattern shares
    bool numeric = false;
    QList<Token> tokens;
};

DatePattern compileDatePattern(const QString &pattern)
{
    DatePattern p;
    p.pattern = pattern;
    p.formatCode = numberFormatForDatePattern(pattern);
    p.numeric = true;
    for (qsizetype i = 0; i < pattern.size();) {
        const char16_t c = pattern[i].unicode();
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern[i + run] == pattern[i])
            ++run;
        if (c == u'd' || c == u'M' || c == u'y') {
            const bool known = (c == u'y' ? (run == 2 || run == 4) : run <= 2);
            // A field of varying width must end at a separator to be read
            // without trying widths.
            const bool delimited = i + run == pattern.size() || !QChar(pattern[i + run]).isLetterOrNumber();
            if (!known || !delimited)
                p.numeric = false;
            p.tokens.append({c, int(run), 0});
            i += run;
        } else {
            if (QChar(c).isLetterOrNumber() || c == u'\'')
                p.numeric = false;
            p.tokens.append({0, 1, c});
            ++i;
        }
    }
    return p;
}

const DatePattern &datePattern(const QString &pattern)
{
    thread_local DatePattern cached;
    if (cached.pattern.isNull() || cached.pattern != pattern)
        cached = compileDatePattern(pattern);
    return cached;
}

// The date of text in a numeric pattern, only where formatting the date in
// the pattern gives the same text back; an invalid date otherwise.
QDate readNumericDate(const QString &text, const DatePattern &p)
{
    int day = 0, month = 0, year = 0;
    qsizetype i = 0;
    const qsizetype n = text.size();
    for (const DatePattern::Token &t : p.tokens) {
        if (!t.field) {
            if (i >= n || text[i] != t.literal)
                return {};
            ++i;
            continue;
        }
        const qsizetype start = i;
        int value = 0;
        const int most = t.field == u'y' ? t.count : 2;
        while (i < n && i - start < most && isDigit(text[i]))
            value = value * 10 + (text[i++].unicode() - u'0');
        const qsizetype digits = i - start;
        // d and M show no leading zero; dd, MM, yy and yyyy show every digit.
        if (t.count == 1 ? (digits == 0 || (digits == 2 && value < 10)) : digits != t.count)
            return {};
        if (t.field == u'd')
            day = value;
        else if (t.field == u'M')
            month = value;
        else
            year = t.count == 2 ? 1900 + value : value;
    }
    if (i != n || year == 0)
        return {};
    return QDate(year, month, day);
}

} // namespace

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
        const DatePattern &pattern = datePattern(settings.shortDateFormat);
        QDate date;
        if (pattern.numeric) {
            date = readNumericDate(text, pattern);
        } else {
            date = QDate::fromString(text, settings.shortDateFormat);
            if (date.isValid() && date.toString(settings.shortDateFormat) != text)
                date = QDate();
        }
        if (date.isValid()) {
            const double serial = dateSerial1900(date.year(), date.month(), date.day());
            if (serial > 0 && date.year() <= 9999) {
                cell.kind = CellValue::Kind::Date;
                cell.number = serial;
                cell.dateFormat = pattern.formatCode;
            }
        }
    }
    return cell;
}

} // namespace spreadsheet
