// How long tallyport-export takes to start: on an installation (the small
// demo: `make-demo-suite DIR --size small`), the whole process of a default
// export (the previous month, the saved choices) next to the time it reports
// for building and writing; what is left is the start-up before the first
// gift line is built: the connection, the login, the saved choices and the
// extract table. Also the bare process (--help) as the floor.
//
//   bench_cli_startup INSTALLATION [runs]

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_cli_startup INSTALLATION [runs]\n");
        return 2;
    }
    const QString root = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 9;
    const QString program = qEnvironmentVariableIsSet("TALLYPORT_EXPORT")
                                ? qEnvironmentVariable("TALLYPORT_EXPORT")
                                : QFileInfo(app.applicationDirPath() + "/../../cli/tallyport-export").absoluteFilePath();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_DIRS", root + "/etc/xdg");
    env.insert("XDG_CONFIG_HOME", root + "/home/.config");
    env.insert("APPDATA", root + "/home/AppData/Roaming");
    QTemporaryDir out;

    std::vector<double> bare, whole, reported;
    QString rows;
    for (int run = 0; run < runs; ++run) {
        QProcess p;
        p.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        p.start(program, {"--help"});
        p.waitForFinished(-1);
        bare.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        p.start(program, {"-u", "office", "-o", out.filePath("gifts.csv"), "--force"});
        p.waitForStarted();
        p.write("office\n");
        p.closeWriteChannel();
        p.waitForFinished(-1);
        whole.push_back(t.nsecsElapsed() / 1e6);
        const QString summary = QString::fromUtf8(p.readAllStandardOutput());
        const QRegularExpressionMatch m = QRegularExpression("^(\\d+) rows.* in ([0-9.]+) s").match(summary);
        if (!m.hasMatch()) {
            std::fprintf(stderr, "no summary: %s %s\n", qPrintable(summary), p.readAllStandardError().constData());
            return 1;
        }
        rows = m.captured(1);
        reported.push_back(m.captured(2).toDouble() * 1000);
    }
    const double startup = median(whole) - median(reported);
    std::printf("installation %s, %d runs, medians\n", qPrintable(root), runs);
    std::printf("bare process (--help)            %7.1f ms\n", median(bare));
    std::printf("default export, whole process    %7.1f ms   %s rows\n", median(whole), qPrintable(rows));
    std::printf("  of it building and writing     %7.1f ms\n", median(reported));
    std::printf("start-up to the first row built  %7.1f ms\n", startup);
    return 0;
}
