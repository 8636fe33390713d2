/*
 * Checks the mail text codecs: ToIso2022Jp turning CP932 text into 7-bit ISO-2022-JP,
 * PrepareMailBody doubling leading dots and breaking long lines without splitting a two-byte
 * character, EncodeBase64Nul, and the lead-byte test they share. Most tests run tables of named
 * input and expected output under SCOPED_TRACE; others decode the result again with the support
 * decoders, or compare PrepareMailBody over random bodies with ByteRuleBody, a one-byte model of
 * its break rule. In two tests the body goes through PrepareMailBody before ToIso2022Jp, the order
 * in which a mail body is made.
 */
#include "mail/mail_encoding.h"

#include "platform/cp932.h"
#include "tests/support/mail_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using testing_support::DecodeIso2022Jp;
using testing_support::DecodeIso2022JpAsMailReaders;
using testing_support::Repeat;

const std::string kA = "\x82\xA0";  // "あ" in CP932
// ESC $ B switches to JIS X 0208 and ESC ( B back to ASCII; the expected outputs below are built
// from these two.
const std::string kToJis = "\x1B$B";
const std::string kToAscii = "\x1B(B";

// input is CP932 bytes and expected the exact output bytes; name labels the row in failure
// messages.
struct CodecCase {
    const char* name;
    std::string input;
    std::string expected;
};

TEST(ToIso2022Jp, FramesDoubleByteRunsAndPassesAscii) {
    // The expected pairs follow the usual Shift_JIS to JIS arithmetic, e.g. 88 9F gives row
    // (0x88-0x81)*2+0x21 = 0x2F, plus one because the trail is at least 0x9F, so 0x30, and column
    // 0x9F-0x7E = 0x21; a trail above 0x7F loses one more, as 81 80 gives column 0x60.
    const CodecCase cases[] = {
        {"plain ascii unchanged, no escape", "Port 25 Faild", "Port 25 Faild"},
        {"empty", "", ""},
        {"text ending in a double-byte character ends with ESC ( B", "a" + kA,
         "a" + kToJis + "\x24\x22" + kToAscii},
        {"ascii letter follows ESC ( B directly", kA + "b", kToJis + "\x24\x22" + kToAscii + "b"},
        {"0x88 0x9F becomes 0x30 0x21", "\x88\x9F", kToJis + "\x30\x21" + kToAscii},
        {"trail below 0x7F", "\x81\x46", kToJis + "\x21\x27" + kToAscii},
        {"trail between 0x7F and 0x9F", "\x81\x80", kToJis + "\x21\x60" + kToAscii},
        {"lead 0xE0 and above", "\xE0\x40", kToJis + "\x5F\x21" + kToAscii},
        {"two runs", kA + "x" + kA,
         kToJis + "\x24\x22" + kToAscii + "x" + kToJis + "\x24\x22" + kToAscii},
        {"lead byte as the last byte is dropped", "a\x82", "a"},
    };
    for (const CodecCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToIso2022Jp(c.input), c.expected);
    }
}

TEST(ToIso2022Jp, CharactersOutsideJisX0208BecomeTheGetaMark) {
    // Characters with no JIS X 0208 place all become this one mark, inside the run they occur in,
    // while NEC row 13 and the last JIS row still convert as usual.
    const std::string geta = kToJis + "\x22\x2E" + kToAscii;
    const CodecCase cases[] = {
        {"user-defined area 0xF040", "\xF0\x40", geta},
        {"user-defined area 0xF9FC", "\xF9\xFC", geta},
        {"past the IBM extensions 0xFC4C", "\xFC\x4C", geta},
        {"inside a run", kA + "\xF0\x40" + kA, kToJis + "\x24\x22\x22\x2E\x24\x22" + kToAscii},
        {"NEC row 13 stays", "\x87\x40", kToJis + "\x2D\x21" + kToAscii},
        {"last JIS row stays", "\xEA\xA4", kToJis + "\x74\x26" + kToAscii},
    };
    for (const CodecCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToIso2022Jp(c.input), c.expected);
    }
}

