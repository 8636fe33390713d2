// The dialog library kvport loads for its new-task, edit-task and completion-message modes.

#include "checks/port/PortTaskRecord.h"
#include "checks/port/gui/PortTaskDialog.h"
#include "modulekit/gui/module_gui_main.h"
#include "modulekit/module_gui.h"
#include "modulekit/module_identity.h"

extern "C" __attribute__((visibility("default"))) int KvModuleGuiMain(int argc, char** argv,
                                                                      ModuleGuiRequest* request) {
    return ModuleGuiMain(argc, argv, request, kPortIdentity, [](const ModuleGuiRequest& shown) {
        return RunPortTaskDialog(shown, *static_cast<CPortTaskRecord*>(shown.record));
    });
}
