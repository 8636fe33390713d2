#pragma once

// What the fuzz targets share: a private scratch folder, whole-file writes, and a check that
// stops the run with the failed condition.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

// A folder of this process's own under $TMPDIR, made on first use; trailing "/".
const std::string& ScratchDir();
// Writes the bytes as the whole file; aborts when it cannot.
void WriteWholeFile(const std::string& path, std::string_view bytes);
// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool IsValidUtf8(std::string_view text);
// Whether the bytes are one line of text that reads as written: well-formed UTF-8 without a
// control character (C0, DEL, C1), U+2028, U+2029 or a bidirectional embedding, override or
// isolate (U+202A to U+202E, U+2066 to U+2069).
bool IsOneLineText(std::string_view text);

// Prints what failed and aborts, so libFuzzer keeps the input as a crash.
[[noreturn]] void Fail(const char* what, std::string_view detail = {});

}  // namespace fuzz

#define FUZZ_CHECK(condition, detail)           \
    do {                                        \
        if (!(condition)) {                     \
            ::fuzz::Fail(#condition, (detail)); \
        }                                       \
    } while (0)

namespace fuzz {

// A loopback server that answers every connection with the same bytes, then closes its sending
// side and reads until the client hangs up. Serves until Finish or the object ends.
class ScriptedPeer {
public:
    explicit ScriptedPeer(std::string reply);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    int port() const;
    // Stops serving once the client has hung up, and returns every byte the client sent, over
    // all its connections.
    std::string Finish();

private:
    struct State;
    State* m_state;
};

}  // namespace fuzz