// What CP932 converters give for 髙, 﨑 and the like (lead bytes FA-FC) has no place in the JIS
// arithmetic; the same characters in their NEC-selected forms (ED-EE), or in JIS X 0208 or the
// NEC row 13 where those hold them, do.
TEST(ToIso2022Jp, IbmExtensionCharactersGoInTheirNecSelectedForms) {
    // Each FA-FC code is first taken as its other CP932 code, then goes through the same
    // arithmetic, e.g. EEE0: lead 0xEE-0x40 = 0xAE gives row (0xAE-0x81)*2+0x21 = 0x7B, plus one
    // for a trail of at least 0x9F gives 0x7C, and column 0xE0-0x7E = 0x62.
    const CodecCase cases[] = {
        {"髙 FBFC as EEE0", "\xFB\xFC", kToJis + "\x7C\x62" + kToAscii},
        {"﨑 FAB1 as ED95", "\xFA\xB1", kToJis + "\x79\x75" + kToAscii},
        {"first kanji 纊 FA5C as ED40", "\xFA\x5C", kToJis + "\x79\x21" + kToAscii},
        {"last kanji FC4B as EEEC", "\xFC\x4B", kToJis + "\x7C\x6E" + kToAscii},
        {"small roman one FA40 as EEEF", "\xFA\x40", kToJis + "\x7C\x71" + kToAscii},
        {"roman one FA4A as NEC row 13 8754", "\xFA\x4A", kToJis + "\x2D\x35" + kToAscii},
        {"not sign FA54 as JIS X 0208 81CA", "\xFA\x54", kToJis + "\x22\x4C" + kToAscii},
        {"because FA5B as JIS X 0208 81E6", "\xFA\x5B", kToJis + "\x22\x68" + kToAscii},
        {"inside a run", kA + "\xFB\xFC" + kA, kToJis + "\x24\x22\x7C\x62\x24\x22" + kToAscii},
    };
    for (const CodecCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToIso2022Jp(c.input), c.expected);
    }
}

TEST(ToIso2022Jp, FamilyNamesWithIbmExtensionKanjiReachTheReader) {
    const std::string text = "髙橋様、山﨑様、纊褜鍈\r\n";
    const std::string cp932 = platform::Utf8ToCp932(text);
    ASSERT_EQ(cp932.substr(0, 2), "\xFB\xFC");  // the converter gives the IBM form
    // The whole path a body takes, line preparation and then encoding, must give back the same
    // UTF-8 text when read as mail readers decode it.
    EXPECT_EQ(DecodeIso2022JpAsMailReaders(ToIso2022Jp(PrepareMailBody(cp932))), text);
}

TEST(NecFormOfIbmExtension, EveryIbmExtensionCodeHasItsCharacterOutsideTheBlock) {
    int mapped = 0;
    // Walks the whole block from FA40 to FC4B, skipping trail bytes that no CP932 character uses,
    // so every code counted has a character.
    for (int code = 0xFA40; code <= 0xFC4B; ++code) {
        const int trail = code & 0xFF;
        if (trail < 0x40 || trail == 0x7F || trail > 0xFC) {
            continue;
        }
        SCOPED_TRACE(code);
        const std::string ibm = {static_cast<char>(code >> 8), static_cast<char>(trail)};
        const std::string character = platform::Cp932ToUtf8(ibm);
        ASSERT_NE(character, "?");
        const std::uint16_t form = NecFormOfIbmExtension(static_cast<std::uint16_t>(code));
        const int lead = form >> 8;
        // The form must have a lead byte that the JIS arithmetic handles, and it must decode to
        // the same character as the original code.
        EXPECT_TRUE((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEE)) << form;
        const std::string other = {static_cast<char>(lead), static_cast<char>(form & 0xFF)};
        EXPECT_EQ(platform::Cp932ToUtf8(other), character) << form;
        ++mapped;
    }
    // The count makes sure that none of the block's codes was skipped.
    EXPECT_EQ(mapped, 388);
    // Codes outside the block give 0, including EEE0, which is itself an NEC form and not an IBM
    // code.
    EXPECT_EQ(NecFormOfIbmExtension(0xFC4C), 0);
    EXPECT_EQ(NecFormOfIbmExtension(0xF040), 0);
    EXPECT_EQ(NecFormOfIbmExtension(0xEEE0), 0);
}

