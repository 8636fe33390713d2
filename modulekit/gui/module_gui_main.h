#pragma once

// The body every module's dialog library entry shares: starts the toolkit, then shows the
// completion message or the module's task dialog.

#include <functional>

struct ModuleGuiRequest;
struct ModuleIdentity;

// kGuiUnavailable when no GUI can start or the request has no record; otherwise what
// showTaskDialog returns (kGuiAccepted for a message box).
int ModuleGuiMain(int argc, char** argv, ModuleGuiRequest* request, const ModuleIdentity& identity,
                  const std::function<int(const ModuleGuiRequest& request)>& showTaskDialog);
