// The settings store reading a damaged file: every query answers (absent at worst), never crashes,
// and a key it lists as a subkey exists.

#include "fuzz/fuzz_support.h"

#include "platform/registry.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string key = input.ConsumeRandomLengthString(40);
    const std::string name = input.ConsumeRandomLengthString(20);
    const std::string path = fuzz::ScratchDir() + "registry";
    fuzz::WriteWholeFile(path, input.ConsumeRemainingBytesAsString());

    const platform::SettingsStore store(path);
    (void)store.QueryDword(key, name);
    (void)store.QueryString(key, name);
    (void)store.KeyExists(key);
    for (const std::string& parent : {key, std::string("Software\\Korvane"), std::string()}) {
        for (const std::string& child : store.SubkeyNames(parent)) {
            const std::string full = parent.empty() ? child : parent + "\\" + child;
            FUZZ_CHECK(store.KeyExists(full), full);
        }
    }
    return 0;
}
