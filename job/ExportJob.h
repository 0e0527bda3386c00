#pragma once

// One export, from the choices to the written file: the extract built, the
// file chosen (when the request names none), written by the writer of its
// type, and the outcome with the figures of the run. Needs no window.

#include "data/Types.h"
#include "job/ExportObserver.h"
#include "job/ExportRequest.h"
#include "job/ExportTables.h"
#include "job/ExtractBuilder.h"
#include "writers/CancelFlag.h"
#include "writers/ExtractObject.h"

#include <QString>
#include <exception>

struct ExportResult {
    enum class Outcome {
        Complete,    // the file was written
        Cancelled,   // the cancel flag stopped it, or no file was chosen or replaced
        Failed       // failure holds why
    };
    Outcome outcome = Outcome::Failed;
    // Where it ended: building the extract, or delivering the file.
    ExportObserver::Phase phase = ExportObserver::Phase::Building;
    // A wait for a locked table was given up.
    bool gaveUpWaiting = false;
    std::exception_ptr failure;
    // The failure's message, for the user.
    QString message() const;

    // The figures of the run.
    int rows = 0;                  // in the extract
    data::Currency total;          // their amounts added up
    FileChoice file;               // written, or meant to be
    qint64 buildMs = 0;
    qint64 writeMs = 0;
};

class ExportJob {
public:
    // tables: the extract table among them set up (ExtractClaim). cancel:
    // the flag of the exports run here, kept from one to the next.
    ExportJob(const ExportTables &tables, CancelFlag &cancel);

    // Clears the cancel flag, builds the extract and delivers the file;
    // never raises: a failure is the result's.
    ExportResult run(const ExportRequest &request, ExportObserver &observer);

    // The export column list: every extract field after Record_ID.
    TExtractList columns();

    // The builder, for a window that runs its steps one by one.
    ExtractBuilder &builder() { return m_builder; }

private:
    void DeliverExtract(const ExportRequest &request, ExportObserver &observer, ExportResult &result);

    ExportTables m_tables;
    CancelFlag &m_cancel;
    ExtractBuilder m_builder;
};
