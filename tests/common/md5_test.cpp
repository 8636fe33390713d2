/*
 * Checks the MD5 code two ways: Md5Hex on text against standard digests, and Md5Init, Md5Update
 * and Md5Final on raw bytes, used in that order on one Md5Context. The cases cover the padding and
 * block edges, input fed in pieces across block boundaries, zero bytes in the input, and the
 * wiping of the context by Md5Final.
 */
#include "common/md5.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct DigestCase {
    const char* name;
    std::string text;
    const char* hex;
};

TEST(Md5Hex, MatchesTheRfc1321TestSuite) {
    const DigestCase cases[] = {
        {"empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"alphabet", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"alphanumeric", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"eighty digits",
         "1234567890123456789012345678901234567890123456789012345678901234567890123456789"
         "0",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const DigestCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Md5Hex(c.text), c.hex);
    }
}

// 55 bytes is the longest message whose 0x80 marker and 8-byte length still fit in one 64-byte
// block (55 + 1 + 8 = 64); 56 bytes needs a second block, and 63, 64 and 65 bytes sit around the
// block edge itself.
TEST(Md5Hex, PaddingBoundariesGiveTheStandardDigests) {
    const DigestCase cases[] = {
        {"55 bytes", std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {"56 bytes", std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {"63 bytes", std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
        {"64 bytes", std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
        {"65 bytes", std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
        {"utf-8 text", "監視サーバー", "51190786165968697be055d5c915cd32"},
    };
    for (const DigestCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Md5Hex(c.text), c.hex);
    }
}

TEST(Md5Hex, StopsAtAZeroByte) {
    // The seven bytes give the same digest as the "abc" entry above, so Md5Hex reads its input
    // only up to the first zero byte; binary data has to go through Md5Update with a byte count
    // instead.
    EXPECT_EQ(Md5Hex(std::string("abc\0def", 7)), "900150983cd24fb0d6963f7d28e17f72");
}

// Writes each byte as two lowercase hex digits, high nibble first, so a byte 0x9a becomes "9a".
std::string HexOf(const unsigned char digest[16]) {
    std::string hex;
    for (int i = 0; i < 16; ++i) {
        hex += "0123456789abcdef"[digest[i] >> 4];
        hex += "0123456789abcdef"[digest[i] & 0x0F];
    }
    return hex;
}

TEST(Md5, PiecewiseUpdatesGiveTheSameDigest) {
    // 200 bytes with every kind of byte, fed in pieces that straddle block edges.
    std::string data;
    for (int i = 0; i < 200; ++i) {
        // Since 37 is odd, i*37+11 modulo 256 never repeats for i below 256, so all 200 bytes
        // differ; for example i=7 gives 270 & 0xFF = 14.
        data += static_cast<char>((i * 37 + 11) & 0xFF);
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());

    unsigned char whole[16];
    Md5Context context;
    Md5Init(&context);
    Md5Update(&context, bytes, static_cast<std::uint32_t>(data.size()));
    Md5Final(whole, &context);

    // Each row sums to 200 and includes zero-length updates, which must change nothing; pieces
    // such as 63+1 and 56+8 end just short of or exactly on a 64-byte block edge.
    const std::uint32_t pieceSizes[][6] = {
        {1, 62, 1, 64, 0, 72}, {63, 1, 63, 1, 63, 9}, {100, 100, 0, 0, 0, 0},
        {56, 8, 56, 8, 72, 0}, {0, 0, 0, 0, 0, 200},  {7, 13, 29, 53, 64, 34},
    };
    for (const auto& sizes : pieceSizes) {
        SCOPED_TRACE(::testing::PrintToString(sizes));
        Md5Init(&context);
        std::uint32_t offset = 0;
        for (std::uint32_t size : sizes) {
            Md5Update(&context, bytes + offset, size);
            offset += size;
        }
        ASSERT_EQ(offset, data.size());
        unsigned char pieces[16];
        Md5Final(pieces, &context);
        EXPECT_EQ(HexOf(pieces), HexOf(whole));
    }
}

TEST(Md5, ByteByByteMatchesTheKnownDigest) {
    const std::string text = std::string(65, 'a');
    Md5Context context;
    Md5Init(&context);
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        Md5Update(&context, &byte, 1);
    }
    unsigned char digest[16];
    Md5Final(digest, &context);
    EXPECT_EQ(HexOf(digest), "c743a45e0d2e6a95cb859adae0248435");
}

// Md5Final must leave every byte of the context zero, so no part of the hashed input stays in the
// context after the digest is taken.
TEST(Md5, FinalWipesTheContext) {
    Md5Context context;
    Md5Init(&context);
    Md5Update(&context, reinterpret_cast<const unsigned char*>("secret"), 6);
    unsigned char digest[16];
    Md5Final(digest, &context);
    Md5Context zero;
    std::memset(&zero, 0, sizeof(zero));
    EXPECT_EQ(std::memcmp(&context, &zero, sizeof(context)), 0);
}

TEST(Md5, BinaryInputWithZeroBytesIsDigestedThroughUpdate) {
    // Update takes a byte count, so zero bytes count; 64 zero bytes have a known digest.
    const unsigned char zeros[64] = {};
    Md5Context context;
    Md5Init(&context);
    Md5Update(&context, zeros, sizeof(zeros));
    unsigned char digest[16];
    Md5Final(digest, &context);
    EXPECT_EQ(HexOf(digest), "3b5d3c7d207e37dceeedd301e35e2e58");
}

}  // namespace
