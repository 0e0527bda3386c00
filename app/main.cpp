#include "app/Startup.h"
#include "controls/FormFonts.h"
#include "extract/Main.h"
#include "login/login.h"
#include "spreadsheet/ExcelServer.h"
#include "gui/Application.h"

int main(int argc, char *argv[])
{
    gui::Application app(argc, argv);
    LoadFormFonts();
    // The spreadsheet the Excel writer drives answers to the name it asks for.
    spreadsheet::registerApplication();

    StartupHooks hooks;
    hooks.login = ExecuteLogin;
    hooks.createMainWindow = [] { return std::make_unique<TfrmMain>(); };
    hooks.clearCurrentUserName = ClearCurrentUserName;
    return runStartup(app, hooks);
}
