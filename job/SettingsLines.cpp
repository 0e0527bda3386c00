/*
 * Reads and writes the settings record's lines: comma text for the synod and fund lists, a strict
 * integer parser, the coded lines as choices, and the default date range. CommaText and
 * ReadCommaText round-trip because every character that ends an unquoted entry on reading makes
 * CommaText quote the entry.
 */
#include "job/SettingsLines.h"

#include <limits>

namespace {
// Blanks and control characters (and NUL) separate entries when reading and
// call for quotes when writing.
bool isBlankOrControl(QChar c)
{
    // Every code point up to and including the space counts, so a tab or line break separates
    // entries just as a blank does.
    return c.unicode() <= u' ';
}
} // namespace

QString CommaText(const QStringList &entries)
{
    // Otherwise the single empty entry would be written as an empty line, which reads back as no
    // entries at all.
    if (entries.size() == 1 && entries.first().isEmpty())
        return QStringLiteral("\"\"");
    QString out;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(',');
        const QString &s = entries.at(i);
        bool quote = false;
        for (QChar c : s) {
            if (isBlankOrControl(c) || c == QLatin1Char('"') || c == QLatin1Char(',')) {
                quote = true;
                break;
            }
        }
        if (quote) {
            QString inner = s;
            inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            out += QLatin1Char('"') + inner + QLatin1Char('"');
        } else {
            out += s;
        }
    }
    return out;
}

QStringList ReadCommaText(const QString &line)
{
    QStringList out;
    const qsizetype n = line.size();
    qsizetype p = 0;
    auto skipBlanks = [&] {
        while (p < n && isBlankOrControl(line.at(p)))
            ++p;
    };
    skipBlanks();
    while (p < n) {
        QString entry;
        if (line.at(p) == QLatin1Char('"')) {
            ++p;
            while (p < n) {
                if (line.at(p) == QLatin1Char('"')) {
                    if (p + 1 < n && line.at(p + 1) == QLatin1Char('"')) {
                        entry += QLatin1Char('"');
                        p += 2;
                        continue;
                    }
                    ++p;   // closing quote
                    break;
                }
                entry += line.at(p++);
            }
            // An unclosed quote takes the rest of the line.
        } else {
            const qsizetype start = p;
            while (p < n && !isBlankOrControl(line.at(p)) && line.at(p) != QLatin1Char(','))
                ++p;
            // An unquoted entry ends at a blank, a control character or a comma, so a b reads as
            // two entries.
            entry = line.mid(start, p - start);
        }
        out.append(entry);
        skipBlanks();
        // One comma is consumed between entries; a second comma in a row starts an empty entry, so
        // a,,b reads as a, an empty entry and b.
        if (p < n && line.at(p) == QLatin1Char(',')) {
            if (p + 1 == n)
                out.append(QString());
            ++p;
            skipBlanks();
        }
    }
    return out;
}

int StrToIntDef(const QString &text, int def)
{
    qsizetype p = 0;
    const qsizetype n = text.size();
    // Only spaces are skipped, not other blanks; an empty text or a sign alone gives the default.
    while (p < n && text.at(p) == QLatin1Char(' '))
        ++p;
    bool negative = false;
    if (p < n && (text.at(p) == QLatin1Char('-') || text.at(p) == QLatin1Char('+'))) {
        negative = text.at(p) == QLatin1Char('-');
        ++p;
    }
    if (p >= n)
        return def;
    qint64 value = 0;
    for (; p < n; ++p) {
        const QChar c = text.at(p);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return def;
        value = value * 10 + (c.unicode() - u'0');
        // The running value may reach one past int's maximum so that -2147483648 can be read; the
        // check after the sign turns +2147483648 into the default. The early stop also keeps the
        // 64-bit value from overflowing on long digit strings.
        if (value > qint64(std::numeric_limits<int>::max()) + 1)
            return def;
    }
    if (negative)
        value = -value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return def;
    return int(value);
}

ContributorsChoice ContributorsFromLine(const QString &line)
{
    if (line == QLatin1String("0"))
        return ContributorsChoice::AllSynods;
    if (line == QLatin1String("1"))
        return ContributorsChoice::SelectedSynods;
    return ContributorsChoice::People;
}

QString LineFromContributors(ContributorsChoice choice)
{
    return QString::number(int(choice));
}

bool AllFundsFromLine(const QString &line)
{
    return line == QLatin1String("1");
}

int VuveItemFromLine(const QString &line)
{
    const int value = StrToIntDef(line, 0);
    return value >= 0 && value <= 6 ? value : 0;
}

std::pair<QDate, QDate> DefaultDateRange(const QDate &today)
{
    const QDate firstOfThisMonth(today.year(), today.month(), 1);
    const QDate firstOfPrevious = firstOfThisMonth.addMonths(-1);
    // The last day is the day before the first of this month, so month lengths come from QDate; in
    // January the range is the previous year's December.
    return {firstOfPrevious, firstOfThisMonth.addDays(-1)};
}
