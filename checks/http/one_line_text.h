#pragma once

#include <string>
#include <string_view>

// Server text made fit for a result line: valid UTF-8 (each byte of a broken sequence becomes
// "?"), with TABs, line breaks and other control characters turned into blanks.
std::string OneLineText(std::string_view text);
