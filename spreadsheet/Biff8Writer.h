#pragma once

// The Workbook stream of an Excel 97-2003 (BIFF8) workbook holding one
// worksheet.

#include "spreadsheet/SheetModel.h"

#include <QByteArray>

namespace spreadsheet {

// The records of the globals and the worksheet. Raises
// platform::automation::AutomationError when the sheet exceeds what the
// format holds (rows, columns, text of a cell), naming the limit and the
// count; nothing is ever cut short.
QByteArray biff8WorkbookStream(const SheetModel &sheet);

// Raises the error above, or returns when the sheet fits.
void checkBiff8Limits(const SheetModel &sheet);

} // namespace spreadsheet
