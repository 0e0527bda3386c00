#pragma once

// The spreadsheet application reached as "Excel.Application": workbooks,
// worksheets, cells, row and column ranges, interior and font, answering
// the members the Excel writer calls by name. Member names match without
// regard to case; an unknown name is the automation layer's error.

#include "platform/Automation.h"

namespace spreadsheet {

// A new application object with no workbooks.
platform::automation::DispatchRef createApplication();

// Registers createApplication under "Excel.Application".
void registerApplication();

} // namespace spreadsheet
