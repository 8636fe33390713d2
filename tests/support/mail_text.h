#pragma once

#include <string>

namespace testing_support {

// ISO-2022-JP bytes decoded to UTF-8 by the system's converter (as a receiving mail program
// would); "<not ISO-2022-JP>" when they are not valid.
std::string DecodeIso2022Jp(const std::string& bytes);
// ISO-2022-JP bytes decoded to UTF-8 as Japanese mail programs and browsers read them: JIS X 0208
// with the NEC special row 13 and the NEC-selected IBM extension rows 89-92, through the
// Shift_JIS arithmetic and the system's CP932 converter. "<not ISO-2022-JP>" when invalid.
std::string DecodeIso2022JpAsMailReaders(const std::string& bytes);
// text times times.
std::string Repeat(const std::string& text, int times);

}  // namespace testing_support
