#pragma once

#include <string>

// Directory of the running program with a trailing "/"; every file path is built on it.
// Empty when it cannot be found.
std::string GetAppDirectory();
