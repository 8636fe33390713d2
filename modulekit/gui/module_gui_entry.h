#pragma once

// The body of every module's dialog-library entry: starts the toolkit, then shows the
// completion message or the module's task dialog on its record.

#include "modulekit/module_gui.h"
#include "modulekit/module_identity.h"

// runTaskDialog shows the task dialog on request->record and returns kGuiAccepted or
// kGuiCancelled.
int RunModuleGuiEntry(int argc, char** argv, ModuleGuiRequest* request,
                      const ModuleIdentity& identity,
                      int (*runTaskDialog)(const ModuleGuiRequest& request, void* record));
