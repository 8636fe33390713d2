// The installer program kvinstall.

#include "installer/InstallerApp.h"
#include "platform/gui/gui_application.h"

#include <cstdio>
#include <string>

// Exits with status 1 and the reason on standard error when no graphical session can be used;
// otherwise returns ExitInstance's result after InitInstance.
int main(int argc, char** argv) {
    std::string reason;
    if (!platform::CanStartGui(&reason)) {
        std::fprintf(stderr, "kvinstall: %s\n", reason.c_str());
        return 1;
    }
    CInstallerApp app(argc, argv);
    app.InitInstance();
    return app.ExitInstance();
}
