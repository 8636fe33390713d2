// The dialog library kvport loads for its new-task, edit-task and completion-message modes.

#include "checks/port/PortTaskRecord.h"
#include "checks/port/gui/PortTaskDialog.h"
#include "modulekit/gui/module_gui_entry.h"

// Exported with C linkage and default visibility so the loading program can find it by this exact
// name.
extern "C" __attribute__((visibility("default"))) int KvModuleGuiMain(int argc, char** argv,
                                                                      ModuleGuiRequest* request) {
    // The callback casts the opaque record pointer back, so whatever record the entry passes must
    // be a CPortTaskRecord.
    return RunModuleGuiEntry(argc, argv, request, kPortIdentity,
                             [](const ModuleGuiRequest& dialogRequest, void* record) {
                                 return RunPortTaskDialog(dialogRequest,
                                                          *static_cast<CPortTaskRecord*>(record));
                             });
}
