// The dialog library kvping loads for its new-task, edit-task and completion-message modes.

#include "checks/ping/PingTaskRecord.h"
#include "checks/ping/gui/PingTaskDialog.h"
#include "modulekit/gui/module_gui_main.h"
#include "modulekit/module_gui.h"
#include "modulekit/module_identity.h"

extern "C" __attribute__((visibility("default"))) int KvModuleGuiMain(int argc, char** argv,
                                                                      ModuleGuiRequest* request) {
    return ModuleGuiMain(argc, argv, request, kPingIdentity, [](const ModuleGuiRequest& shown) {
        return RunPingTaskDialog(shown, *static_cast<CPingTaskRecord*>(shown.record));
    });
}
