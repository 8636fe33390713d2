#pragma once

// A module's dialogs and message boxes live in a library of their own beside the program
// ("<module>-gui.so"), loaded only by the modes that show them, so a run never loads the GUI
// toolkit and needs no display.

#include <string>
#include <string_view>

struct ModuleGuiRequest {
    enum class Kind { TaskDialog, Information };

    Kind kind = Kind::TaskDialog;
    // Task dialog: a new task starts from the dialog's defaults, an existing one from the record.
    bool isNewTask = true;
    std::string taskName;
    // The module's own task record, updated in place when the dialog ends with OK.
    void* record = nullptr;
    // Information: the text and the caption of the message box.
    std::string text;
    std::string caption;
    // Set by the library when it returns kGuiUnavailable: why (no display, the toolkit failed).
    std::string unavailableReason;
};

// What the entry returns.
inline constexpr int kGuiAccepted = 1;
inline constexpr int kGuiCancelled = 0;
inline constexpr int kGuiUnavailable = -1;  // no display, or the toolkit would not start

// Every dialog library exports this entry with C linkage.
using ModuleGuiEntry = int (*)(int argc, char** argv, ModuleGuiRequest* request);
inline constexpr const char* kModuleGuiEntryName = "KvModuleGuiMain";

// Loads the module's dialog library from the program directory and calls its entry. Returns
// kGuiUnavailable with the reason in *error when the library cannot be used.
int RunModuleGui(std::string_view moduleName, int argc, char** argv, ModuleGuiRequest& request,
                 std::string* error);
