#pragma once

#include <string>

namespace testing_support {

// ISO-2022-JP bytes decoded to UTF-8 by the system's converter (as a receiving mail program
// would); "<not ISO-2022-JP>" when they are not valid.
std::string DecodeIso2022Jp(const std::string& bytes);
// text times times.
std::string Repeat(const std::string& text, int times);

}  // namespace testing_support
