/*
 * Pairs the platform's last error code with its text lookup.
 */
#include "common/error_text.h"

#include "platform/system_error.h"

std::string GetLastErrorText() { return platform::SystemErrorText(platform::LastSystemError()); }
