// The dialog library kvhtml loads for its new-task, edit-task and completion-message modes.

#include "checks/http/HttpTaskRecord.h"
#include "checks/http/gui/HttpTaskDialog.h"
#include "modulekit/gui/module_gui_entry.h"

extern "C" __attribute__((visibility("default"))) int KvModuleGuiMain(int argc, char** argv,
                                                                      ModuleGuiRequest* request) {
    return RunModuleGuiEntry(argc, argv, request, kHtmlIdentity,
                             [](const ModuleGuiRequest& dialogRequest, void* record) {
                                 return RunHttpTaskDialog(dialogRequest,
                                                          *static_cast<CHttpTaskRecord*>(record));
                             });
}
