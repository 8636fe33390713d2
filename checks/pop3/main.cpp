#include "checks/pop3/Pop3ModuleApp.h"
#include "modulekit/exit_codes.h"

int main(int argc, char** argv) {
    try {
        CPop3ModuleApp app;
        app.InitInstance(argc, argv);
        return app.ExitInstance();
    } catch (...) {
        // Nothing was written for sure, so report it as a failed write.
        return kExitWriteFailed;
    }
}
