#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Fills size bytes from the system's random source; false with the system's text in *error when
// the source cannot give them.
bool RandomBytes(void* buffer, std::size_t size, std::string* error = nullptr);

}  // namespace platform
