// Renders the login dialog, the main window, the two pickers and the save dialog, against a demo suite
// installation, to PNG files in the folder given on the command line.
//   screenshots [--today YYYY-MM-DD] FOLDER [NAME...]
// --today fixes the day the windows and the demo's gifts take as today; names (main-window,
// login, ...) limit the files written to those. The package's screenshot is made this way.

#include "DemoSuite.h"
#include "FormChild.h"
#include "connect/CustomConnect.h"
#include "controls/FormFonts.h"
#include "dialogs/CustDualList.h"
#include "dialogs/DualList.h"
#include "dialogs/FundGrid.h"
#include "extract/DirectoryList.h"
#include "extract/Main.h"
#include "extract/rptExtracts.h"
#include "login/login.h"
#include "gui/Application.h"
#include "platform/Clock.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

namespace {
// The names asked for on the command line; none means every one.
QStringList wanted;

bool save(QWidget &w, const QString &file)
{
    if (!wanted.isEmpty() && !wanted.contains(QFileInfo(file).completeBaseName()))
        return true;
    w.show();
    QApplication::processEvents();
    const bool ok = w.grab().save(file);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(file));
    return ok;
}
} // namespace

int main(int argc, char **argv)
{
    gui::Application app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    DemoSuite::Options options;
    if (args.size() >= 2 && args.first() == QLatin1String("--today")) {
        const QDate today = QDate::fromString(args.at(1), Qt::ISODate);
        if (!today.isValid()) {
            std::fprintf(stderr, "--today wants a date as YYYY-MM-DD, not %s\n", qPrintable(args.at(1)));
            return 2;
        }
        platform::setTodayOverride(today);
        options.today = today;
        args = args.mid(2);
    }
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: screenshots [--today YYYY-MM-DD] <output folder> [name...]\n");
        return 2;
    }
    // Absolute: the save dialog's folder list moves the current directory.
    const QString out = QDir(args.takeFirst()).absolutePath();
    wanted = args;
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(out));
        return 1;
    }
    gui::Application::setTitle(QStringLiteral("Tallyport"));
    const QString family = LoadFormFonts();
    std::printf("form font: %s\n", qPrintable(family));

    QTemporaryDir dir;
    const DemoSuite::Installation inst = DemoSuite::write(dir.filePath(QStringLiteral("suite")), options);
    inst.applyEnvironment();
    GetConnection();

    bool ok = true;
    {
        TfrmLogin login;
        login.setWindowTitle(QStringLiteral("Login to Tallyport"));
        child<QLineEdit>(login, "edtName")->setText(QStringLiteral("admin"));
        child<QLineEdit>(login, "edtPassword")->setText(QStringLiteral("admin"));
        ok &= save(login, QDir(out).filePath(QStringLiteral("login.png")));
    }
    {
        TfrmMain main;
        ok &= save(main, QDir(out).filePath(QStringLiteral("main-window.png")));
        // The progress controls as an export shows them.
        QLabel *status = child<QLabel>(main, "lblSimpleText");
        QProgressBar *progress = child<QProgressBar>(main, "pb1");
        QPushButton *cancel = child<QPushButton>(main, "btnCancel");
        status->setText(QStringLiteral("Building File"));
        progress->setMaximum(10);
        progress->setValue(4);
        progress->show();
        cancel->show();
        ok &= save(main, QDir(out).filePath(QStringLiteral("main-exporting.png")));
        status->clear();
        progress->hide();
        cancel->hide();

        // The synod picker over the demo's organisations, two of them chosen.
        TfrmSelection picker;
        picker.sourceEntries().addAll(main.FOrganizations.entries());
        for (int i = 1; i < 3 && i < main.FOrganizations.count(); ++i)
            picker.destinationEntries().add(main.FOrganizations.strings(i));
        picker.setCaptions(QStringLiteral("Synods"), QStringLiteral("Selected\rSynods"));
        picker.Limit = main.FOrganizations.count();
        ok &= save(picker, QDir(out).filePath(QStringLiteral("synod-picker.png")));
        picker.close();
        main.close();
    }
    {
        TfrmExtract extract;
        child<TDirectoryListBox>(extract, "dlbDirectory")->setDirectory(GetDefaultFolder());
        QComboBox *type = child<QComboBox>(extract, "cbFileType");
        type->setCurrentIndex(type->count() - 1);
        ok &= save(extract, QDir(out).filePath(QStringLiteral("save-extract.png")));
    }
    {
        // Two funds chosen, a third row selected in the grid.
        TfrmFundSelection funds;
        funds.show();
        QApplication::processEvents();
        FundGrid *grid = child<FundGrid>(funds, "dxFund");
        grid->selectRow(2);
        funds.btnAddRecClick();
        grid->selectRow(0);
        funds.btnAddRecClick();
        grid->selectRow(3);
        ok &= save(funds, QDir(out).filePath(QStringLiteral("fund-selection.png")));
        funds.btnRemoveAllRecClick();
        ok &= save(funds, QDir(out).filePath(QStringLiteral("fund-selection-empty.png")));
        // An incremental search under way in the Description column.
        grid->setCurrentIndex(grid->model()->index(0, 1));
        grid->keyboardSearch(QStringLiteral("e"));
        grid->keyboardSearch(QStringLiteral("a"));
        ok &= save(funds, QDir(out).filePath(QStringLiteral("fund-selection-search.png")));
    }
    FreeConnection();
    return ok ? 0 : 1;
}
