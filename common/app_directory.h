#pragma once

#include <string>

// Directory of the running program with a trailing "/"; every file path is built on it.
// Empty when it cannot be found.
std::string GetAppDirectory();

// Makes GetAppDirectory return dir (with a trailing "/") from now on; an empty dir restores the
// program's own directory. For tests that run the programs' code in-process on a directory of
// their own.
void OverrideAppDirectory(const std::string& dir);
