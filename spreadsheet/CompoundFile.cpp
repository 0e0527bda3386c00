#include "spreadsheet/CompoundFile.h"

#include "platform/Automation.h"
#include "platform/ReplacementFile.h"

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include <mutex>

namespace spreadsheet {

namespace {

using platform::automation::AutomationError;

[[noreturn]] void saveFailed(const QString &path, const QString &cause)
{
    throw AutomationError(QStringLiteral("The workbook could not be saved as \"%1\": %2").arg(path, cause));
}

// The compound file in memory: a workbook is at most a few tens of
// megabytes, and a file written in one go can replace the old one in one step.
QByteArray compoundFileBytes(const QString &streamName, const QByteArray &stream)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { gsf_init(); });

    GsfOutput *sink = gsf_output_memory_new();
    GsfOutfile *outfile = gsf_outfile_msole_new(sink);
    GsfOutput *child = gsf_outfile_new_child(outfile, streamName.toUtf8().constData(), FALSE);
    gsf_output_write(child, size_t(stream.size()), reinterpret_cast<const guint8 *>(stream.constData()));
    gsf_output_close(child);
    // Closing the root writes the directory and the allocation tables.
    const bool closed = gsf_output_close(GSF_OUTPUT(outfile));
    QByteArray bytes;
    if (closed)
        bytes = QByteArray(reinterpret_cast<const char *>(gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink))),
                           qsizetype(gsf_output_size(sink)));
    g_object_unref(child);
    g_object_unref(outfile);
    g_object_unref(sink);
    return bytes;
}

} // namespace

void writeCompoundFile(const QString &path, const QString &streamName, const QByteArray &stream)
{
    if (path.isEmpty())
        saveFailed(path, QStringLiteral("no file name was given"));
    const QByteArray bytes = compoundFileBytes(streamName, stream);
    if (bytes.isEmpty())
        saveFailed(path, QStringLiteral("the compound file could not be completed"));
    try {
        platform::ReplacementFile file(path);
        file.write(bytes);
        file.commit();
    } catch (const platform::FileError &e) {
        saveFailed(path, e.reason());
    }
}

} // namespace spreadsheet
