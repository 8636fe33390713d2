#pragma once

// The settings value FirstBoot: whether the settings sheet has been opened by itself at a first
// start. Consoles built before the sheet existed stored 1 without opening anything, so "done" is
// 2: such a machine still gets the sheet once.

#include <cstdint>

inline constexpr std::uint32_t kFirstBootSheetShown = 2;