TEST(ToIso2022Jp, HalfWidthKatakanaBecomeFullWidthInsideOneRun) {
    // A half-width voiced or semi-voiced mark joins the kana before it when a combined full-width
    // kana exists; otherwise it stays a separate full-width mark.
    const CodecCase cases[] = {
        {"katakana a", "\xB1", kToJis + "\x25\x22" + kToAscii},
        {"ka with voiced mark joins to ga", "\xB6\xDE", kToJis + "\x25\x2C" + kToAscii},
        {"ha with semi-voiced mark joins to pa", "\xCA\xDF", kToJis + "\x25\x51" + kToAscii},
        {"u with voiced mark joins to vu", "\xB3\xDE", kToJis + "\x25\x74" + kToAscii},
        {"a voiced mark that cannot join stays a mark", "\xB1\xDE",
         kToJis + "\x25\x22\x21\x2B" + kToAscii},
        {"long vowel mark", "\xB0", kToJis + "\x21\x3C" + kToAscii},
        {"between two kanji: one run, no 8-bit byte", "\x88\x9F\xB1\x88\x9F",
         kToJis + "\x30\x21\x25\x22\x30\x21" + kToAscii},
    };
    for (const CodecCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToIso2022Jp(c.input), c.expected);
    }
}

TEST(ToIso2022Jp, EveryHalfWidthKatakanaGivesValidSevenBitIso2022Jp) {
    // Every single byte from A1 to DF must come out as 7-bit bytes only and decode to one
    // full-width character.
    for (int byte = 0xA1; byte <= 0xDF; ++byte) {
        SCOPED_TRACE(byte);
        const std::string encoded = ToIso2022Jp(std::string(1, static_cast<char>(byte)));
        for (const char c : encoded) {
            EXPECT_LT(static_cast<unsigned char>(c), 0x80);
        }
        const std::string decoded = DecodeIso2022Jp(encoded);
        ASSERT_EQ(decoded.size(), 3u);                // one full-width character
        EXPECT_NE(decoded.substr(0, 2), "\xEF\xBD");  // not U+FF40..U+FF7F half-width forms
        EXPECT_NE(decoded.substr(0, 2), "\xEF\xBE");
    }
}

TEST(ToIso2022Jp, RunsLongerThanTheOldRunBufferStayValid) {
    // A 300-character run gives 600 JIS bytes between a single pair of escapes, with no break or
    // second escape inside it.
    const std::string encoded = ToIso2022Jp(Repeat(kA, 300));
    EXPECT_EQ(encoded, kToJis + Repeat("\x24\x22", 300) + kToAscii);
    EXPECT_EQ(DecodeIso2022Jp(encoded), Repeat("\xE3\x81\x82", 300));
}

TEST(PrepareMailBody, DoublesLeadingDotsAndBreaksLongLines) {
    const std::string a129(129, 'a');
    const std::string a130(130, 'a');
    const CodecCase cases[] = {
        {"line of 129 bytes unchanged", a129 + "\r\n", a129 + "\r\n"},
        {"line of 130 bytes gets CR LF after byte 130, then an empty line", a130 + "\r\n",
         a130 + "\r\n\r\n"},
        {"line of 131 bytes", a130 + "b", a130 + "\r\nb"},
        {"dots at line starts doubled, inner dot kept", ".x\r\na.b\r\n.\r\n",
         "..x\r\na.b\r\n..\r\n"},
        {"dot starting a line made by a break is doubled", a130 + ".b", a130 + "\r\n..b"},
        {"a real lead byte at byte 130 keeps its trail byte", "a" + Repeat(kA, 70),
         "a" + Repeat(kA, 65) + "\r\n" + Repeat(kA, 5)},
        {"line end at the break position adds nothing", a129 + "\r\nb", a129 + "\r\nb"},
        {"empty", "", ""},
    };
    for (const CodecCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PrepareMailBody(c.input), c.expected);
    }
}

