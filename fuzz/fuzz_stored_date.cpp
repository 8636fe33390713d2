// The stored date "YYYY-MM-DD hh:mm:ss": any text reads as nothing, Null or a date, and a date
// that reads as valid is written back in a form that reads as the same date.

#include "fuzz/fuzz_support.h"

#include "console/core/DateTime.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<DateTime> read = DateTime::FromStoredText(text);
    if (!read || !read->IsValid()) {
        return 0;
    }
    const std::string stored = read->StoredText();
    const std::optional<DateTime> again = DateTime::FromStoredText(stored);
    FUZZ_CHECK(again && again->IsValid() && *again == *read, text + " -> " + stored);
    (void)read->Format("%Y/%m/%d %H:%M:%S %a %b %%");
    (void)read->AddMinutes(static_cast<std::int64_t>(size) * 1'000'003 - 500'000'000);
    return 0;
}
