#pragma once

#include <string>
#include <string_view>

// False when the name holds one of \ / : . ; * ? " < > | (the empty name is valid here).
bool IsValidTaskName(std::string_view name);

// The name of a task's own file in work/ with the given extension (".flg"): the task name and
// the extension when the task name is a non-empty valid one and the whole fits the file system's
// name limit with room for a replacement's temporary suffix; otherwise "~", the first 16
// hexadecimal digits of the task name's MD5 and the extension. Every module names its files so.
std::string TaskWorkFileName(std::string_view taskName, std::string_view extension);
