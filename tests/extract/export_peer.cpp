// Another copy of the tool on the same installation, exporting on its own:
// it claims an extract table, builds the gifts of every person in the date
// range and writes them as comma-delimited text, as the window does.
//
//   export_peer FROM TO OUTPUT [--pause]
//
// Says "claimed <table>", "built" and "written" on standard output as it
// goes; with --pause it waits for a line on standard input after each, so
// that a test can act in between.

#include "connect/CustomConnect.h"
#include "data/Table.h"
#include "job/ExportTables.h"
#include "job/ExtractBuilder.h"
#include "job/ExtractClaim.h"
#include "writers/CommaDelimited.h"
#include "writers/ExportContext.h"

#include <QCoreApplication>
#include <QDate>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

void waitForLine()
{
    std::string line;
    std::getline(std::cin, line);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    const bool pause = args.contains(QStringLiteral("--pause"));
    try {
        GetConnection();
        // The tables as the command line binds them.
        OwnExportTables own;
        data::Table &gifts = own.gifts;
        data::Table &extract = own.extract;

        ExtractClaim claim;
        claim.setUpTable(extract);
        say(QStringLiteral("claimed ") + claim.tableName());
        if (pause)
            waitForLine();

        CancelFlag cancel;
        ExtractBuilder builder(own.tables(), cancel);
        builder.choices.from = QDate::fromString(args[1], Qt::ISODate);
        builder.choices.to = QDate::fromString(args[2], Qt::ISODate);
        builder.choices.contributors = ContributorsChoice::People;
        builder.beforeContributor = [&gifts] { gifts.releaseReadLock(); };
        builder.Build();
        say(QStringLiteral("built"));
        if (pause)
            waitForLine();

        TExtractList columns;
        for (int i = 1; i < extract.fieldCount(); ++i)
            columns.append(TExtractObject{QString(), extract.field(i).fieldName()});
        ExportContext context(cancel);
        context.beforeRecord = {};
        context.confirmOverwrite = [](const QString &) {};
        extract.setHoldReadLock(true);
        WriteCommaDelimited(args[3], columns, extract, true, context);
        extract.setHoldReadLock(false);
        say(QStringLiteral("written"));
        if (pause)
            waitForLine();

        claim.removeTable(extract);
    } catch (const platform::Error &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    FreeConnection();
    return 0;
}
