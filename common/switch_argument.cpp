#include "common/switch_argument.h"

std::string EnclosedSwitchArgument(std::string_view param, std::size_t skip) {
    if (param.size() <= skip) {
        return {};
    }
    std::string_view rest = param.substr(skip);
    // Drop one whole character, never a piece of one.
    std::size_t cut = rest.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(rest[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return std::string(rest.substr(0, cut));
}
