// The dialog library kvhtml loads for its new-task, edit-task and completion-message modes.

#include "checks/http/HttpTaskRecord.h"
#include "checks/http/gui/HttpTaskDialog.h"
#include "modulekit/gui/module_gui_main.h"
#include "modulekit/module_gui.h"
#include "modulekit/module_identity.h"

extern "C" __attribute__((visibility("default"))) int KvModuleGuiMain(int argc, char** argv,
                                                                      ModuleGuiRequest* request) {
    return ModuleGuiMain(argc, argv, request, kHtmlIdentity, [](const ModuleGuiRequest& shown) {
        return RunHttpTaskDialog(shown, *static_cast<CHttpTaskRecord*>(shown.record));
    });
}
