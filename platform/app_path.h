#pragma once

#include <string>

namespace platform {

// Directory of the running executable (/proc/self/exe) with a trailing "/"; empty when unknown.
std::string ExecutableDirectory();

}  // namespace platform
