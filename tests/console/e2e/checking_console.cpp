// The console's own start-up pieces without the single-instance lock: the shared state with
// the installed categories, the main window, and checking switched on at once. The crash test
// runs it as a real process and kills it in the middle of a run.

#include "console/KVApp.h"
#include "console/MainFrame.h"
#include "console/Scheduler.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    CConsoleState state;
    state.categories().Load();
    CMainFrame frame;
    frame.show();
    frame.scheduler()->OnStartChecking();
    return app.exec();
}
