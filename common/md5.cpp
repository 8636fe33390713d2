// Implementation notes: words are read and written as little-endian byte sequences by hand, so
// the digest does not depend on the processor's byte order.

#include "common/md5.h"

#include <cstring>

namespace {

// The standard MD5 starting values of the four state words a, b, c and d.
constexpr std::uint32_t kInitialState[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

// Per-round shift amounts, four per round.
constexpr unsigned kShifts[4][4] = {
    {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// floor(abs(sin(i + 1)) * 2^32).
constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// n only ever comes from kShifts, between 4 and 23, so neither shift reaches 32 bits.
std::uint32_t RotateLeft(std::uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }

// The first byte is the least significant: bytes 01 02 03 04 give 0x04030201.
std::uint32_t LoadLittle(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void StoreLittle(unsigned char* p, std::uint32_t value) {
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
    p[2] = static_cast<unsigned char>(value >> 16);
    p[3] = static_cast<unsigned char>(value >> 24);
}

}  // namespace

void Md5Init(Md5Context* context) {
    std::memcpy(context->state, kInitialState, sizeof(kInitialState));
    // A zero count means no bytes so far and an empty buffer.
    context->count[0] = 0;
    context->count[1] = 0;
}

void Md5Update(Md5Context* context, const unsigned char* bytes, std::uint32_t length) {
    // The count is in bits, so shifting by 3 gives bytes, and the low 6 bits of that give how many
    // bytes already wait in the buffer.
    std::uint32_t index = (context->count[0] >> 3) & 0x3F;
    const std::uint32_t bitsLow = length << 3;
    context->count[0] += bitsLow;
    // The low word wrapped, so the carry goes to the high word; the next line adds the length bits
    // that the shift by 3 pushed out. For a length of 0x20000000 the low part is 0 and the high
    // word gains 1.
    if (context->count[0] < bitsLow) {
        ++context->count[1];
    }
    context->count[1] += length >> 29;

    const std::uint32_t room = 64 - index;
    std::uint32_t used = 0;
    // Fill the buffer up and digest it, then digest whole 64-byte blocks straight from the input.
    // With index 60 and length 70: room 4 fills the buffer, bytes 4..67 form one block, and 2
    // bytes are left over.
    if (length >= room) {
        std::memcpy(&context->buffer[index], bytes, room);
        Md5Transform(context->state, context->buffer);
        for (used = room; used + 63 < length; used += 64) {
            Md5Transform(context->state, &bytes[used]);
        }
        index = 0;
    }
    // The leftover bytes, always fewer than 64, wait in the buffer at index, or at 0 once a block
    // was digested.
    if (length > used) {
        std::memcpy(&context->buffer[index], &bytes[used], length - used);
    }
}

void Md5Final(unsigned char digest[16], Md5Context* context) {
    unsigned char bits[8];
    // The length is captured before padding, because padding goes through Md5Update and raises the
    // count.
    StoreLittle(bits, context->count[0]);
    StoreLittle(bits + 4, context->count[1]);

    static const unsigned char kPadding[64] = {0x80};
    const std::uint32_t index = (context->count[0] >> 3) & 0x3F;
    // Pads so that the buffered length becomes 56 mod 64, leaving room for the 8 length bytes:
    // index 55 needs 1 pad byte (the 0x80 alone), and index 56 needs 64.
    const std::uint32_t padLength = index < 56 ? 56 - index : 120 - index;
    Md5Update(context, kPadding, padLength);
    // This fills the buffer to exactly 64 bytes, so Md5Update digests the last block.
    Md5Update(context, bits, 8);

    for (int i = 0; i < 4; ++i) {
        StoreLittle(digest + 4 * i, context->state[i]);
    }
    // Md5Init must run again before the context is reused.
    std::memset(context, 0, sizeof(*context));
}

void Md5Transform(std::uint32_t state[4], const unsigned char block[64]) {
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i) {
        x[i] = LoadLittle(block + 4 * i);
    }
    std::uint32_t a = state[0];
    std::uint32_t b = state[1];
    std::uint32_t c = state[2];
    std::uint32_t d = state[3];
    // The 64 steps run as one loop. round = step / 16 picks the mixing function and the word
    // order, and the registers rotate after each step. At step 17 the round is 1, the word is
    // (5*17+1)%16 = 6 and the shift is kShifts[1][1] = 9.
    for (unsigned step = 0; step < 64; ++step) {
        const unsigned round = step / 16;
        std::uint32_t f;
        unsigned wordIndex;
        switch (round) {
            case 0:
                f = (b & c) | (~b & d);
                wordIndex = step;
                break;
            case 1:
                f = (b & d) | (c & ~d);
                wordIndex = (5 * step + 1) % 16;
                break;
            case 2:
                f = b ^ c ^ d;
                wordIndex = (3 * step + 5) % 16;
                break;
            default:
                f = c ^ (b | ~d);
                wordIndex = (7 * step) % 16;
                break;
        }
        const std::uint32_t sum = a + f + kSine[step] + x[wordIndex];
        a = d;
        d = c;
        c = b;
        b = b + RotateLeft(sum, kShifts[round][step % 4]);
    }
    // The block's result is added onto the incoming state, not put in its place.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    // Leave no message words on the stack.
    std::memset(x, 0, sizeof(x));
}

std::string Md5Hex(std::string_view text) {
    // Only the bytes before a zero byte are hashed, as Md5Hex's header states.
    const std::string_view bytes = text.substr(0, text.find('\0'));
    Md5Context context;
    Md5Init(&context);
    Md5Update(&context, reinterpret_cast<const unsigned char*>(bytes.data()),
              static_cast<std::uint32_t>(bytes.size()));
    unsigned char digest[16];
    Md5Final(digest, &context);
    constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(32);
    // The high nibble comes first, so byte 0xa5 becomes "a5".
    for (unsigned char byte : digest) {
        hex += kHex[byte >> 4];
        hex += kHex[byte & 0x0F];
    }
    return hex;
}
