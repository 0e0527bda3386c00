#pragma once

// The command line's side of an export: a progress line on standard error
// when that is a terminal, the lock waits told there, no questions asked
// (the options answer them), and an interruption (Interruption.h) turned
// into a cancel.

#include "job/ExportObserver.h"
#include "writers/CancelFlag.h"

#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <optional>

class ConsoleObserver : public ExportObserver {
public:
    struct Settings {
        bool progressLine = false;   // standard error is a terminal and not --quiet
        bool tellWaits = true;       // not --quiet
        bool force = false;          // an existing file may be replaced
    };

    // cancel: the export's flag, set when a signal asks the run to stop.
    // rowsBuilt: the gift lines in the extract so far.
    ConsoleObserver(const Settings &settings, CancelFlag &cancel, std::function<int()> rowsBuilt);
    ~ConsoleObserver() override;

    // The file to write once the extract is built, after the last checks;
    // without it nothing is written and refusal() says why.
    void setFile(const FileChoice &file) { m_file = file; }
    const QString &refusal() const { return m_refusal; }

    void phaseStarted(Phase phase) override;
    void progress(int position, int maximum) override;
    void beforeEach() override;
    std::optional<FileChoice> chooseFile() override;
    bool confirmOverwrite(const QString &path) override;
    bool lockWaiting(const QString &table) override;
    void lockWaitEnded() override;

    // Clears the progress line, if one is shown.
    void finish();

private:
    void draw();

    Settings m_settings;
    CancelFlag &m_cancel;
    std::function<int()> m_rowsBuilt;
    std::optional<FileChoice> m_file;
    QString m_refusal;
    Phase m_phase = Phase::Building;
    int m_position = 0;
    int m_maximum = 0;
    unsigned m_calls = 0;
    QElapsedTimer m_phaseClock;
    QElapsedTimer m_lastDrawn;
    bool m_lineShown = false;
    bool m_waiting = false;
};
