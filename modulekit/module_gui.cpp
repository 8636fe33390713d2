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
        *error = path + " has no dialog entry";
        return kGuiUnavailable;
    }
    return entry(argc, argv, &request);
}
