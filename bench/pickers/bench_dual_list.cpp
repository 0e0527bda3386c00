// Speed of the dual-list picker with many organisations.
//
//   bench_dual_list [entries] [runs]
//
// Opens the picker through ShowSelection and closes it again, once with
// nothing chosen and once with every entry chosen (the main window's state
// before anything was saved), then runs Add all followed by Remove all on a
// shown dialog. Prints min / median milliseconds of the runs (default 10,000
// entries, 5 runs). Runs headless unless a platform is set.

#include "dialogs/DualList.h"
#include "controls/zeltButtons.h"
#include "FormChild.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

struct Org : ListObject {
    explicit Org(int i) : id(i) {}
    int id;
};

struct Figures {
    std::vector<double> ms;
    void print(const char *what) const
    {
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        std::printf("%-44s min %8.1f ms   median %8.1f ms\n", what, s.front(), s[s.size() / 2]);
    }
};

double timed(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

// The call returns once the dialog has been shown and closed with its Close
// button.
double openAndClose(const StringList &source, StringList destination)
{
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *f = qobject_cast<TfrmSelection *>(QApplication::activeModalWidget()); f && f->isVisible()) {
            poll.stop();
            child<TzeltButton>(*f, "btnClose")->click();
        }
    });
    poll.start();
    return timed([&] {
        ShowSelection(QStringLiteral("Synods"), source.count(), false, source, destination, 0);
    });
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int entries = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    std::vector<std::unique_ptr<Org>> orgs;
    StringList source;
    for (int i = 0; i < entries; ++i) {
        orgs.push_back(std::make_unique<Org>(i));
        source.add(QStringLiteral("Congregation %1, Synod %2").arg(i, 5, 10, QLatin1Char('0')).arg(i % 37),
                   orgs.back().get());
    }
    StringList none;

    Figures openNone, openAll, addAll, removeAll;
    for (int run = 0; run < runs; ++run) {
        openNone.ms.push_back(openAndClose(source, none));
        openAll.ms.push_back(openAndClose(source, source));

        TfrmSelection f;
        f.sourceEntries().addAll(source.entries());
        f.setCaptions(QStringLiteral("Synods"), QStringLiteral("Selected\rSynods"));
        f.Limit = entries;
        f.show();
        QApplication::processEvents();
        TzeltButton *addAllButton = child<TzeltButton>(f, "btnAddAllRec");
        TzeltButton *removeAllButton = child<TzeltButton>(f, "btnRemoveAllRec");
        addAll.ms.push_back(timed([&] {
            addAllButton->click();
            QApplication::processEvents();
        }));
        if (f.destinationEntries().count() != entries)
            std::fprintf(stderr, "Add all moved %d of %d entries\n", f.destinationEntries().count(), entries);
        removeAll.ms.push_back(timed([&] {
            removeAllButton->click();
            QApplication::processEvents();
        }));
        if (f.sourceEntries().count() != entries)
            std::fprintf(stderr, "Remove all returned %d of %d entries\n", f.sourceEntries().count(), entries);
        f.close();
    }
    std::printf("dual-list picker, %d entries, %d runs\n", entries, runs);
    openNone.print("open and close, nothing chosen");
    openAll.print("open and close, every entry chosen");
    addAll.print("Add all");
    removeAll.print("Remove all");
    return 0;
}
