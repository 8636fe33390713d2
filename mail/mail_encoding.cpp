#include "mail/mail_encoding.h"

// Implementation notes
// - ToIso2022Jp and PrepareMailBody keep the byte rules the stored mails and the receiving
//   mail programs were tested with; two faults are mended: a half-width katakana byte would
//   put raw 8-bit bytes into ISO-2022-JP, and a line break decided only by the byte at the break
//   position could fall between the two bytes of one character (a line of 70 "あ" is 82 A0
//   pairs, and A0 passes the lead-byte test), which made the whole mail undecodable. Everywhere
//   else a break takes exactly the bytes that rule takes.
// - Runs of double-byte characters have no length limit: a growing string takes the place of a
//   fixed run buffer, which keeps the output valid for any length.

#include "common/base64.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

constexpr char kEscapeToJis[] = "\x1B$B";
constexpr char kEscapeToAscii[] = "\x1B(B";
constexpr unsigned char kHalfWidthFirst = 0xA1;
constexpr unsigned char kHalfWidthLast = 0xDF;
constexpr unsigned char kVoicedMark = 0xDE;
constexpr unsigned char kSemiVoicedMark = 0xDF;

struct FullWidthForm {
    unsigned char row;
    unsigned char cell;
    unsigned char voicedCell;      // with a following voiced sound mark; 0: no composed form
    unsigned char semiVoicedCell;  // with a following semi-voiced sound mark; 0: none
};

// JIS X 0208 forms of the half-width katakana 0xA1 to 0xDF, in byte order.
constexpr std::array<FullWidthForm, kHalfWidthLast - kHalfWidthFirst + 1> kFullWidth = {{
    {0x21, 0x23, 0x00, 0x00},  // A1 。
    {0x21, 0x56, 0x00, 0x00},  // A2 「
    {0x21, 0x57, 0x00, 0x00},  // A3 」
    {0x21, 0x22, 0x00, 0x00},  // A4 、
    {0x21, 0x26, 0x00, 0x00},  // A5 ・
    {0x25, 0x72, 0x00, 0x00},  // A6 ヲ
    {0x25, 0x21, 0x00, 0x00},  // A7 ァ
    {0x25, 0x23, 0x00, 0x00},  // A8 ィ
    {0x25, 0x25, 0x00, 0x00},  // A9 ゥ
    {0x25, 0x27, 0x00, 0x00},  // AA ェ
    {0x25, 0x29, 0x00, 0x00},  // AB ォ
    {0x25, 0x63, 0x00, 0x00},  // AC ャ
    {0x25, 0x65, 0x00, 0x00},  // AD ュ
    {0x25, 0x67, 0x00, 0x00},  // AE ョ
    {0x25, 0x43, 0x00, 0x00},  // AF ッ
    {0x21, 0x3c, 0x00, 0x00},  // B0 ー
    {0x25, 0x22, 0x00, 0x00},  // B1 ア
    {0x25, 0x24, 0x00, 0x00},  // B2 イ
    {0x25, 0x26, 0x74, 0x00},  // B3 ウ
    {0x25, 0x28, 0x00, 0x00},  // B4 エ
    {0x25, 0x2a, 0x00, 0x00},  // B5 オ
    {0x25, 0x2b, 0x2c, 0x00},  // B6 カ
    {0x25, 0x2d, 0x2e, 0x00},  // B7 キ
    {0x25, 0x2f, 0x30, 0x00},  // B8 ク
    {0x25, 0x31, 0x32, 0x00},  // B9 ケ
    {0x25, 0x33, 0x34, 0x00},  // BA コ
    {0x25, 0x35, 0x36, 0x00},  // BB サ
    {0x25, 0x37, 0x38, 0x00},  // BC シ
    {0x25, 0x39, 0x3a, 0x00},  // BD ス
    {0x25, 0x3b, 0x3c, 0x00},  // BE セ
    {0x25, 0x3d, 0x3e, 0x00},  // BF ソ
    {0x25, 0x3f, 0x40, 0x00},  // C0 タ
    {0x25, 0x41, 0x42, 0x00},  // C1 チ
    {0x25, 0x44, 0x45, 0x00},  // C2 ツ
    {0x25, 0x46, 0x47, 0x00},  // C3 テ
    {0x25, 0x48, 0x49, 0x00},  // C4 ト
    {0x25, 0x4a, 0x00, 0x00},  // C5 ナ
    {0x25, 0x4b, 0x00, 0x00},  // C6 ニ
    {0x25, 0x4c, 0x00, 0x00},  // C7 ヌ
    {0x25, 0x4d, 0x00, 0x00},  // C8 ネ
    {0x25, 0x4e, 0x00, 0x00},  // C9 ノ
    {0x25, 0x4f, 0x50, 0x51},  // CA ハ
    {0x25, 0x52, 0x53, 0x54},  // CB ヒ
    {0x25, 0x55, 0x56, 0x57},  // CC フ
    {0x25, 0x58, 0x59, 0x5a},  // CD ヘ
    {0x25, 0x5b, 0x5c, 0x5d},  // CE ホ
    {0x25, 0x5e, 0x00, 0x00},  // CF マ
    {0x25, 0x5f, 0x00, 0x00},  // D0 ミ
    {0x25, 0x60, 0x00, 0x00},  // D1 ム
    {0x25, 0x61, 0x00, 0x00},  // D2 メ
    {0x25, 0x62, 0x00, 0x00},  // D3 モ
    {0x25, 0x64, 0x00, 0x00},  // D4 ヤ
    {0x25, 0x66, 0x00, 0x00},  // D5 ユ
    {0x25, 0x68, 0x00, 0x00},  // D6 ヨ
    {0x25, 0x69, 0x00, 0x00},  // D7 ラ
    {0x25, 0x6a, 0x00, 0x00},  // D8 リ
    {0x25, 0x6b, 0x00, 0x00},  // D9 ル
    {0x25, 0x6c, 0x00, 0x00},  // DA レ
    {0x25, 0x6d, 0x00, 0x00},  // DB ロ
    {0x25, 0x6f, 0x00, 0x00},  // DC ワ
    {0x25, 0x73, 0x00, 0x00},  // DD ン
    {0x21, 0x2b, 0x00, 0x00},  // DE ゛
    {0x21, 0x2c, 0x00, 0x00},  // DF ゜
}};

