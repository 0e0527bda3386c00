#include "spreadsheet/CompoundFile.h"

#include "platform/Automation.h"

#include <QFile>
#include <QFileInfo>

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <unistd.h>

namespace spreadsheet {

namespace {

using platform::automation::AutomationError;

[[noreturn]] void saveFailed(const QString &path, const QString &cause)
{
    throw AutomationError(QStringLiteral("The workbook could not be saved as \"%1\": %2").arg(path, cause));
}

QString errorText(const GError *error)
{
    return error && error->message ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
}

// The save writes a temporary file beside the target and renames it; a name
// the folder cannot hold fails only at that rename, after which the
// temporary file would stay behind. Refused before anything is written.
bool nameFitsFolder(const QString &path)
{
    const QFileInfo info(path);
    const long longest = pathconf(QFile::encodeName(info.absolutePath()).constData(), _PC_NAME_MAX);
    return longest <= 0 || QFile::encodeName(info.fileName()).size() <= longest;
}

} // namespace

void writeCompoundFile(const QString &path, const QString &streamName, const QByteArray &stream)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { gsf_init(); });

    if (path.isEmpty())
        saveFailed(path, QStringLiteral("no file name was given"));
    if (!nameFitsFolder(path))
        saveFailed(path, QString::fromLocal8Bit(std::strerror(ENAMETOOLONG)));

    GError *error = nullptr;
    GsfOutput *sink = gsf_output_stdio_new(QFile::encodeName(path).constData(), &error);
    if (!sink) {
        const QString cause = errorText(error);
        g_clear_error(&error);
        saveFailed(path, cause);
    }
    GsfOutfile *outfile = gsf_outfile_msole_new(sink);
    GsfOutput *child = gsf_outfile_new_child(outfile, streamName.toUtf8().constData(), FALSE);
    gsf_output_write(child, size_t(stream.size()), reinterpret_cast<const guint8 *>(stream.constData()));
    gsf_output_close(child);
    // Closing the root writes the directory and the allocation tables and
    // closes the file; on an error the temporary file is removed instead of
    // renamed onto the path.
    const bool closed = gsf_output_close(GSF_OUTPUT(outfile));
    if (!gsf_output_is_closed(sink)) {
        // The root gave up before closing the file: mark it failed so that
        // closing it removes the temporary file rather than renaming it.
        gsf_output_set_error(sink, 0, "the compound file could not be completed");
        gsf_output_close(sink);
    }
    QString cause;
    for (GsfOutput *part : {child, GSF_OUTPUT(outfile), sink}) {
        if (const GError *failure = gsf_output_error(part)) {
            cause = errorText(failure);
            break;
        }
    }
    g_object_unref(child);
    g_object_unref(outfile);
    g_object_unref(sink);
    if (cause.isEmpty() && !closed)
        cause = QStringLiteral("the compound file could not be completed");
    if (!cause.isEmpty())
        saveFailed(path, cause);
}

} // namespace spreadsheet
