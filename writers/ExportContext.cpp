/*
 * Builds the context a writer gets: an overwrite question tied to the cancel flag and a throttled
 * event hook; askOverwrite then reads that flag.
 */
#include "writers/ExportContext.h"

#include "writers/ConfirmOverwrite.h"
#include "writers/ThrottledEventHook.h"

ExportContext::ExportContext(CancelFlag &cancelFlag)
    : cancel(cancelFlag)
    , beforeRecord(ThrottledEventHook())
    , confirmOverwrite([&cancelFlag](const QString &fileName) { ConfirmOverwrite(fileName, cancelFlag); })
{
}

bool ExportContext::askOverwrite(const QString &fileName)
{
    // A cleared confirmOverwrite falls back to the real question, and a flag already set
    // beforehand also yields false.
    if (confirmOverwrite)
        confirmOverwrite(fileName);
    else
        ConfirmOverwrite(fileName, cancel);
    return !cancel.isSet();
}
