#pragma once

#include <string_view>

// False when the name holds one of \ / : . ; * ? " < > | (the empty name is valid here).
bool IsValidTaskName(std::string_view name);
