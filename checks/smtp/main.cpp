#include "checks/smtp/SmtpModuleApp.h"
#include "modulekit/exit_codes.h"

int main(int argc, char** argv) {
    try {
        CSmtpModuleApp app;
        app.InitInstance(argc, argv);
        return app.ExitInstance();
    } catch (...) {
        // Nothing was written for sure, so report it as a failed write.
        return kExitWriteFailed;
    }
}
