// The workbook export of 65,536 gift lines (or the count given) through
// WriteExcel and the spreadsheet server, next to two things a user could do
// instead in the same run: python3-xlwt writing the same rows as strings with
// the same fills, bold column and widths, and LibreOffice headless converting
// the same rows from comma-delimited text to .xls.
//
//   bench_excel [rows] [runs] [folder]
//
// Prints min / median seconds of each and the ratios of the medians; where the
// tool's time goes (the writer's own walk and calls against a server that does
// nothing, and the real server's time by member); and the peak memory that a
// workbook export adds, for the real server and for the do-nothing one, at
// three sizes, each measured in a fresh process.

#include "bench/common/BenchExtract.h"
#include "platform/Automation.h"
#include "platform/Regional.h"
#include "spreadsheet/ExcelServer.h"
#include "writers/CommaDelimited.h"
#include "writers/ExcelWorkbook.h"
#include "writers/ExportContext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>
#include <map>

namespace {

using platform::automation::Dispatch;
using platform::automation::DispatchRef;
using platform::automation::InvokeKind;
using platform::automation::Variant;
using platform::automation::VarType;

const QString kProgId = QStringLiteral("Excel.Application");

// Answers what the writer reads (a count, a sheet name, a version) and every
// other get with itself, and keeps nothing: what is left of the export's time
// and memory is the writer's own.
class NullServer : public Dispatch, public std::enable_shared_from_this<NullServer> {
public:
    enum { Other, Count, Name, Version };
    int memberId(const QString &name) override
    {
        if (name.compare(QLatin1String("Count"), Qt::CaseInsensitive) == 0)
            return Count;
        if (name.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0)
            return Name;
        if (name.compare(QLatin1String("Version"), Qt::CaseInsensitive) == 0)
            return Version;
        return Other;
    }
    Variant invoke(int id, InvokeKind kind, platform::automation::Arguments, const QList<int> &) override
    {
        switch (id) {
        case Count: return Variant::i4(1);
        case Name: return Variant::string(QStringLiteral("Sheet1"));
        case Version: return Variant::string(QStringLiteral("16.0"));
        default: break;
        }
        if (kind == InvokeKind::PropertyPut || kind == InvokeKind::Method)
            return {};
        return Variant::dispatch(shared_from_this());
    }
};

// The real server with the time of each call added to its member's total.
class TimedDispatch : public Dispatch {
public:
    struct Totals {
        std::map<QString, std::pair<double, qint64>> byMember;   // seconds, calls
    };
    TimedDispatch(DispatchRef inner, std::shared_ptr<Totals> totals)
        : m_inner(std::move(inner)), m_totals(std::move(totals)) {}

