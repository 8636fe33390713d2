#pragma once

#include <cstddef>

// The most entries a list section's count is taken for, far more than any installation lists:
// a damaged count must not make millions of entries or walks of billions of steps.
inline constexpr std::size_t kMostListEntries = 100000;
