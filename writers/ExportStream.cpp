/*
 * Holds the slow paths of ExportStream and the frame writers share: the inline appenders fall back
 * here when the buffer lacks room, and flush with writeToDevice drains it to the device.
 * writeExportFile asks the overwrite question, stages the new file in a ReplacementFile, runs rows
 * over a stream on its device, then flushes and commits; a failure propagates and skips the
 * commit.
 */
#include "writers/ExportStream.h"

#include "platform/CodePage.h"
#include "platform/Error.h"
#include "platform/ReplacementFile.h"
#include "writers/ExportContext.h"

#include <QDir>
#include <QIODevice>

#include <cstring>

namespace writers {

namespace {

QString displayName(const QString &fileName)
{
    return QDir::toNativeSeparators(fileName);
}

} // namespace

ExportStream::ExportStream(QIODevice &device, const QString &fileName, qsizetype bufferSize)
    : m_device(device)
    , m_fileName(fileName)
    , m_buffer(new char[size_t(qMax<qsizetype>(bufferSize, 16))])
    , m_capacity(qMax<qsizetype>(bufferSize, 16))
{
}

ExportStream::~ExportStream() = default;

char *ExportStream::reserve(qsizetype count)
{
    // Flushes when the request does not fit; returns null when it exceeds even an empty buffer.
    // E.g. capacity 16, used 10, count 8: flush, then offset 0.
    if (m_used + count > m_capacity)
        flush();
    if (count > m_capacity)
        return nullptr;
    return m_buffer.get() + m_used;
}

void ExportStream::appendLatin1Slow(std::string_view bytes)
{
    const auto size = qsizetype(bytes.size());
    if (char *at = reserve(size)) {
        std::memcpy(at, bytes.data(), bytes.size());
        m_used += size;
    } else {
        // Larger than the whole buffer: reserve already flushed what was buffered, so writing
        // directly keeps the byte order.
        writeToDevice(bytes.data(), size);
    }
}

void ExportStream::appendTextSlow(QStringView text)
{
    // The buffer is too full for the text: make room and take the fast way.
    if (reserve(text.size()))
        appendText(text);
    else
        appendConverted(text);
}

void ExportStream::appendConverted(QStringView text)
{
    const QByteArray bytes = platform::toAnsi(text);
    appendLatin1(std::string_view(bytes.constData(), size_t(bytes.size())));
}

void ExportStream::appendQuotedSlow(QStringView text)
{
    // Retries the fast path only when the worst case (every character a doubled quote, plus two)
    // fits an empty buffer. When it already fits, the fast path met non-ASCII, and the piecewise
    // branch avoids looping back.
    if (m_used + 2 * text.size() + 2 > m_capacity && 2 * text.size() + 2 <= m_capacity) {
        flush();
        appendQuotedText(text);
        return;
    }
    appendLatin1("\"");
    if (text.contains(u'"')) {
        QString doubled = text.toString();
        doubled.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        appendText(doubled);
    } else {
        appendText(text);
    }
    appendLatin1("\"");
}

void ExportStream::flush()
{
    // Cleared before writing, so a write that throws does not resend the same bytes on a later
    // flush.
    const qsizetype used = m_used;
    m_used = 0;
    if (used > 0)
        writeToDevice(m_buffer.get(), used);
}

void ExportStream::writeToDevice(const char *data, qsizetype size)
{
    while (size > 0) {
        // write may take fewer bytes than asked, so the loop advances by what was taken; zero or
        // -1 raises with the device's reason.
        const qint64 written = m_device.write(data, size);
        if (written <= 0) {
            const QString reason = m_device.errorString();
            throw platform::Error(QStringLiteral("Cannot write to the file %1: %2")
                                      .arg(displayName(m_fileName),
                                           reason.isEmpty() ? QStringLiteral("write failed") : reason));
        }
        data += written;
        size -= qsizetype(written);
    }
}

void writeExportFile(const QString &fileName, ExportContext &context,
                     const std::function<void(ExportStream &)> &rows)
{
    // A No, or a flag already set, creates nothing and leaves the old file.
    if (!context.askOverwrite(fileName))
        return;

    // A complete or cancelled pass replaces the old file; a failure leaves it.
    platform::ReplacementFile file(fileName);
    ExportStream stream(file.device(), fileName);
    try {
        rows(stream);
    } catch (...) {
        // Written over directly, the file keeps the lines before the failure.
        if (file.inPlace()) {
            // Only in place: the overwritten file would otherwise lose the buffered lines, while a
            // staged file is removed anyway. An error here is swallowed so the first exception
            // goes on.
            try {
                stream.flush();
            } catch (...) {
            }
        }
        throw;
    }
    if (context.cancel.isSet() && !context.keepCancelledFile)
        return;   // the new file goes unused
    stream.flush();
    file.commit();
}

} // namespace writers
