#include "common/app_directory.h"

#include <mutex>

#include "platform/app_path.h"

namespace {

std::mutex g_mutex;
std::string g_override;

}  // namespace

std::string GetAppDirectory() {
    // The executable does not move while it runs; ask the system once.
    static const std::string own = platform::ExecutableDirectory();
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_override.empty() ? own : g_override;
}

void OverrideAppDirectory(const std::string& dir) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_override = dir;
    if (!g_override.empty() && g_override.back() != '/') {
        g_override += '/';
    }
}
