#include "common/switch_argument.h"

namespace {

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string EnclosedSwitchArgument(std::string_view param, std::size_t skip) {
    // The rest of a multibyte character after the switch word belongs to the skipped one.
    while (skip > 0 && skip < param.size() && IsContinuationByte(param[skip])) {
        ++skip;
    }
    if (param.size() <= skip) {
        return {};
    }
    std::string_view rest = param.substr(skip);
    // Drop one whole character, never a piece of one.
    std::size_t cut = rest.size() - 1;
    while (cut > 0 && IsContinuationByte(rest[cut])) {
        --cut;
    }
    return std::string(rest.substr(0, cut));
}
