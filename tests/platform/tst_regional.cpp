/*
 * Tests RegionalSettings, the date, time, number and currency formats derived from a QLocale, and
 * the process-wide settings that follow an override or else the system locale. widenTwoDigitYear
 * turns a two-digit year field into four digits, leaving quoted literals alone. A generation
 * number moves when the override changes, so a cache can tell when its copy is stale, while
 * settings already handed out keep their old values.
 */
#include "platform/Regional.h"

#include <QLocale>
#include <QTest>

using platform::RegionalSettings;

class TestRegional : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { platform::setRegionalOverride(std::nullopt); }

    void widenTwoDigitYear_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        // Only an unquoted yy field is widened, so M/d/yy becomes M/d/yyyy. An existing yyyy is
        // left as it is.
        QTest::addRow("US") << "M/d/yy" << "M/d/yyyy";
        QTest::addRow("German") << "dd.MM.yy" << "dd.MM.yyyy";
        QTest::addRow("trailing literal") << "d.M.yy." << "d.M.yyyy.";
        QTest::addRow("already four") << "yyyy-MM-dd" << "yyyy-MM-dd";
        // Text in single quotes is literal and left alone. Two quotes inside a literal stand for
        // one quote without ending it, so the yy in 'o''yy' stays quoted.
        QTest::addRow("quoted yy stays") << "'yy' dd/MM/yy" << "'yy' dd/MM/yyyy";
        QTest::addRow("escaped quote inside a literal") << "'o''yy' yy" << "'o''yy' yyyy";
        QTest::addRow("names") << "d MMM yy" << "d MMM yyyy";
        QTest::addRow("empty") << "" << "";
    }

    void widenTwoDigitYear()
    {
        QFETCH(QString, format);
        QFETCH(QString, expected);
        QCOMPARE(platform::widenTwoDigitYear(format), expected);
    }

    void fromLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QChar>("decimal");
        QTest::addColumn<QChar>("thousand");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<int>("positive");
        QTest::addColumn<int>("negative");
        QTest::addColumn<int>("decimals");
        // Positive: 0 "$1", 2 "$ 1", 3 "1 $". Negative: 0 "($1)", 1 "-$1", 8 "-1 $", 14 "($ 1)".
        QTest::addRow("en_US") << "en_US" << "M/d/yyyy" << "h:mm AP" << QChar('.') << QChar(',') << "$" << 0 << 0 << 2;
        // No region named: United States English, as on a machine where no choice was made.
        for (const char *none : {"C", "C.UTF-8", "POSIX"})
            QTest::addRow("%s", none) << none << "M/d/yyyy" << "h:mm AP" << QChar('.') << QChar(',') << "$" << 0 << 0 << 2;
        // de_DE and nl_NL share separators and currency but place the currency differently:
        // positive 3 against 2, and negative 8 against 14.
        QTest::addRow("de_DE") << "de_DE" << "dd.MM.yyyy" << "HH:mm" << QChar(',') << QChar('.')
                               << QString(QChar(0x20AC)) << 3 << 8 << 2;
        QTest::addRow("nl_NL") << "nl_NL" << "dd-MM-yyyy" << "HH:mm" << QChar(',') << QChar('.')
                               << QString(QChar(0x20AC)) << 2 << 14 << 2;
        // ja_JP expects no currency decimals and a 24-hour time whose hour has no leading zero.
        QTest::addRow("ja_JP") << "ja_JP" << "yyyy/MM/dd" << "H:mm" << QChar('.') << QChar(',')
                               << QString(QChar(0xFFE5)) << 0 << 0 << 0;
    }

    void fromLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, date);
        QFETCH(QString, time);
        QFETCH(QChar, decimal);
        QFETCH(QChar, thousand);
        QFETCH(QString, currency);
        QFETCH(int, positive);
        QFETCH(int, negative);
        QFETCH(int, decimals);
        // A locale is built from a fixed name, so these results do not depend on the machine's own
        // regional settings.
        const RegionalSettings s = RegionalSettings::fromLocale(QLocale(locale));
        QCOMPARE(s.shortDateFormat, date);
        QCOMPARE(s.shortTimeFormat, time);
        QCOMPARE(s.decimalSeparator, decimal);
        QCOMPARE(s.thousandSeparator, thousand);
        QCOMPARE(s.currencyString, currency);
        QCOMPARE(s.currencyFormat, positive);
        QCOMPARE(s.negCurrFormat, negative);
        QCOMPARE(s.currencyDecimals, decimals);
    }

    void presetsMatchTheirLocales()
    {
        // The unitedStates() and commaDecimal() presets must equal what en_US and de_DE produce.
        // Formatting 2026-03-07 gives month-first 3/7/2026 unpadded for the US, and day-first
        // 07.03.2026 padded for Germany.
        QCOMPARE(RegionalSettings::fromLocale(QLocale("en_US")), RegionalSettings::unitedStates());
        QCOMPARE(RegionalSettings::fromLocale(QLocale("de_DE")), RegionalSettings::commaDecimal());
        QCOMPARE(QDate(2026, 3, 7).toString(RegionalSettings::unitedStates().shortDateFormat), QString("3/7/2026"));
        QCOMPARE(QDate(2026, 3, 7).toString(RegionalSettings::commaDecimal().shortDateFormat), QString("07.03.2026"));
    }

    void overrideAndSystem()
    {
        // With no override, regionalSettings() follows the system locale, which the test reads
        // itself for comparison.
        const RegionalSettings system = RegionalSettings::fromLocale(QLocale::system());
        QCOMPARE(platform::regionalSettings(), system);
        platform::setRegionalOverride(RegionalSettings::commaDecimal());
        QCOMPARE(platform::regionalSettings(), RegionalSettings::commaDecimal());
        platform::setRegionalOverride(std::nullopt);
        QCOMPARE(platform::regionalSettings(), system);
    }

    // A cache kept per generation must see every change of the override at
    // once, and a generation must not move while nothing changes.
    void generationFollowsTheOverride()
    {
        platform::setRegionalOverride(RegionalSettings::unitedStates());
        quint64 generation = 0;
        // The pointer argument receives the generation that goes with the returned settings, so
        // both come from one call.
        const auto us = platform::currentRegionalSettings(&generation);
        QCOMPARE(*us, RegionalSettings::unitedStates());
        QCOMPARE(platform::regionalSettingsGeneration(), generation);
        // Asking twice with no change in between gives the same generation both times.
        QCOMPARE(platform::regionalSettingsGeneration(), generation);

        platform::setRegionalOverride(RegionalSettings::commaDecimal());
        const quint64 comma = platform::regionalSettingsGeneration();
        QVERIFY(comma != generation);
        QCOMPARE(*platform::currentRegionalSettings(), RegionalSettings::commaDecimal());
        QCOMPARE(*us, RegionalSettings::unitedStates());   // a holder keeps what it had

        platform::setRegionalOverride(std::nullopt);
        quint64 system = 0;
        // Clearing the override is a change too, so the generation moves again and the settings go
        // back to the system locale.
        QCOMPARE(*platform::currentRegionalSettings(&system), RegionalSettings::fromLocale(QLocale::system()));
        QVERIFY(system != comma);
        QCOMPARE(platform::regionalSettingsGeneration(), system);
    }
};

namespace QTest {
// QTest uses this specialization to print both sides of a failed QCOMPARE of RegionalSettings. The
// first arg call fills %1 to %5 with the strings, and the next three fill %6 to %8 with the
// numbers.
template <>
char *toString(const RegionalSettings &s)
{
    return qstrdup(QStringLiteral("{%1 | %2 | %3 | %4 | %5 | %6 | %7 | %8}")
                       .arg(s.shortDateFormat, s.shortTimeFormat, QString(s.decimalSeparator),
                            QString(s.thousandSeparator), s.currencyString)
                       .arg(s.currencyFormat)
                       .arg(s.negCurrFormat)
                       .arg(s.currencyDecimals)
                       .toUtf8()
                       .constData());
}
} // namespace QTest

QTEST_GUILESS_MAIN(TestRegional)
#include "tst_regional.moc"
