#pragma once

#include <string>

// The system's text for the calling thread's last error; empty when there is none.
std::string GetLastErrorText();
