#pragma once

#include <string_view>

// The program title: the caption of the console's message boxes and the head of every alert
// mail's subject (string 57344 of the resources).
inline constexpr std::string_view kProgramTitle = "Korvane 1.0";
