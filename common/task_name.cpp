#include "common/task_name.h"

#include "common/md5.h"

namespace {

// The file systems' 255 bytes less what a replacement adds for its temporary file.
constexpr std::size_t kWorkFileNameMaxBytes = 240;

}  // namespace

bool IsValidTaskName(std::string_view name) {
    // Every forbidden character is ASCII, and no byte of a multibyte UTF-8 character is, so a
    // plain byte search cannot match inside a Japanese character.
    constexpr std::string_view kForbidden = "\\/:.;*?\"<>|";
    return name.find_first_of(kForbidden) == std::string_view::npos;
}

std::string TaskWorkFileName(std::string_view taskName, std::string_view extension) {
    if (!taskName.empty() && IsValidTaskName(taskName) &&
        taskName.size() + extension.size() <= kWorkFileNameMaxBytes) {
        return std::string(taskName) + std::string(extension);
    }
    return "~" + Md5Hex(taskName).substr(0, 16) + std::string(extension);
}
