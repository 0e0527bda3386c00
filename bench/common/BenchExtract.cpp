/*
 * Builds a scratch extract table of random gift lines for the writer benchmarks and times repeated
 * runs. The ExtractTable constructor opens the data alias on the given folder, recreates the
 * extract table from the catalogue, fills it and keeps the fill time. measure calls a run the
 * given number of times and reports the minimum and median wall time, the minimum CPU time and the
 * bytes of the last run.
 */
#include "bench/common/BenchExtract.h"

#include "data/Catalogue.h"
#include "data/Engine.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <ctime>
#include <sys/resource.h>
#include <vector>

namespace bench {

namespace {

void fill(data::Table &table, int rows)
{
    // A fixed seed gives the same rows for the same row count, so runs and programs compare like
    // with like.
    QRandomGenerator random(20050115);
    const QDate start(2003, 1, 1);
    table.startTransaction();
    for (int i = 0; i < rows; ++i) {
        table.append();
        table.fieldByName(QStringLiteral("Congregation ID"))
            .setAsString(QString::number(100000 + random.bounded(50000)));
        const int fund = random.bounded(30);
        // Every third fund gets a number of at least two digits (fund 6 gives "42"); the others
        // get "P" and six or more digits (fund 1 gives "P104729").
        table.fieldByName(QStringLiteral("Project Description"))
            .setAsString(fund % 3 == 0 ? QStringLiteral("%1").arg(fund * 7, 2, 10, QLatin1Char('0'))
                                       : QStringLiteral("P%1").arg(fund * 104729 % 10000000, 6, 10,
                                                                  QLatin1Char('0')));
        // Gift dates fall in the 1095 days from 1 January 2003.
        table.fieldByName(QStringLiteral("Gift Date"))
            .setAsDateTime(QDateTime(start.addDays(random.bounded(3 * 365)), QTime(0, 0)));
        table.fieldByName(QStringLiteral("Gift Amount"))
            .setAsCurrency(data::Currency::fromRaw(qint64(random.bounded(1, 50000)) * 100));
        table.post();
    }
    table.commit();
}

} // namespace

ExtractTable::ExtractTable(const QString &folder, int rows)
    : m_database(std::make_unique<data::Database>(data::Session::defaultSession(),
                                                  QString::fromLatin1(data::catalogue::kDataAlias), folder))
{
    data::catalogue::bindToData(m_table, data::catalogue::kExtractTable);
    // A table left from an earlier run is dropped, so each build starts from the catalogue's
    // definition.
    if (m_table.exists())
        m_table.deleteTable();
    m_table.setScratch(true);   // as the main window opens its extract
    m_table.createTable(data::catalogue::extractTable());
    m_table.setIndexName(QString::fromLatin1(data::catalogue::kSortIndex));
    m_table.open();

    QElapsedTimer timer;
    timer.start();
    fill(m_table, rows);
    // Only the fill is timed, not the creating and opening.
    m_buildSeconds = double(timer.nsecsElapsed()) / 1e9;
}

ExtractTable::~ExtractTable()
{
    m_table.close();
}

TExtractList extractColumns()
{
    TExtractList columns;
    for (const char *name : {"Congregation ID", "Project Description", "Gift Date", "Gift Amount"})
        columns.append(TExtractObject{QString(), QString::fromLatin1(name)});
    return columns;
}

double cpuSeconds()
{
    // Children count once waited for, so a program run for comparison is
    // charged its own time.
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        for (const timeval &t : {usage.ru_utime, usage.ru_stime})
            total += double(t.tv_sec) + double(t.tv_usec) / 1e6;
    }
    return total;
}

Figures measure(int runs, const std::function<qint64()> &run)
{
    std::vector<double> seconds;
    std::vector<double> cpu;
    qint64 bytes = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        const double cpuStart = cpuSeconds();
        timer.start();
        // Only the last run's byte count is kept.
        bytes = run();
        seconds.push_back(double(timer.nsecsElapsed()) / 1e9);
        cpu.push_back(cpuSeconds() - cpuStart);
    }
    std::sort(seconds.begin(), seconds.end());
    std::sort(cpu.begin(), cpu.end());
    // For an even count the median is the upper middle value (four runs give index 2), and the
    // minimum wall time and minimum CPU time may come from different runs.
    return {seconds.front(), seconds[seconds.size() / 2], cpu.front(), bytes};
}

} // namespace bench