TEST(PrepareMailBody, NeverBreaksBetweenTheTwoBytesOfACharacter) {
    // 82 A0 pairs: A0 passes the lead-byte test, so a rule that looks only at the byte at the
    // break would put CR LF between 82 and A0 of the 66th character.
    const std::string prepared = PrepareMailBody(Repeat(kA, 70) + "\r\n");
    EXPECT_EQ(prepared, Repeat(kA, 65) + "\r\n" + Repeat(kA, 5) + "\r\n");
    EXPECT_EQ(DecodeIso2022Jp(ToIso2022Jp(prepared)),
              Repeat("\xE3\x81\x82", 65) + "\r\n" + Repeat("\xE3\x81\x82", 5) + "\r\n");
}

// The break rule as it looks at one byte: 129 bytes pass, the 130th is taken, and when it passes
// the lead-byte test the byte after it is taken too, whatever it is. splits tells whether some
// break fell between the two bytes of a character (secondByte marks the second bytes).
std::string ByteRuleBody(const std::string& text, const std::vector<bool>& secondByte, bool* splits,
                         int* nextByteTaken) {
    // count is the number of bytes on the current output line; it starts again at 0 after each
    // line end and after each inserted break.
    std::string output;
    int count = 0;
    *splits = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // count at most 128 means bytes 1 to 129 of a line are copied here, with dots doubled only
        // where count is 0, at the start of a line.
        if (count <= 128) {
            output += text[i];
            if (byte == '\r' || byte == '\n') {
                count = 0;
            } else {
                if (byte == '.' && count == 0) {
                    output += '.';
                }
                ++count;
            }
            continue;
        }
        output += text[i];
        // The i + 1 guard keeps a lead byte at the very end from taking anything past the text.
        if (IsSjisLeadByte(byte) && i + 1 < text.size()) {
            // A taken byte that is not a second byte means the 130th byte was itself a second byte
            // that passed the lead test, so the rule took a byte of what follows.
            if (!secondByte[i + 1]) {
                ++*nextByteTaken;
            }
            output += text[++i];
        }
        // When the taken byte is CR or LF the line has already ended, so no break is added; in the
        // test below, A0 then CR leaves the first line unchanged.
        const char last = output.back();
        if (last != '\r' && last != '\n') {
            output += "\r\n";
            // A second byte right after an inserted break means the break fell inside a character;
            // the caller skips such bodies.
            if (i + 1 < text.size() && secondByte[i + 1]) {
                *splits = true;
            }
        }
        count = 0;
    }
    return output;
}

TEST(PrepareMailBody, SecondByteThatPassesTheLeadTestTakesTheByteAfterIt) {
    // The 130th byte of the first two lines is A0, the second byte of the 65th "あ".
    const std::string body = Repeat(kA, 65) + "\r\n" + Repeat(kA, 65) + "b\r\nend\r\n";
    // On the second line, byte 130 is A0, so "b" is taken with it; CR LF follows "b", then the
    // body's own CR LF, which leaves an empty line.
    EXPECT_EQ(PrepareMailBody(body), Repeat(kA, 65) + "\r\n" + Repeat(kA, 65) + "b\r\n\r\nend\r\n");
}

