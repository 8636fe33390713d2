// What a raw ICMP socket reads (every ICMP packet of the machine, IP header first) matched
// against our echo request: a reply counts only when it comes from the target with our
// identifier and sequence, an error only when the header it quotes is our request; nothing else
// decides, trailing bytes change no decision, and no byte outside the packet is read.

#include "fuzz/fuzz_support.h"

#include "platform/icmp.h"

#include <cstring>
#include <string>

namespace {

// 192.0.2.7 and the request's identifier and sequence, as on the wire.
constexpr unsigned char kTarget[4] = {192, 0, 2, 7};
constexpr unsigned char kId[2] = {0x4b, 0x56};
constexpr unsigned char kSequence[2] = {0x00, 0x03};

std::uint32_t Target() {
    std::uint32_t address;
    std::memcpy(&address, kTarget, 4);
    return address;
}

std::uint16_t Wire(const unsigned char (&bytes)[2]) {
    std::uint16_t value;
    std::memcpy(&value, bytes, 2);
    return value;
}

// An echo header of our request at icmp, with at least 8 bytes there.
bool IsOurs(const unsigned char* icmp) {
    return std::memcmp(icmp + 4, kId, 2) == 0 && std::memcmp(icmp + 6, kSequence, 2) == 0;
}

std::optional<platform::IcmpEchoStatus> Read(const std::string& packet, int* ttl) {
    return platform::ReadRawIcmpPacket(reinterpret_cast<const unsigned char*>(packet.data()),
                                       packet.size(), Target(), Wire(kId), Wire(kSequence), ttl);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An exact copy, so ASan sees a read past the packet's end.
    const std::string packet(reinterpret_cast<const char*>(data), size);
    int ttl = -1;
    const std::optional<platform::IcmpEchoStatus> status = Read(packet, &ttl);
    if (!status) {
        FUZZ_CHECK(ttl == -1, packet);
        return 0;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(packet.data());
    const std::size_t header = (bytes[0] & 0x0f) * 4u;
    FUZZ_CHECK(header >= 20 && size >= header + 8, packet);
    const unsigned char* icmp = bytes + header;
    if (*status == platform::IcmpEchoStatus::Success) {
        FUZZ_CHECK(icmp[0] == 0 && std::memcmp(bytes + 12, kTarget, 4) == 0 && IsOurs(icmp),
                   packet);
        FUZZ_CHECK(ttl == bytes[8], packet);
    } else {
        FUZZ_CHECK(icmp[0] == 3 || icmp[0] == 11, packet);
        const unsigned char* quoted = icmp + 8;
        const std::size_t quotedHeader = (quoted[0] & 0x0f) * 4u;
        FUZZ_CHECK(quotedHeader >= 20 && size >= header + 8 + quotedHeader + 8, packet);
        FUZZ_CHECK(quoted[9] == 1 && std::memcmp(quoted + 16, kTarget, 4) == 0 &&
                       quoted[quotedHeader] == 8 && IsOurs(quoted + quotedHeader),
                   packet);
        FUZZ_CHECK(*status != platform::IcmpEchoStatus::Success, packet);
    }
    // Whatever follows what decided changes nothing.
    int again = -1;
    FUZZ_CHECK(Read(packet + std::string("\x00\xff", 2), &again) == status && again == ttl, packet);
    return 0;
}
