/*
 * Loads a module's separate GUI library by file name, looks up its C entry and calls it with the
 * caller's request. Every failure becomes kGuiUnavailable, with text in *error when error is
 * given.
 */
#include "modulekit/module_gui.h"

#include "common/app_directory.h"
#include "platform/dynamic_library.h"

int RunModuleGui(std::string_view moduleName, int argc, char** argv, ModuleGuiRequest& request,
                 std::string* error) {
    const std::string path = GetAppDirectory() + std::string(moduleName) + "-gui.so";
    platform::DynamicLibrary library;
    if (!library.Open(path, error)) {
        return kGuiUnavailable;
    }
    const auto entry = reinterpret_cast<ModuleGuiEntry>(library.Symbol(kModuleGuiEntryName));
    if (entry == nullptr) {
        if (error != nullptr) {
            *error = path + " has no dialog entry";
        }
        return kGuiUnavailable;
    }
    // The library stays open in this scope for the whole call; an unavailable result that carries
    // no reason is reported by the library's path.
    const int result = entry(argc, argv, &request);
    if (result == kGuiUnavailable && error != nullptr) {
        *error = request.unavailableReason.empty() ? path + " gave no reason"
                                                   : request.unavailableReason;
    }
    return result;
}