// The IBM extension block FA40-FC4B, 188 codes to a lead byte (trail bytes 40-7E and 80-FC).
// Its first 28 codes (small numerals, signs) hold characters of JIS X 0208, NEC row 13 or the
// NEC-selected block, listed here; the kanji after them are the NEC-selected block ED40-EEEC in
// the same order. Made from glibc's CP932 table, where both codes decode alike.
constexpr std::uint16_t kIbmExtensionFirst = 0xFA40;
constexpr std::uint16_t kIbmExtensionLast = 0xFC4B;
constexpr std::size_t kCodesPerLead = 188;
constexpr std::uint16_t kNecSelectedKanjiFirst = 0xED40;
constexpr std::array<std::uint16_t, 28> kNecFormOfIbmNonKanji = {{
    0xEEEF, 0xEEF0, 0xEEF1, 0xEEF2, 0xEEF3, 0xEEF4, 0xEEF5, 0xEEF6, 0xEEF7, 0xEEF8,
    0x8754, 0x8755, 0x8756, 0x8757, 0x8758, 0x8759, 0x875A, 0x875B, 0x875C, 0x875D,
    0x81CA, 0xEEFA, 0xEEFB, 0xEEFC, 0x878A, 0x8782, 0x8784, 0x81E6,
}};

// The position of code among the codes of its lead bytes from first on, trail bytes 40-7E and
// 80-FC; the code of a position, the other way.
std::size_t CodePosition(std::uint16_t code, std::uint16_t first) {
    const std::size_t trail = code & 0xFFu;
    return ((code >> 8) - (first >> 8)) * kCodesPerLead + trail - 0x40 - (trail > 0x7F ? 1 : 0);
}

std::uint16_t CodeAt(std::size_t position, std::uint16_t first) {
    const std::size_t offset = position % kCodesPerLead;
    return static_cast<std::uint16_t>(((first >> 8) + position / kCodesPerLead) << 8 |
                                      (0x40 + offset + (offset >= 0x3F ? 1 : 0)));
}

bool IsHalfWidthKatakana(unsigned char byte) {
    return byte >= kHalfWidthFirst && byte <= kHalfWidthLast;
}

bool IsLineEnd(unsigned char byte) { return byte == '\r' || byte == '\n'; }

// Whether a double-byte character begins at pos: a lead byte with a second byte that is no line
// end.
bool StartsDoubleByte(std::string_view text, std::size_t pos) {
    return IsSjisLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size() &&
           !IsLineEnd(static_cast<unsigned char>(text[pos + 1]));
}

}  // namespace

bool IsSjisLeadByte(unsigned char byte) { return (byte >= 0x80 && byte <= 0xA0) || byte >= 0xE0; }

void SjisPairToJis(unsigned char lead, unsigned char trail, unsigned char* row,
                   unsigned char* cell) {
    int r = lead <= 0x9F ? 2 * lead - 0xE0 : 2 * lead - 0x160;
    if (trail < 0x9F) {
        --r;
    }
    int c = 0;
    if (trail < 0x7F) {
        c = trail - 0x1F;
    } else if (trail < 0x9F) {
        c = trail - 0x20;
    } else {
        c = trail - 0x7E;
    }
    *row = static_cast<unsigned char>(r & 0xFF);
    *cell = static_cast<unsigned char>(c & 0xFF);
}

