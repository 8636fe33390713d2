// The dialog library kvftp loads for its new-task, edit-task and completion-message modes.

#include "checks/ftp/FtpTaskRecord.h"
#include "checks/ftp/gui/FtpTaskDialog.h"
#include "modulekit/gui/module_gui_main.h"
#include "modulekit/module_gui.h"
#include "modulekit/module_identity.h"

extern "C" __attribute__((visibility("default"))) int KvModuleGuiMain(int argc, char** argv,
                                                                      ModuleGuiRequest* request) {
    return ModuleGuiMain(argc, argv, request, kFtpIdentity, [](const ModuleGuiRequest& shown) {
        return RunFtpTaskDialog(shown, *static_cast<CFtpTaskRecord*>(shown.record));
    });
}
