#pragma once

// What a cell holds once text has been typed into it: the spreadsheet keeps
// numbers and dates as values, but only when no character of the text would
// be lost by doing so ("00123", "1e5" and 16-digit ids stay text).

#include "platform/Regional.h"

#include <QString>

namespace spreadsheet {

struct CellValue {
    enum class Kind { Text, Number, Date };
    Kind kind = Kind::Text;
    QString text;          // as typed; also what the cell shows
    double number = 0;     // Number: the value; Date: the day serial
    QString dateFormat;    // Date: the number format code that shows the text again
};

// Reads typed text under the regional settings: a canonical decimal number
// with the user's decimal separator (at most 15 significant digits, no sign
// but a leading minus, no leading or trailing zeros that the number would
// drop), a date in the short date pattern that formats back to the same
// text, else text.
CellValue interpretTypedText(const QString &text, const platform::RegionalSettings &settings);

// The day serial of the 1900 date system, which counts the nonexistent
// 29 February 1900; dates before 1 January 1900 have none (-1).
double dateSerial1900(int year, int month, int day);

// A Qt date pattern ("M/d/yyyy", "dd.MM.yyyy") as a number format code
// ("m/d/yyyy", "dd.mm.yyyy"), literals escaped.
QString numberFormatForDatePattern(const QString &pattern);

} // namespace spreadsheet
