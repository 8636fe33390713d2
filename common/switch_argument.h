#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The argument of a switch written "Name(argument)": the text after the character that starts at
// position skip - 1 (the opening parenthesis, not examined; skipped whole when it is a multibyte
// character), less its last character (the closing parenthesis, also not examined, so a missing
// one costs the argument its last character). Neither cut splits a UTF-8 character.
std::string EnclosedSwitchArgument(std::string_view param, std::size_t skip);
