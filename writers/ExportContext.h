#pragma once

#include "writers/CancelFlag.h"

#include <QString>
#include <functional>

// What a writer needs from the window that runs it.
struct ExportContext {
    // Binds the real overwrite question to the flag, and a ThrottledEventHook
    // that processes the pending events before the records.
    explicit ExportContext(CancelFlag &cancelFlag);

    CancelFlag &cancel;

    // Called before each record; a click on Cancel reaches the flag through it.
    std::function<void()> beforeRecord;

    // Asked first of all with the full file name; a No sets the cancel flag.
    std::function<void(const QString &fileName)> confirmOverwrite;

    // Asks the overwrite question (the context's, or the real one when it was
    // cleared); true when the writer may go on, false when it was cancelled.
    bool askOverwrite(const QString &fileName);

    // A pass the cancel flag stopped still replaces the file with the records
    // written so far (the window's way); off, it leaves no new file and the
    // old one as it was.
    bool keepCancelledFile = true;

    // Optional: (0, record count) once the count is known, then (records
    // written, record count) after each record. Keep it cheap: it runs per row.
    std::function<void(int position, int maximum)> progress;
};
