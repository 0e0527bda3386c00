#pragma once

// What an export tells the one who runs it, and asks of them, while it runs.
// The window answers with its progress bar, status line, message boxes and
// save dialog; the command line with its progress line and its options.

#include "job/FileType.h"
#include "platform/LockWait.h"

#include <QString>
#include <optional>

class ExportObserver : public platform::LockWaitObserver {
public:
    enum class Phase { Building, Writing };

    // The export enters a phase: building the extract, then writing the file.
    virtual void phaseStarted(Phase phase) = 0;
    // (0, maximum) when a phase knows how far it goes, then the position
    // reached, once per contributor or record. Runs per row: keep it cheap.
    virtual void progress(int position, int maximum) = 0;
    // Before each contributor of the build and each record written: where a
    // window lets its events be processed (every few milliseconds), so that
    // Cancel can set the cancel flag. Runs per row: keep it cheap.
    virtual void beforeEach() = 0;
    // Once the extract is built, when the request names no file: the file to
    // write, or nothing when none is to be saved.
    virtual std::optional<FileChoice> chooseFile() = 0;
    // A file of that name exists: true to replace it.
    virtual bool confirmOverwrite(const QString &path) = 0;

    // Between two tries of a wait for a locked table: true waits on
    // (platform::LockWaitObserver).
    bool lockWaiting(const QString &) override { return true; }
    void lockWaitEnded() override {}
};
