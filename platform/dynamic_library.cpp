/*
 * Loads a shared library with dlopen, resolving every symbol at load and keeping them out of the
 * global namespace, then finds symbols through dlsym.
 */
#include "platform/dynamic_library.h"

#include <dlfcn.h>

namespace platform {

bool DynamicLibrary::Open(const std::string& path, std::string* error) {
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle == nullptr && error != nullptr) {
        const char* text = dlerror();
        *error = text != nullptr ? text : "cannot load " + path;
    }
    return m_handle != nullptr;
}

void* DynamicLibrary::Symbol(const char* name) const {
    return m_handle != nullptr ? dlsym(m_handle, name) : nullptr;
}

}  // namespace platform
