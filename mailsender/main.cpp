#include "mailsender/MailSenderApp.h"
#include "mailsender/exit_codes.h"

int main(int argc, char** argv) {
    try {
        CMailSenderApp app;
        app.InitInstance(argc, argv);
        return app.ExitInstance();
    } catch (...) {
        // The spool may already be gone; no entry was written for sure.
        return kMailExitWriteFailed;
    }
}