    int memberId(const QString &name) override
    {
        const int id = m_inner->memberId(name);
        if (id >= 0)
            m_names[id] = name;
        return id;
    }
    Variant invoke(int id, InvokeKind kind, platform::automation::Arguments args, const QList<int> &named) override
    {
        QElapsedTimer timer;
        timer.start();
        Variant result = m_inner->invoke(id, kind, args, named);
        auto &slot = m_totals->byMember[m_names.value(id)];
        slot.first += double(timer.nsecsElapsed()) / 1e9;
        ++slot.second;
        if (result.type() == VarType::Dispatch)
            return Variant::dispatch(std::make_shared<TimedDispatch>(result.toDispatch(), m_totals));
        return result;
    }

private:
    DispatchRef m_inner;
    std::shared_ptr<Totals> m_totals;
    QHash<int, QString> m_names;
};

// Runs another program to its end; its chatter is shown only when it fails.
int runQuietly(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    p.waitForFinished(-1);
    const int code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    if (code != 0)
        std::fprintf(stderr, "%s failed (%d):\n%s\n", qPrintable(program), code, p.readAll().constData());
    return code;
}

void print(const char *label, const bench::Figures &f, int rows)
{
    std::printf("%-40s %7.3f / %7.3f s  cpu %7.3f s  %8.0f rows/s\n", label, f.minSeconds, f.medianSeconds,
                f.minCpuSeconds, rows / f.minSeconds);
    std::fflush(stdout);
}

qint64 statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Peak resident memory in kB that one workbook export adds, in this process.
int memoryChild(int rows, bool nullServer)
{
    QTemporaryDir folder;
    bench::ExtractTable extract(folder.path(), rows);
    const TExtractList columns = bench::extractColumns();
    if (nullServer)
        platform::automation::registerServer(kProgId, [] { return DispatchRef(std::make_shared<NullServer>()); });
    else
        spreadsheet::registerApplication();
    CancelFlag cancel;
    ExportContext context(cancel);
    context.beforeRecord = [] {};
    const QString path = folder.path() + QStringLiteral("/memory.xls");
    // Starts the peak afresh, so that building the extract does not count.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    const qint64 before = statusKb("VmRSS");
    try {
        WriteExcel(path, columns, extract.table(), context);
    } catch (const std::exception &) {
        // The do-nothing server saves no file; its figure is still the writer's.
    }
    std::printf("%lld\n", statusKb("VmHWM") - before);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    platform::setRegionalOverride(platform::RegionalSettings::unitedStates());
    if (args.value(1) == QStringLiteral("--memory"))
        return memoryChild(args.value(2).toInt(), args.value(3) == QStringLiteral("--null"));

    const int rows = args.size() > 1 ? args[1].toInt() : 65536;
    const int runs = args.size() > 2 ? args[2].toInt() : 3;
    QTemporaryDir temporary;
    const QString folder = args.size() > 3 ? args[3] : temporary.path();

    bench::ExtractTable extract(folder, rows);
    data::Table &table = extract.table();
    const TExtractList columns = bench::extractColumns();
    std::printf("extract of %d rows built in %.2f s; min / median of %d runs\n", table.recordCount(),
                extract.buildSeconds(), runs);

    CancelFlag cancel;
    ExportContext context(cancel);   // the default throttled hook, as in the window
    const QString csv = folder + QStringLiteral("/bench.csv");
    QFile::remove(csv);
    WriteCommaDelimited(csv, columns, table, true, context);

    const QString xls = folder + QStringLiteral("/bench.xls");
    const auto writeExcel = [&] {
        QFile::remove(xls);
        WriteExcel(xls, columns, table, context);
        return QFileInfo(xls).size();
    };

    spreadsheet::registerApplication();
    const bench::Figures tool = bench::measure(runs, writeExcel);
    print("WriteExcel and the spreadsheet server", tool, rows);

    // Where the time goes.
    platform::automation::registerServer(kProgId, [] { return DispatchRef(std::make_shared<NullServer>()); });
    const bench::Figures writerOnly = bench::measure(runs, [&] {
        try {
            writeExcel();
        } catch (const std::exception &) {
            // It saves no file, which the writer reports; the time is what counts.
        }
        return qint64(0);
    });
    const auto totals = std::make_shared<TimedDispatch::Totals>();
    platform::automation::registerServer(kProgId, [totals] {
        return DispatchRef(std::make_shared<TimedDispatch>(spreadsheet::createApplication(), totals));
    });
    writeExcel();
    double serverSeconds = 0;
    for (const auto &[name, slot] : totals->byMember)
        serverSeconds += slot.first;
    std::printf("  the writer's walk and calls, server doing nothing  %7.3f s median  (%4.1f %% of the tool)\n",
                writerOnly.medianSeconds, 100.0 * writerOnly.medianSeconds / tool.medianSeconds);
    std::printf("  inside the server (one timed run)                  %7.3f s\n", serverSeconds);
    for (const auto &[name, slot] : totals->byMember)
        std::printf("    %-12s %9lld calls  %7.3f s  %6.0f ns a call\n", qPrintable(name), slot.second, slot.first,
                    slot.first / double(slot.second) * 1e9);
    spreadsheet::registerApplication();

    // What a user could do instead.
    double xlwtMedian = 0;
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    if (!python.isEmpty() && QProcess::execute(python, {QStringLiteral("-c"), QStringLiteral("import xlwt")}) == 0) {
        const bench::Figures f = bench::measure(runs, [&] {
            QFile::remove(folder + QStringLiteral("/xlwt.xls"));
            runQuietly(python, {QStringLiteral(BENCH_EXCEL_XLWT_SCRIPT), csv, folder + QStringLiteral("/xlwt.xls")});
            return QFileInfo(folder + QStringLiteral("/xlwt.xls")).size();
        });
        print("python3-xlwt, same strings and looks", f, rows);
        xlwtMedian = f.medianSeconds;
    } else {
        std::printf("python3-xlwt                             not installed\n");
    }

    double officeMedian = 0;
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (!office.isEmpty()) {
        QTemporaryDir profile;
        const QString outDir = folder + QStringLiteral("/office");
        const QStringList officeArgs{
            QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
            QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("xls"),
            QStringLiteral("--outdir"), outDir, csv};
        runQuietly(office, officeArgs);   // the first start makes the profile
        const bench::Figures f = bench::measure(runs, [&] {
            QFile::remove(outDir + QStringLiteral("/bench.xls"));
            runQuietly(office, officeArgs);
            return QFileInfo(outDir + QStringLiteral("/bench.xls")).size();
        });
        print("LibreOffice headless, CSV to .xls", f, rows);
        officeMedian = f.medianSeconds;
    } else {
        std::printf("LibreOffice                              not installed\n");
    }
    if (xlwtMedian > 0)
        std::printf("tool / xlwt         %.3f  (target at most 0.25)\n", tool.medianSeconds / xlwtMedian);
    if (officeMedian > 0)
        std::printf("tool / LibreOffice  %.3f  (target at most 0.1)\n", tool.medianSeconds / officeMedian);

    // Memory, each size in a process of its own.
    std::printf("peak memory an export adds (MB):  rows   server   writer alone\n");
    for (int n : {rows / 4, rows / 2, rows}) {
        double mb[2] = {0, 0};
        for (int nullServer = 0; nullServer < 2; ++nullServer) {
            QProcess child;
            QStringList childArgs{QStringLiteral("--memory"), QString::number(n)};
            if (nullServer)
                childArgs << QStringLiteral("--null");
            child.start(app.applicationFilePath(), childArgs);
            child.waitForFinished(-1);
            mb[nullServer] = child.readAllStandardOutput().trimmed().toDouble() / 1024.0;
        }
        std::printf("                                 %6d  %7.1f  %7.1f\n", n, mb[0], mb[1]);
    }
    QFile::remove(csv);
    QFile::remove(xls);
    return 0;
}
