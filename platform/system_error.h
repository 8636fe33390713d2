#pragma once

#include <string>

namespace platform {

// The system's text for an error number (strerror); empty for 0.
std::string SystemErrorText(int errorNumber);
// The calling thread's last system error number (errno).
int LastSystemError();
// Puts SystemErrorText(errorNumber) into *error when the caller asked for it (error not null).
void StoreSystemError(std::string* error, int errorNumber);

}  // namespace platform
