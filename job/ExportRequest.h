#pragma once

// Everything an export is asked to do, as plain values: the window gathers
// its controls into one, the command line its options.

#include "job/ExtractBuilder.h"
#include "job/FileType.h"

#include <QString>

struct ExportRequest {
    ExtractChoices choices;
    // The file; an empty path asks the observer once the extract is built.
    FileChoice file;
    // A cancelled pass still replaces the file with the rows written so far,
    // as the window has always done; off, a cancel leaves no new file.
    bool keepCancelledFile = true;
};
