#include "common/credential.h"

#include "common/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct KeyShift {
    const char* keyName;
    int shift;
};

// Every key name the stored files scramble, with the shift its length gives.
constexpr KeyShift kKeys[] = {
    {"TaskPassword", 0}, {"UserID", 0},   {"SmtpPassword", 0}, {"Pop3Password", 0},
    {"Account", 1},      {"Password", 2}, {"SmtpAccount", 2},  {"Pop3Account", 2},
};

TEST(Credential, ShiftFollowsKeyNameLength) {
    // A one-byte value encodes as "YQ==", stored reversed as "||QY" before the shift.
    for (const KeyShift& k : kKeys) {
        SCOPED_TRACE(k.keyName);
        const std::string stored = EncodeCredential("a", k.keyName);
        ASSERT_EQ(stored.size(), 4u);
        const std::string unshifted = "||QY";
        for (std::size_t i = 0; i < stored.size(); ++i) {
            EXPECT_EQ(static_cast<unsigned char>(stored[i]) + k.shift,
                      static_cast<unsigned char>(unshifted[i]));
        }
    }
}

TEST(Credential, EncodesKnownValuesToTheirStoredText) {
    struct Row {
        const char* value;
        const char* keyName;
        const char* stored;
    };
    const Row rows[] = {
        {"secret", "TaskPassword", "0VmcjV2c"},
        {"admin", "Account", "{3V`sQVX"},
        {"pass1", "Password", "zCxaxDEa"},
        {"ab", "UserID", "|IWY"},
        {"x", "SmtpAccount", "zz?c"},
        {"\xe3\x83\x91\xe3\x82\xb9\xe3\x83\xaf\xe3\x83\xbc\xe3\x83\x89", "Pop3Password",
         "JO448O44vO445K44RO44"},
        {"user@example.jp", "Account", "volKkwFbsEFdkAjbkMWc"},
        {"?\?\?>>>", "Account", "*3iO.7yO"},
        {"Pz8/>>>", "Password", "zzeN)2xJ2mFS"},
        {"", "Password", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.keyName) + " " + r.value);
        EXPECT_EQ(EncodeCredential(r.value, r.keyName), r.stored);
        EXPECT_EQ(DecodeCredential(r.stored, r.keyName), r.value);
    }
}

TEST(Credential, FillIsStoredAsBarAtTheStart) {
    // "YWI=" for "ab": the fill becomes "|" and the reversal moves it to the front.
    EXPECT_EQ(EncodeCredential("ab", "TaskPassword"), "|IWY");
    EXPECT_EQ(EncodeCredential("a", "UserID"), "||QY");
    // With a shift the bar is lowered too: "|" - 1 is "{".
    EXPECT_EQ(EncodeCredential("ab", "Account").front(), '{');
    EXPECT_EQ(EncodeCredential("abc", "TaskPassword").find('|'), std::string::npos);
}

TEST(Credential, RoundTripsValuesUpTo120CharactersForEveryKey) {
    const std::string ascii =
        "The quick brown fox jumps over the lazy dog 0123456789 !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~ "
        "passWORD";
    const std::string japanese =
        "監視サーバーのパスワードは秘密です。アカウント名：テスト用ユーザー";
    std::vector<std::string> values;
    for (std::size_t n = 0; n <= 120; ++n) {
        std::string v;
        while (v.size() < n) {
            v += ascii[(v.size() * 7 + n) % ascii.size()];
        }
        values.push_back(v);
    }
    // Japanese text of 1 to 120 characters; every character here is 3 bytes in UTF-8.
    std::string longJapanese;
    while (longJapanese.size() < 120 * 3) {
        longJapanese += japanese;
    }
    for (std::size_t chars = 1; chars <= 120; ++chars) {
        values.push_back(longJapanese.substr(0, chars * 3));
    }
    values.push_back("ユーザーuser01パス");
    for (const KeyShift& k : kKeys) {
        for (const std::string& v : values) {
            SCOPED_TRACE(std::string(k.keyName) + " [" + v + "]");
            const std::string stored = EncodeCredential(v, k.keyName);
            EXPECT_EQ(stored.find('='), std::string::npos);
            EXPECT_EQ(DecodeCredential(stored, k.keyName), v);
        }
    }
}

TEST(Credential, WrongKeyOfAnotherShiftGivesADifferentValue) {
    const std::string stored = EncodeCredential("monitor-pass", "Password");
    ASSERT_EQ(DecodeCredential(stored, "SmtpAccount"), "monitor-pass");  // same shift, 2
    EXPECT_NE(DecodeCredential(stored, "Account"), "monitor-pass");
    EXPECT_NE(DecodeCredential(stored, "TaskPassword"), "monitor-pass");
    // Garbage, not a failure: the shift never turns the characters into something invalid here.
    EXPECT_FALSE(DecodeCredential(stored, "Account").empty());
}

TEST(Credential, StoredTextOfBadLengthDecodesToEmpty) {
    EXPECT_EQ(DecodeCredential("", "Password"), "");
    EXPECT_EQ(DecodeCredential("abc", "TaskPassword"), "");
    EXPECT_EQ(DecodeCredential("0VmcjV2", "TaskPassword"), "");
    EXPECT_EQ(DecodeCredential("0VmcjV2cX", "TaskPassword"), "");
}

TEST(Credential, StoredFormIsScrambledBase64) {
    // Undoing the steps by hand must give the plain base64 form.
    const std::string stored = EncodeCredential("admin", "Account");
    std::string text;
    for (char c : stored) {
        text.insert(text.begin(), c == '{' ? '=' : static_cast<char>(c + 1));
    }
    EXPECT_EQ(text, Base64EncodeString("admin"));
}

}  // namespace
