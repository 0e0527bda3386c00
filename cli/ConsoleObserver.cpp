/*
 * Draws the export's progress line on standard error and answers the job's questions from the
 * options instead of asking them. The job calls phaseStarted, progress and beforeEach as it works,
 * and draw repaints the line at most every 100 ms. chooseFile gives the file set through setFile,
 * unless a cancel or the workbook row limit stands in the way, and the reason for a refusal is
 * kept in m_refusal. A signal noted by Interruption is turned into a set CancelFlag at each
 * beforeEach and chooseFile.
 */
#include "cli/ConsoleObserver.h"

#include "cli/Interruption.h"

#include <cstdio>

namespace {

// Thousands in groups of three, whatever the locale: a progress line.
QString grouped(qint64 n)
{
    // Inserts a comma every three digits from the right: 1234567 has 7 digits, so commas go in at
    // 4 and then at 1, giving "1,234,567".
    QString digits = QString::number(n);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, u',');
    return digits;
}

constexpr int kDrawIntervalMs = 100;
constexpr int kWorkbookRows = 65536;

} // namespace

ConsoleObserver::ConsoleObserver(const Settings &settings, CancelFlag &cancel, std::function<int()> rowsBuilt)
    : m_settings(settings), m_cancel(cancel), m_rowsBuilt(std::move(rowsBuilt))
{
}

ConsoleObserver::~ConsoleObserver()
{
    finish();
}

void ConsoleObserver::phaseStarted(Phase phase)
{
    m_phase = phase;
    // A new phase starts from zero until progress reports its own numbers.
    m_position = m_maximum = 0;
    m_phaseClock.start();
    draw();
}

void ConsoleObserver::progress(int position, int maximum)
{
    m_position = position;
    // The maximum is taken only from a call whose position is 0, so later calls move the position
    // alone.
    if (position == 0)
        m_maximum = maximum;
}

void ConsoleObserver::beforeEach()
{
    // A signal's flag is cheap to look at; the clock only now and then.
    if (Interruption::requested())
        m_cancel.set();
    // Drawing needs both every 64th call and at least kDrawIntervalMs since the last line, so a
    // tight loop pays for the clock only once in 64 calls.
    if (m_settings.progressLine && (++m_calls % 64) == 0 && m_lastDrawn.elapsed() >= kDrawIntervalMs)
        draw();
}

std::optional<FileChoice> ConsoleObserver::chooseFile()
{
    if (Interruption::requested())
        m_cancel.set();
    if (m_cancel.isSet() || !m_file)
        return std::nullopt;
    // A workbook holds so many rows; more is refused before a byte is written.
    if (m_file->type == FileType::Excel && m_rowsBuilt && m_rowsBuilt() > kWorkbookRows) {
        // m_rowsBuilt is called again here for the message, so the count shown is the one at this
        // moment.
        m_refusal = QStringLiteral("the export has %1 rows, and an Excel 97-2003 workbook holds at most %2: "
                                   "choose csv, txt or htm")
                        .arg(grouped(m_rowsBuilt()), grouped(kWorkbookRows));
        return std::nullopt;
    }
    return m_file;
}

bool ConsoleObserver::confirmOverwrite(const QString &path)
{
    // The refusal is kept so that the caller can report why a cancelled run wrote nothing.
    if (!m_settings.force)
        m_refusal = QStringLiteral("%1 exists: give --force to replace it").arg(path);
    return m_settings.force;
}

bool ConsoleObserver::lockWaiting(const QString &table)
{
    // Tells of a wait only once until lockWaitEnded, and clears the progress line first so the
    // message starts on a clean line.
    if (!m_waiting && m_settings.tellWaits) {
        finish();
        std::fprintf(stderr, "tallyport-export: waiting for table %s, which another program of the suite "
                             "has locked\n",
                     qPrintable(table));
    }
    m_waiting = true;
    // Returns false once a signal has been noted.
    return !Interruption::requested();
}

void ConsoleObserver::lockWaitEnded()
{
    m_waiting = false;
}

void ConsoleObserver::draw()
{
    if (!m_settings.progressLine)
        return;
    m_lastDrawn.start();
    // The phase time is counted as at least 1 ms, so the rate never divides by zero just after
    // phaseStarted.
    const double seconds = std::max<qint64>(m_phaseClock.elapsed(), 1) / 1000.0;
    QString line;
    if (m_phase == Phase::Building) {
        const int rows = m_rowsBuilt ? m_rowsBuilt() : 0;
        line = QStringLiteral("Building   %1 gift lines, contributor %2 of %3, %4 lines/s")
                   .arg(grouped(rows), grouped(m_position), grouped(std::max(m_maximum - 1, 0)),
                        grouped(qint64(rows / seconds)));
    } else {
        line = QStringLiteral("Writing    %1 of %2 rows, %3 rows/s")
                   .arg(grouped(m_position), grouped(m_maximum), grouped(qint64(m_position / seconds)));
    }
    // The carriage return and the erase-to-end escape overwrite the previous line in place.
    std::fprintf(stderr, "\r\033[K%s", qPrintable(line));
    std::fflush(stderr);
    m_lineShown = true;
}

void ConsoleObserver::finish()
{
    // Does nothing unless draw has shown a line, so calling it twice, or from the destructor after
    // an explicit call, prints nothing more.
    if (!m_lineShown)
        return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    m_lineShown = false;
}
