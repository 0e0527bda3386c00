// The fund picker over a fund table of many funds (10,000 unless given):
// opening the dialog and closing it again, Add all followed by Remove all,
// and Add over every row selected. Prints the median and the slowest of the
// runs, in milliseconds.
//
//   bench_fund_selection [funds] [runs]
//
// Run with QT_QPA_PLATFORM=offscreen when no display is at hand.

#include "data/Catalogue.h"
#include "data/Engine.h"
#include "data/Table.h"
#include "dialogs/CustDualList.h"
#include "dialogs/FundGrid.h"
#include "dialogs/FundTableModel.h"
#include "FormChild.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Stats {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    double median() const
    {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    double max() const { return *std::max_element(values.begin(), values.end()); }
};

double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

void print(const char *what, const Stats &s)
{
    std::printf("%-34s median %8.1f ms   slowest %8.1f ms\n", what, s.median(), s.max());
}

void writeFunds(int count)
{
    data::Table t;
    data::catalogue::bindToData(t, data::catalogue::kFunds);
    t.createTable(data::catalogue::awcbtabl());
    t.open();
    t.startTransaction();
    for (int i = 1; i <= count; ++i) {
        t.append();
        t.fieldByName(QStringLiteral("Fund_Number")).setAsInteger(i);
        // Codes out of number order, so that the grid really sorts.
        t.fieldByName(QStringLiteral("Fund_Code")).setAsString(QString::number((i * 7919) % 100000));
        t.fieldByName(QStringLiteral("Fund_Description"))
            .setAsString(QStringLiteral("Fund %1 - %2").arg(count - i).arg(i % 100, 2, 10, QLatin1Char('0')));
        t.post();
    }
    t.commit();
    t.close();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int funds = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    data::Database database(data::Session::defaultSession(),
                            QString::fromLatin1(data::catalogue::kDataAlias), dir.path());
    writeFunds(funds);
    std::printf("%d funds, %d runs\n", funds, runs);

    Stats open, addAll, removeAll, addSelected;
    for (int run = 0; run < runs; ++run) {
        // Through the entry routine: until the dialog is up, closed at once.
        StringList list;
        QTimer closer;
        closer.setInterval(0);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto *dlg = qobject_cast<TfrmFundSelection *>(QApplication::activeModalWidget())) {
                closer.stop();
                dlg->close();
            }
        });
        closer.start();
        QElapsedTimer t;
        t.start();
        ShowFundSelection(-1, list);
        open.add(msSince(t));

        TfrmFundSelection dlg;
        dlg.show();
        QApplication::processEvents();
        t.restart();
        dlg.btnAddAllRecClick();
        QApplication::processEvents();
        addAll.add(msSince(t));
        if (dlg.DestinationCount() != funds)
            std::fprintf(stderr, "Add all gave %d entries\n", dlg.DestinationCount());
        t.restart();
        dlg.btnRemoveAllRecClick();
        QApplication::processEvents();
        removeAll.add(msSince(t));

        child<FundGrid>(dlg, "dxFund")->selectAll();
        t.restart();
        dlg.btnAddRecClick();
        QApplication::processEvents();
        addSelected.add(msSince(t));
        dlg.close();
    }
    print("open and close", open);
    print("Add all", addAll);
    print("Remove all", removeAll);
    print("Add with every row selected", addSelected);
    return 0;
}
