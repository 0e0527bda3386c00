#pragma once

#include "writers/ExtractObject.h"

#include <QString>

namespace data { class Table; }
struct ExportContext;

// Has the spreadsheet application registered as "Excel.Application" build the
// workbook: it is started by automation, given a new workbook of one sheet,
// one row a record in the table's current order with the text form of each
// column in its cells, every other row shaded from the first; after a complete
// pass the first column is made bold and every column fitted; then the sheet
// is saved at the path (as an Excel 97-2003 workbook from version 12 on) and
// the application told to quit. Every call is late-bound by member name.
//
// ConfirmOverwrite first: a No leaves everything as it is and starts nothing.
// On a Yes the old file stays at the path until the application's save
// replaces it in one step (the server registered by the tool writes a whole
// new file and renames it over the old one); a save that fails or writes
// nothing leaves it as it was. A Cancel between records skips the
// formatting, but the rows written are still saved, unless the context keeps
// no cancelled file: the application is then only told to quit. Once the
// application was asked for, the save and the quit run however the rows
// ended; an error there replaces an earlier one, a failed save skips the
// quit. Failures raise platform::Error after every object of the application
// has been let go: the automation error with the server's description, the
// engine's error for a missing field, an unreadable version, or a save that
// reported success but put no new file at the path.
void WriteExcel(const QString &fileName, const TExtractList &columns, data::Table &table,
                ExportContext &context);

namespace writers {

inline constexpr char kExcelProgId[] = "Excel.Application";

// The application's version text as a number, read with a point as decimal
// separator whatever the regional settings ("16.0" -> 16); platform::Error
// when the text is no number.
double excelVersionNumber(const QString &text);

} // namespace writers
