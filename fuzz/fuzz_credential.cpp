// The scrambled form of account names and passwords in the task and server files.
// - Any stored bytes decode without harm, to text without zero bytes.
// - A value scrambles to printable ASCII that an INI line keeps as it is (no blank, ";", "=",
//   "[" or "]"), and comes back unchanged up to its first zero byte, as the stored text ends
//   there.
// Input: one byte choosing the key name, then the value.

#include "fuzz/fuzz_support.h"

#include "common/credential.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // The key names the files use, one for each shift.
    static constexpr const char* kKeys[] = {"Account",     "Password",     "UserID",
                                            "SmtpAccount", "SmtpPassword", "TaskPassword"};
    const std::string key = input.PickValueInArray(kKeys);
    const std::string value = input.ConsumeRemainingBytesAsString();

    const std::string decoded = DecodeCredential(value, key);
    FUZZ_CHECK(decoded.find('\0') == std::string::npos, value);

    const std::string stored = EncodeCredential(value, key);
    for (const char c : stored) {
        FUZZ_CHECK(c > 0x20 && c < 0x7F && std::string_view(";=[]").find(c) == std::string::npos,
                   stored);
    }
    FUZZ_CHECK(DecodeCredential(stored, key) == value.substr(0, value.find('\0')),
               value + " stored as " + stored);
    return 0;
}
