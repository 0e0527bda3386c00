/*
 * Builds RegionalSettings, the date, time and currency settings, from a QLocale, or takes fixed
 * ones as an override. currentLocked recomputes them only when the system locale differs from the
 * one last seen. g_generation rises on each change so callers holding settings can tell when to
 * fetch again. regionalSettingsGeneration polls the system locale at most every 10 ms,
 * rate-limited by a per-thread call count.
 */
#include "platform/Regional.h"

#include <QLocale>

#include <atomic>
#include <chrono>
#include <mutex>

namespace platform {

// Only a run of exactly two y widens, so "d/M/yy" becomes "d/M/yyyy" while "yyy" and "yyyy" are
// kept. Text between single quotes is copied untouched.
QString widenTwoDigitYear(const QString &format)
{
    QString out;
    out.reserve(format.size() + 2);
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == u'\'') {
            quoted = !quoted;
            out += c;
            ++i;
            continue;
        }
        if (!quoted && c == u'y') {
            qsizetype run = 0;
            while (i + run < format.size() && format[i + run] == u'y')
                ++run;
            out += run == 2 ? QStringLiteral("yyyy") : QString(run, u'y');
            i += run;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

namespace {

// The locale's currency pattern reduced to '$' for the symbol, '1' for the
// number, ' ' for any blank and '-' for the minus sign.
QString currencyShape(const QLocale &locale, double value)
{
    const QString symbol = locale.currencySymbol();
    // With symbol "€", a text such as "1,00 €" becomes "1,00 $". The loop below collapses the
    // digits and separators into one '1', giving "1 $".
    QString text = locale.toCurrencyString(value);
    if (!symbol.isEmpty())
        text.replace(symbol, QStringLiteral("$"));
    QString shape;
    bool inNumber = false;
    for (const QChar c : text) {
        // Only the first character of the decimal point and group separator is compared. A
        // multi-character separator therefore counts its later characters as ordinary text.
        if (c.isDigit() || c == locale.decimalPoint().front() || c == locale.groupSeparator().front()) {
            if (!inNumber)
                shape += u'1';
            inNumber = true;
            continue;
        }
        inNumber = false;
        if (c == QChar(0x200E) || c == QChar(0x200F))
            continue;   // direction marks
        if (c.isSpace() || c == QChar(0x00A0) || c == QChar(0x202F))
            shape += u' ';
        else if (c == QChar(0x2212))
            shape += u'-';
        else
            shape += c;
    }
    return shape;
}

// Answers the position of the matching shape in the table; an unmatched shape falls back to 0.
int positiveCurrencyFormat(const QLocale &locale)
{
    static const char *const shapes[] = {"$1", "1$", "$ 1", "1 $"};
    const QString shape = currencyShape(locale, 1.0);
    for (int i = 0; i < 4; ++i) {
        if (shape == QLatin1String(shapes[i]))
            return i;
    }
    return 0;
}

int negativeCurrencyFormat(const QLocale &locale)
{
    static const char *const shapes[] = {"($1)", "-$1", "$-1", "$1-", "(1$)", "-1$", "1-$", "1$-",
                                         "-1 $", "-$ 1", "1 $-", "$ 1-", "$ -1", "1- $", "($ 1)", "(1 $)"};
    // Shapes are compared whole, so "-$1" gives 1 and "(1 $)" gives 15; a shape outside the table
    // gives 1.
    const QString shape = currencyShape(locale, -1.0);
    for (int i = 0; i < 16; ++i) {
        if (shape == QLatin1String(shapes[i]))
            return i;
    }
    return 1;
}

// Counts the digits after the decimal point in the locale's text for one, so "$1.00" gives 2 and a
// text without a point gives 0.
int currencyDecimalsOf(const QLocale &locale)
{
    const QString text = locale.toCurrencyString(1.0);
    const qsizetype point = text.indexOf(locale.decimalPoint());
    if (point < 0)
        return 0;
    int digits = 0;
    for (qsizetype i = point + 1; i < text.size() && text[i].isDigit(); ++i)
        ++digits;
    return digits;
}

QChar firstChar(const QString &s)
{
    return s.isEmpty() ? QChar() : s.front();
}

std::mutex g_mutex;
// Guarded by g_mutex: the override, the system locale last seen and the
// settings in force.
std::shared_ptr<const RegionalSettings> g_override;
std::optional<QLocale> g_systemLocale;
std::shared_ptr<const RegionalSettings> g_system;
// Starts at 1 and rises on each override change and on each system locale change after the first
// build.
std::atomic<quint64> g_generation{1};
// Mirrors whether g_override is set, so regionalSettingsGeneration can skip the system look
// without taking g_mutex.
std::atomic<bool> g_overridden{false};
// When the next system look is due. Zero means at once, which setRegionalOverride uses to force a
// look.
std::atomic<qint64> g_nextSystemLookNs{0};

// Ten million nanoseconds: the system locale is looked at no more than once per 10 ms from the
// polling path.
constexpr qint64 kSystemLookIntervalNs = 10'000'000;

qint64 steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Under g_mutex: the settings in force, after a fresh look at the system locale.
std::shared_ptr<const RegionalSettings> currentLocked()
{
    if (g_override)
        return g_override;
    const QLocale system = QLocale::system();
    // Settings are rebuilt only when none exist yet or the system locale no longer compares equal
    // to the last one.
    if (!g_system || !g_systemLocale || *g_systemLocale != system) {
        // The first build does not raise the generation, since nobody can hold older settings yet.
        const bool changed = bool(g_system);
        g_systemLocale = system;
        g_system = std::make_shared<const RegionalSettings>(RegionalSettings::fromLocale(system));
        if (changed)
            g_generation.fetch_add(1, std::memory_order_acq_rel);
    }
    // Any full look, from this call or from currentRegionalSettings, pushes the next polled look
    // 10 ms ahead.
    g_nextSystemLookNs.store(steadyNs() + kSystemLookIntervalNs, std::memory_order_relaxed);
    return g_system;
}

} // namespace

RegionalSettings RegionalSettings::fromLocale(const QLocale &locale)
{
    // The C and POSIX locales name no region; a Windows machine where no
    // choice was made runs with United States English.
    if (locale.language() == QLocale::C)
        return fromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    RegionalSettings s;
    s.shortDateFormat = widenTwoDigitYear(locale.dateFormat(QLocale::ShortFormat));
    s.shortTimeFormat = locale.timeFormat(QLocale::ShortFormat);
    s.decimalSeparator = firstChar(locale.decimalPoint());
    s.thousandSeparator = firstChar(locale.groupSeparator());
    s.currencyString = locale.currencySymbol();
    s.currencyFormat = positiveCurrencyFormat(locale);
    s.negCurrFormat = negativeCurrencyFormat(locale);
    s.currencyDecimals = currencyDecimalsOf(locale);
    return s;
}

RegionalSettings RegionalSettings::unitedStates()
{
    RegionalSettings s;
    s.shortDateFormat = QStringLiteral("M/d/yyyy");
    s.shortTimeFormat = QStringLiteral("h:mm AP");
    s.decimalSeparator = u'.';
    s.thousandSeparator = u',';
    s.currencyString = QStringLiteral("$");
    s.currencyFormat = 0;
    s.negCurrFormat = 0;
    s.currencyDecimals = 2;
    return s;
}

RegionalSettings RegionalSettings::commaDecimal()
{
    RegionalSettings s;
    s.shortDateFormat = QStringLiteral("dd.MM.yyyy");
    s.shortTimeFormat = QStringLiteral("HH:mm");
    s.decimalSeparator = u',';
    s.thousandSeparator = u'.';
    s.currencyString = QString(QChar(0x20AC));
    s.currencyFormat = 3;
    s.negCurrFormat = 8;
    s.currencyDecimals = 2;
    return s;
}

RegionalSettings regionalSettings()
{
    return *currentRegionalSettings();
}

std::shared_ptr<const RegionalSettings> currentRegionalSettings(quint64 *generation)
{
    std::lock_guard lock(g_mutex);
    auto settings = currentLocked();
    if (generation)
        *generation = g_generation.load(std::memory_order_acquire);
    return settings;
}

quint64 regionalSettingsGeneration()
{
    // Reading the clock costs about as much as formatting the cell that
    // asks: on a row loop it is read on every 64th call, and at once after
    // an override was cleared.
    thread_local unsigned calls = 0;
    const qint64 nextLook = g_nextSystemLookNs.load(std::memory_order_relaxed);
    // The clock is read on every 64th call per thread, or whenever nextLook is 0. Even then
    // currentLocked runs only after the deadline has passed, and is skipped while an override
    // holds.
    if (!g_overridden.load(std::memory_order_acquire) && (++calls % 64 == 0 || nextLook == 0)
        && steadyNs() >= nextLook) {
        std::lock_guard lock(g_mutex);
        if (!g_override)
            currentLocked();
    }
    return g_generation.load(std::memory_order_acquire);
}

void setRegionalOverride(std::optional<RegionalSettings> settings)
{
    std::lock_guard lock(g_mutex);
    // Setting an override and clearing one both raise the generation below, so cached settings are
    // dropped either way.
    g_override = settings ? std::make_shared<const RegionalSettings>(std::move(*settings)) : nullptr;
    g_overridden.store(bool(g_override), std::memory_order_release);
    // Back to the system locale: look at it afresh on the next use.
    g_nextSystemLookNs.store(0, std::memory_order_relaxed);
    g_generation.fetch_add(1, std::memory_order_acq_rel);
}

} // namespace platform
