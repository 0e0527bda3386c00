// Text typed into a cell of the spreadsheet, under the regional settings of
// any locale: the first byte picks the locale, the rest is the text.

#include "FuzzCheck.h"
#include "spreadsheet/CellValue.h"

#include <QLocale>

#include <cmath>

using spreadsheet::CellValue;

// Each input is checked by interpreting the text after its first byte under one of the prepared
// regional settings. The cell must keep the typed text exactly, and its kind must agree with its
// number.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The settings are built once, on the first call, and then reused. The two fixed settings come
    // first, so a first byte of 0 picks the United States settings and 1 picks comma-decimal,
    // whatever the locale count.
    static const QList<platform::RegionalSettings> settings = [] {
        QList<platform::RegionalSettings> all = {platform::RegionalSettings::unitedStates(),
                                                 platform::RegionalSettings::commaDecimal()};
        for (const QLocale &locale : QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript,
                                                              QLocale::AnyCountry))
            all << platform::RegionalSettings::fromLocale(locale);
        return all;
    }();
    // An empty input has no byte to pick the settings, so it is skipped. A one-byte input tests
    // empty text.
    if (size == 0)
        return 0;
    const platform::RegionalSettings &regional = settings[data[0] % settings.size()];
    const QString text = QString::fromUtf8(fuzzBytes(data + 1, size - 1));

    const CellValue cell = spreadsheet::interpretTypedText(text, regional);
    fuzzCheck(cell.text == text, "the cell does not show what was typed");
    switch (cell.kind) {
    case CellValue::Kind::Number: {
        QString plain = text;
        // Only the regional decimal separator is mapped to '.', and the result is parsed in the C
        // locale. For example, "1,5" under comma-decimal settings must give exactly 1.5.
        plain.replace(regional.decimalSeparator, QLatin1Char('.'));
        bool ok = false;
        const double value = QLocale::c().toDouble(plain, &ok);
        fuzzCheck(ok && std::isfinite(cell.number) && value == cell.number, "number differs from the text");
        break;
    }
    case CellValue::Kind::Date:
        // A date cell's number must lie between 1 and 2958465 inclusive, and it needs a number
        // format to be displayed.
        fuzzCheck(cell.number >= 1 && cell.number <= 2958465, "date serial out of range");
        fuzzCheck(!cell.dateFormat.isEmpty(), "date without a number format");
        break;
    // A text cell has no property beyond the shown text checked above.
    case CellValue::Kind::Text:
        break;
    }
    return 0;
}
