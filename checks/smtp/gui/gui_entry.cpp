// The dialog library kvsmtp loads for its new-task, edit-task and completion-message modes.

#include "checks/smtp/SmtpTaskRecord.h"
#include "checks/smtp/gui/SmtpTaskDialog.h"
#include "modulekit/gui/module_gui_main.h"
#include "modulekit/module_gui.h"
#include "modulekit/module_identity.h"

extern "C" __attribute__((visibility("default"))) int KvModuleGuiMain(int argc, char** argv,
                                                                      ModuleGuiRequest* request) {
    return ModuleGuiMain(argc, argv, request, kSmtpIdentity, [](const ModuleGuiRequest& shown) {
        return RunSmtpTaskDialog(shown, *static_cast<CSmtpTaskRecord*>(shown.record));
    });
}
