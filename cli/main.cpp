// tallyport-export: the export of Tallyport's window from the command line.
// Needs no display: scheduled runs work where no desktop session is.

#include "cli/ExportCommand.h"
#include "spreadsheet/ExcelServer.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The spreadsheet the Excel writer drives answers to the name it asks for.
    spreadsheet::registerApplication();
    return runExportCommand(app.arguments().mid(1));
}
