#pragma once

// Shared by the platform sources only: a replacement file written from bytes in memory and from
// ranges of an open file, so unchanged parts of a large file need not pass through this process.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Bytes in memory when descriptor is negative; otherwise size bytes of that open file from
// offset on.
struct FilePiece {
    std::string_view bytes;
    int descriptor = -1;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// As WritePiecesWithMode. A file range that turns out shorter than its size fails the write (the
// file was cut meanwhile).
bool WriteFilePiecesWithMode(const std::string& path, const std::vector<FilePiece>& pieces,
                             unsigned mode, std::string* error);

}  // namespace platform
