#pragma once

#include <string>
#include <vector>

namespace platform {

// The ids of the processes (of this user, or every user's for root) whose program file is the
// one at programPath: the same file by identity, or by path while the file runs from a copy
// that was since replaced or deleted. Empty when none runs or the path is not absolute.
std::vector<int> ProcessesRunningProgram(const std::string& programPath);

}  // namespace platform
