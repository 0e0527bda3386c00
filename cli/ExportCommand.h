#pragma once

// tallyport-export: one export from the command line, as the window would
// make it with the same choices, for scheduled monthly runs.

#include <QStringList>

// The exit status, as the manual page gives it.
enum ExitStatus {
    kWritten = 0,
    kUsage = 1,
    kLoginRefused = 2,
    kDataError = 3,
    kCannotWrite = 4,
    kInterrupted = 130,
};

// Runs the command on its arguments (the program name left out); messages go
// to standard error, the summary line to standard output.
int runExportCommand(const QStringList &arguments);
