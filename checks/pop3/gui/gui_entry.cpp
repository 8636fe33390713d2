// The dialog library kvpop3 loads for its new-task, edit-task and completion-message modes.

#include "checks/pop3/Pop3TaskRecord.h"
#include "checks/pop3/gui/Pop3TaskDialog.h"
#include "modulekit/gui/module_gui_main.h"
#include "modulekit/module_gui.h"
#include "modulekit/module_identity.h"

extern "C" __attribute__((visibility("default"))) int KvModuleGuiMain(int argc, char** argv,
                                                                      ModuleGuiRequest* request) {
    return ModuleGuiMain(argc, argv, request, kPop3Identity, [](const ModuleGuiRequest& shown) {
        return RunPop3TaskDialog(shown, *static_cast<CPop3TaskRecord*>(shown.record));
    });
}