TEST(PrepareMailBody, BreaksAsTheByteRuleDoesWhereverThatSplitsNoCharacter) {
    // Characters whose second byte passes the lead-byte test (あ 82A0, ぁ 829F, 試 8E8E, 日 93FA,
    // 語 8CEA) and others (い 82A2, 験 8CB1, 本 967B, ー 815B), half-width katakana, dots.
    const std::vector<std::string> characters = {"\x82\xA0", "\x82\x9F", "\x8E\x8E", "\x93\xFA",
                                                 "\x8C\xEA", "\x82\xA2", "\x8C\xB1", "\x96\x7B",
                                                 "\x81\x5B", "\xB1",     "\xDE",     "a",
                                                 "Z",        ".",        " ",        "0"};
    // A fixed seed keeps the 3000 bodies the same on each run, so a failure can be repeated.
    std::mt19937 random(20261213);
    std::uniform_int_distribution<std::size_t> pick(0, characters.size() - 1);
    std::uniform_int_distribution<int> lineLength(60, 200);
    std::uniform_int_distribution<int> lineCount(1, 6);
    int compared = 0;
    int nextByteTaken = 0;
    for (int body = 0; body < 3000; ++body) {
        std::string text;
        std::vector<bool> secondByte;
        const int lines = lineCount(random);
        for (int line = 0; line < lines; ++line) {
            const int length = lineLength(random);
            for (int c = 0; c < length; ++c) {
                const std::string& character = characters[pick(random)];
                text += character;
                secondByte.push_back(false);
                if (character.size() == 2) {
                    secondByte.push_back(true);
                }
            }
            text += "\r\n";
            // CR and LF are never second bytes, which keeps secondByte exactly one entry per byte
            // of text.
            secondByte.insert(secondByte.end(), {false, false});
        }
        bool splits = false;
        int taken = 0;
        const std::string expected = ByteRuleBody(text, secondByte, &splits, &taken);
        // Where the byte rule splits a character PrepareMailBody must differ from it, so those
        // bodies are not compared.
        if (splits) {
            continue;
        }
        ++compared;
        nextByteTaken += taken;
        ASSERT_EQ(PrepareMailBody(text), expected) << "body " << body;
    }
    // The table must reach both the plain rule and the byte taken after a second byte.
    EXPECT_GT(compared, 300);
    // The sum counts bytes taken after a second byte across all compared bodies, which makes sure
    // that the random bodies reach that case.
    EXPECT_GT(nextByteTaken, 100);
}

TEST(PrepareMailBody, LeadByteAsTheLastByteReadsNothingBeyond) {
    // The 0x82 is the 130th byte with nothing after it, so CR LF follows it and nothing past the
    // end is read; in "a\x82" it is too early for a break, so the text is left as it was.
    const std::string text = std::string(129, 'a') + "\x82";
    EXPECT_EQ(PrepareMailBody(text), text + "\r\n");
    EXPECT_EQ(PrepareMailBody("a\x82"), "a\x82");
}

TEST(EncodeBase64Nul, EncodesLineFeedsAsZeroBytes) {
    const CodecCase cases[] = {
        {"empty gives nothing", "", ""},
        {"a LF a LF b is a NUL a NUL b", "a\na\nb", "YQBhAGI="},
        {"PLAIN with authorisation identity", "user\nuser\npw", "dXNlcgB1c2VyAHB3"},
        {"PLAIN without", "\nuser\npw", "AHVzZXIAcHc="},
        {"one byte", "a", "YQ=="},
    };
    for (const CodecCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EncodeBase64Nul(c.input), c.expected);
    }
}

TEST(IsSjisLeadByte, FollowsTheMailCodesRanges) {
    // Only the edges of the ranges are checked: 0x80 to 0xA0 and 0xE0 to 0xFF pass, while 0x7F and
    // the half-width katakana bytes 0xA1 to 0xDF do not.
    EXPECT_FALSE(IsSjisLeadByte(0x7F));
    EXPECT_TRUE(IsSjisLeadByte(0x80));
    EXPECT_TRUE(IsSjisLeadByte(0xA0));
    EXPECT_FALSE(IsSjisLeadByte(0xA1));
    EXPECT_FALSE(IsSjisLeadByte(0xDF));
    EXPECT_TRUE(IsSjisLeadByte(0xE0));
    EXPECT_TRUE(IsSjisLeadByte(0xFF));
}

}  // namespace
