/*
 * Runs one export in two phases, reporting to an observer: the shared ExtractBuilder builds the
 * extract, then, unless the cancel flag is set, a file is chosen and the extract goes to the
 * writer of the file's type. Every exception is caught into the ExportResult. The cancel flag, set
 * from the observer's side or by the job itself when no file is chosen, decides between Complete
 * and Cancelled. The extract table is left open or closed as it was found.
 */
#include "job/ExportJob.h"

#include "platform/ErrorHandler.h"
#include "platform/Paths.h"
#include "writers/ExportContext.h"
#include "writers/ThrottledEventHook.h"

#include <QElapsedTimer>
#include <QScopeGuard>

QString ExportResult::message() const
{
    return failure ? platform::exceptionMessage(failure) : QString();
}

ExportJob::ExportJob(const ExportTables &tables, CancelFlag &cancel)
    : m_tables(tables), m_cancel(cancel), m_builder(tables, cancel)
{
}

TExtractList ExportJob::columns()
{
    data::Table &extract = m_tables.extract;
    TExtractList list;
    // Field 0 is skipped; each column gets an empty first member and the field name as its second.
    for (int i = 1; i < extract.fieldCount(); ++i)
        list.append(TExtractObject{QString(), extract.field(i).fieldName()});
    return list;
}

ExportResult ExportJob::run(const ExportRequest &request, ExportObserver &observer)
{
    ExportResult result;
    result.file = request.file;
    m_cancel.clear();
    const platform::ScopedLockWaitObserver waits(&observer);

    observer.phaseStarted(ExportObserver::Phase::Building);
    // The builder keeps its read lock on the gifts between contributors;
    // every few milliseconds it gives it back, so that the suite's programs
    // can write them, whatever the observer does.
    ThrottledEventHook yieldGifts(ThrottledEventHook::kIntervalMs, [this] { m_tables.gifts.releaseReadLock(); });
    m_builder.choices = request.choices;
    // This replaces the builder's default hook, which also processed events: the lock is still
    // given back through yieldGifts, and event handling is left to observer.beforeEach.
    m_builder.beforeContributor = [&] {
        yieldGifts();
        observer.beforeEach();
    };
    m_builder.progress = [&observer](int position, int maximum) { observer.progress(position, maximum); };
    QElapsedTimer clock;
    clock.start();
    try {
        m_builder.Build();
    } catch (const data::LockWaitAbandoned &) {
        result.outcome = ExportResult::Outcome::Cancelled;
        result.gaveUpWaiting = true;
        return result;
    } catch (...) {
        result.failure = std::current_exception();
        return result;
    }
    result.buildMs = clock.elapsed();
    result.rows = m_builder.rowsAdded();
    result.total = m_builder.totalAdded();
    // A cancel during the build stops before any file is asked for, but the rows and total added
    // so far are still reported.
    if (m_cancel.isSet()) {
        result.outcome = ExportResult::Outcome::Cancelled;
        return result;
    }

    result.phase = ExportObserver::Phase::Writing;
    observer.phaseStarted(ExportObserver::Phase::Writing);
    DeliverExtract(request, observer, result);
    return result;
}

void ExportJob::DeliverExtract(const ExportRequest &request, ExportObserver &observer, ExportResult &result)
{
    data::Table &extract = m_tables.extract;
    const bool wasOpen = extract.active();
    bool written = false;
    try {
        if (!extract.active())
            extract.open();
        const std::optional<FileChoice> file = request.file.path.isEmpty() ? observer.chooseFile()
                                                                            : std::optional(request.file);
        if (!file) {
            // No file chosen counts as cancelled: the set flag makes the outcome Cancelled below.
            m_cancel.set();
        } else {
            result.file = *file;
            const TExtractList list = columns();
            ExportContext context(m_cancel);
            context.beforeRecord = [&observer] { observer.beforeEach(); };
            context.progress = [&observer](int position, int maximum) { observer.progress(position, maximum); };
            // Asked only about a file that exists; none there, the flag clears.
            context.confirmOverwrite = [this, &observer](const QString &path) {
                m_cancel.setValue(platform::fileExists(path) && !observer.confirmOverwrite(path));
            };
            context.keepCancelledFile = request.keepCancelledFile;
            // The extract is this copy's own: reading on from one statement
            // costs half of seeking again for every batch.
            extract.setHoldReadLock(true);
            const auto unhold = qScopeGuard([&extract] { extract.setHoldReadLock(false); });
            QElapsedTimer clock;
            clock.start();
            fileTypeInfo(file->type).write(file->path, list, extract, context);
            result.writeMs = clock.elapsed();
            written = true;
        }
    } catch (const data::LockWaitAbandoned &) {
        // Cancel gave up a wait for a locked table: an export cancelled.
        m_cancel.set();
        result.gaveUpWaiting = true;
    } catch (...) {
        result.failure = std::current_exception();
    }
    // The table as it was found.
    try {
        // Restoring runs even after a failure; its own failure is kept only when none came before,
        // so the first cause reaches the user.
        if (extract.active() != wasOpen) {
            if (wasOpen)
                extract.open();
            else
                extract.close();
        }
    } catch (...) {
        if (!result.failure)
            result.failure = std::current_exception();
    }
    // A file written while the flag is clear is Complete; if the flag is set, the outcome is
    // Cancelled, even when the writer returned.
    if (result.failure)
        result.outcome = ExportResult::Outcome::Failed;
    else if (written && !m_cancel.isSet())
        result.outcome = ExportResult::Outcome::Complete;
    else
        result.outcome = ExportResult::Outcome::Cancelled;
}
