// Throughput of the comma-delimited, fixed-length and HTML writers on an
// extract table of a million gift lines (or the count given).
//
//   bench_writers [rows] [runs] [folder]
//
// Builds the extract in a temporary folder (or the one given), then writes it
// with each writer a few times and prints min / median seconds, MB/s and
// rows/s, with the processor time (steadier on a busy machine). Next to them:
// the stream alone on lines from memory, a walk of the table alone, and a
// walk that only reads the text forms, which show what the writers add.

#include "bench/common/BenchExtract.h"
#include "platform/Regional.h"
#include "writers/CommaDelimited.h"
#include "writers/ExportContext.h"
#include "writers/ExportStream.h"
#include "writers/ExtractObject.h"
#include "writers/FixedLength.h"
#include "writers/Html.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

using bench::Figures;
using bench::measure;

void print(const char *label, const Figures &f, int rows)
{
    std::printf("%-36s %7.3f / %7.3f s  cpu %7.3f s  %6.2f M rows/s", label, f.minSeconds,
                f.medianSeconds, f.minCpuSeconds, rows / f.minSeconds / 1e6);
    if (f.bytes > 0)
        std::printf("  %7.1f MB/s (cpu %7.1f MB/s)  %7.1f MB", double(f.bytes) / f.minSeconds / 1e6,
                    double(f.bytes) / f.minCpuSeconds / 1e6, double(f.bytes) / 1e6);
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rows = args.size() > 1 ? args[1].toInt() : 1000000;
    const int runs = args.size() > 2 ? args[2].toInt() : 3;
    QTemporaryDir temporary;
    const QString folder = args.size() > 3 ? args[3] : temporary.path();

    platform::setRegionalOverride(platform::RegionalSettings::unitedStates());
    bench::ExtractTable extract(folder, rows);
    data::Table &table = extract.table();
    std::printf("extract of %d rows built in %.2f s; min / median of %d runs\n", table.recordCount(),
                extract.buildSeconds(), runs);

    const TExtractList columns = bench::extractColumns();

    // The writers' own path without the table: text forms already in hand,
    // turned into code page bytes, buffered and written to the file.
    print("stream only (CSV lines from memory)", measure(runs, [&] {
        const QString path = folder + QStringLiteral("/bench.stream");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            return qint64(0);
        const QString values[] = {QStringLiteral("123456"), QStringLiteral("P123456"),
                                  QStringLiteral("1/15/2005"), QStringLiteral("125.5")};
        writers::ExportStream out(file, path);
        for (int i = 0; i < rows; ++i) {
            for (int c = 0; c < 4; ++c) {
                if (c > 0)
                    out.appendChar(',');
                out.appendQuotedText(values[c]);
            }
            out.endLine();
        }
        out.flush();
        file.close();
        const qint64 size = QFileInfo(path).size();
        QFile::remove(path);
        return size;
    }), rows);

    print("walk only (first/next/eof)", measure(runs, [&] {
        for (table.first(); !table.eof(); table.next()) {
        }
        return qint64(0);
    }), rows);

    print("walk + text forms (no file)", measure(runs, [&] {
        std::vector<data::Field> fields;
        for (const TExtractObject &c : columns)
            fields.push_back(table.fieldByName(c.fieldName));
        for (table.first(); !table.eof(); table.next()) {
            for (const data::Field &f : fields)
                (void)f.asString();
        }
        return qint64(0);
    }), rows);

    CancelFlag cancel;
    ExportContext context(cancel);   // the default throttled hook, as in the window
    const auto writeWith = [&](const QString &name, const std::function<void(const QString &)> &writer) {
        return [&, name, writer] {
            const QString path = folder + QLatin1Char('/') + name;
            QFile::remove(path);
            writer(path);
            return QFileInfo(path).size();
        };
    };
    print("WriteCommaDelimited (quoted)", measure(runs, writeWith(QStringLiteral("bench.csv"), [&](const QString &p) {
        WriteCommaDelimited(p, columns, table, true, context);
    })), rows);
    print("WriteFixedLength", measure(runs, writeWith(QStringLiteral("bench.txt"), [&](const QString &p) {
        WriteFixedLength(p, columns, table, context);
    })), rows);
    print("WriteHtml", measure(runs, writeWith(QStringLiteral("bench.htm"), [&](const QString &p) {
        WriteHtml(p, columns, table, context);
    })), rows);
    for (const char *name : {"bench.csv", "bench.txt", "bench.htm"})
        QFile::remove(folder + QLatin1Char('/') + QLatin1String(name));
    return 0;
}
