#pragma once

#include <string>

namespace platform {

// A shared library loaded at run time. It is never unloaded: toolkits loaded this way keep
// threads and exit handlers that must outlive any caller.
class DynamicLibrary {
public:
    // False with the loader's text when the file cannot be loaded.
    bool Open(const std::string& path, std::string* error = nullptr);
    // nullptr when the library is not open or has no such symbol.
    void* Symbol(const char* name) const;

private:
    void* m_handle = nullptr;
};

}  // namespace platform
