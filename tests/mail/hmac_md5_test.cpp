/*
 * Checks the HMAC-MD5 functions against known digests: the hex form over a table of key and text
 * pairs, the raw form with keys exactly at and just past the 64-byte block, and the hex form
 * stopping at the first zero byte of either argument.
 */
#include "mail/hmac_md5.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// hex is the expected digest as lowercase hex; name goes to SCOPED_TRACE so that a failing row can
// be told apart from the others.
struct HmacCase {
    const char* name;
    std::string key;
    std::string text;
    const char* hex;
};

TEST(HmacMd5Hex, MatchesThePublishedVectors) {
    const HmacCase cases[] = {
        {"RFC 2104 vector 1", std::string(16, '\x0b'), "Hi There",
         "9294727a3638bb1c13f48ef8158bfc9d"},
        {"RFC 2104 vector 2", "Jefe", "what do ya want for nothing?",
         "750c783e6ab0b503eaa86e310a5db738"},
        {"RFC 2104 vector 3", std::string(16, '\xaa'), std::string(50, '\xdd'),
         "56be34521d144c88dbb8c733f0e8b3f6"},
        {"RFC 2202: key longer than a block is hashed first", std::string(80, '\xaa'),
         "Test Using Larger Than Block-Size Key - Hash Key First",
         "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
        {"RFC 2202: long key and long text", std::string(80, '\xaa'),
         "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "6f630fad67cda0ee1fb1f562db3aa53e"},
        {"RFC 2195 CRAM-MD5 example", "tanstaaftanstaaf",
         "<1896.697170952@postoffice.reston.mci.net>", "b913a602c7eda7a495b4e6e7334d3890"},
    };
    for (const HmacCase& c : cases) {
        SCOPED_TRACE(c.name);
        // HmacMd5Hex takes the text first and the key second, the reverse of the order in the
        // table.
        EXPECT_EQ(HmacMd5Hex(c.text, c.key), c.hex);
    }
}

TEST(HmacMd5, KeyOfExactlyOneBlockIsUsedAsItStands) {
    // 64 bytes is not "longer than 64", so it is not hashed: the digest differs from that of
    // its MD5 digest used as the key.
    const std::string key(64, 'k');
    // The raw form writes its 16-byte digest into the caller's buffer; both buffers are then
    // compared as 16-byte strings.
    unsigned char direct[16];
    HmacMd5(reinterpret_cast<const unsigned char*>("x"), 1,
            reinterpret_cast<const unsigned char*>(key.data()), key.size(), direct);
    const std::string key65(65, 'k');
    unsigned char hashed[16];
    HmacMd5(reinterpret_cast<const unsigned char*>("x"), 1,
            reinterpret_cast<const unsigned char*>(key65.data()), key65.size(), hashed);
    EXPECT_NE(std::string(reinterpret_cast<char*>(direct), 16),
              std::string(reinterpret_cast<char*>(hashed), 16));
    // Computed apart from this code (Python's hmac module); hashing the 64-byte key first would
    // give cd2e4683fa47bf1bef90387aecd418ea.
    EXPECT_EQ(HmacMd5Hex("x", key), "f38420ee2e6c7cd5d9977bffba49d984");
}

TEST(HmacMd5Hex, TakesTextAndKeyUpToTheirFirstZeroByte) {
    // The text is 13 bytes with a zero after "Hi There", yet gives the first vector's digest, so
    // everything from the zero on is ignored; the key "Jefe\0x" below shows the same for keys.
    EXPECT_EQ(HmacMd5Hex(std::string("Hi There\0tail", 13), std::string(16, '\x0b')),
              "9294727a3638bb1c13f48ef8158bfc9d");
    EXPECT_EQ(HmacMd5Hex("what do ya want for nothing?", std::string("Jefe\0x", 6)),
              "750c783e6ab0b503eaa86e310a5db738");
}

}  // namespace
