#pragma once

// The settings value FirstBoot: 0 (or absent) until the settings sheet has opened by itself at a
// first start, then this.

#include <cstdint>

inline constexpr std::uint32_t kFirstBootSheetShown = 1;
