#pragma once

#include <string>
#include <string_view>
#include <vector>

// Splits text at separator into list (emptied first). Separators at the start and end are
// dropped; inner runs give empty entries. Returns the number of entries.
int SplitString(std::string_view text, char separator, std::vector<std::string>& list);