namespace {

// 〓 (geta), the mark Japanese mail uses for a character its code cannot hold.
constexpr unsigned char kGetaRow = 0x22;
constexpr unsigned char kGetaCell = 0x2E;

bool IsJisByte(unsigned char byte) { return byte >= 0x21 && byte <= 0x7E; }

}  // namespace

std::uint16_t NecFormOfIbmExtension(std::uint16_t code) {
    if (code < kIbmExtensionFirst || code > kIbmExtensionLast) {
        return 0;
    }
    const int trail = code & 0xFF;
    if (trail < 0x40 || trail == 0x7F || trail > 0xFC) {
        return 0;
    }
    const std::size_t position = CodePosition(code, kIbmExtensionFirst);
    return position < kNecFormOfIbmNonKanji.size()
               ? kNecFormOfIbmNonKanji[position]
               : CodeAt(position - kNecFormOfIbmNonKanji.size(), kNecSelectedKanjiFirst);
}

std::string ToIso2022Jp(std::string_view text) {
    std::string output;
    output.reserve(text.size() + text.size() / 2 + 8);
    bool inJis = false;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        unsigned char row = 0;
        unsigned char cell = 0;
        if (IsSjisLeadByte(byte)) {
            if (i + 1 >= n) {
                break;  // a lead byte without its trail byte
            }
            unsigned char lead = byte;
            auto trail = static_cast<unsigned char>(text[i + 1]);
            if (const std::uint16_t form =
                    NecFormOfIbmExtension(static_cast<std::uint16_t>(lead << 8 | trail));
                form != 0) {
                lead = static_cast<unsigned char>(form >> 8);
                trail = static_cast<unsigned char>(form & 0xFF);
            }
            SjisPairToJis(lead, trail, &row, &cell);
            ++i;
            // User-defined characters have no JIS X 0208 place, and bytes outside 0x21-0x7E
            // are no ISO-2022-JP: the mark for a missing character stands in.
            if (!IsJisByte(row) || !IsJisByte(cell)) {
                row = kGetaRow;
                cell = kGetaCell;
            }
        } else if (IsHalfWidthKatakana(byte)) {
            const FullWidthForm& form = kFullWidth[byte - kHalfWidthFirst];
            row = form.row;
            cell = form.cell;
            const auto next = i + 1 < n ? static_cast<unsigned char>(text[i + 1]) : 0;
            if (next == kVoicedMark && form.voicedCell != 0) {
                cell = form.voicedCell;
                ++i;
            } else if (next == kSemiVoicedMark && form.semiVoicedCell != 0) {
                cell = form.semiVoicedCell;
                ++i;
            }
        } else {
            if (inJis) {
                output += kEscapeToAscii;
                inJis = false;
            }
            output += static_cast<char>(byte);
            continue;
        }
        if (!inJis) {
            output += kEscapeToJis;
            inJis = true;
        }
        output += static_cast<char>(row);
        output += static_cast<char>(cell);
    }
    if (inJis) {
        output += kEscapeToAscii;
    }
    return output;
}

std::string PrepareMailBody(std::string_view text) {
    // 129 bytes of a line pass as they are; the break comes after the byte that follows them.
    constexpr int kBreakColumn = 129;
    std::string output;
    output.reserve(text.size() + text.size() / 64 + 8);
    int count = 0;
    bool trailNext = false;  // the next byte is the second byte of a double-byte character
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool isTrail = trailNext && !IsLineEnd(byte);
        trailNext = !isTrail && !IsLineEnd(byte) && IsSjisLeadByte(byte);
        if (count < kBreakColumn) {
            output += static_cast<char>(byte);
            if (IsLineEnd(byte)) {
                count = 0;
            } else {
                if (byte == '.' && count == 0) {
                    output += '.';
                }
                ++count;
            }
            continue;
        }
        output += static_cast<char>(byte);
        // A byte that passes the lead-byte test takes the byte after it onto this line: the
        // second byte of its character, or, when it is itself a second byte (A0 of "あ"), the
        // next character when that is a single byte. A double-byte character stays whole on
        // the next line.
        if (IsSjisLeadByte(byte) && i + 1 < n && (trailNext || !StartsDoubleByte(text, i + 1))) {
            output += text[i + 1];
            ++i;
        }
        trailNext = false;
        if (!IsLineEnd(static_cast<unsigned char>(output.back()))) {
            output += "\r\n";
        }
        count = 0;
    }
    return output;
}

std::string EncodeBase64Nul(std::string_view text) {
    std::string bytes(text);
    for (char& c : bytes) {
        if (c == '\n') {
            c = '\0';
        }
    }
    return Base64EncodeBytes(bytes);
}
