#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The argument of a switch written "Name(argument)": the text from position skip on, less its
// last character (the closing parenthesis, which is not examined, so a missing one costs the
// argument its last character). The cut never splits a UTF-8 character.
std::string EnclosedSwitchArgument(std::string_view param, std::size_t skip);
