#include "common/task_name.h"

bool IsValidTaskName(std::string_view name) {
    // Every forbidden character is ASCII, and no byte of a multibyte UTF-8 character is, so a
    // plain byte search cannot match inside a Japanese character.
    constexpr std::string_view kForbidden = "\\/:.;*?\"<>|";
    return name.find_first_of(kForbidden) == std::string_view::npos;
}
