#include "common/split_string.h"

int SplitString(std::string_view text, char separator, std::vector<std::string>& list) {
    list.clear();
    const std::size_t first = text.find_first_not_of(separator);
    if (first == std::string_view::npos) {
        return 0;
    }
    const std::size_t last = text.find_last_not_of(separator);
    std::string_view rest = text.substr(first, last - first + 1);
    // rest now starts and ends with a non-separator, so the loop ends on a final entry.
    while (!rest.empty()) {
        const std::size_t at = rest.find(separator);
        if (at == std::string_view::npos) {
            list.emplace_back(rest);
            break;
        }
        list.emplace_back(rest.substr(0, at));
        rest.remove_prefix(at + 1);
    }
    return static_cast<int>(list.size());
}
