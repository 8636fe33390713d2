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

// The same characters outside the IBM extension block, for FA40 to FC4B in code order (trail
// bytes 40-7E and 80-FC): JIS X 0208 or NEC row 13 where those hold the character, else the
// NEC-selected form. Made once from glibc's CP932 table, where both codes decode alike.
constexpr std::uint16_t kIbmExtensionFirst = 0xFA40;
constexpr std::uint16_t kIbmExtensionLast = 0xFC4B;
constexpr std::array<std::uint16_t, 388> kNecFormOfIbmExtension = {{
    0xEEEF, 0xEEF0, 0xEEF1, 0xEEF2, 0xEEF3, 0xEEF4, 0xEEF5, 0xEEF6, 0xEEF7, 0xEEF8, 0x8754, 0x8755,
    0x8756, 0x8757, 0x8758, 0x8759, 0x875A, 0x875B, 0x875C, 0x875D, 0x81CA, 0xEEFA, 0xEEFB, 0xEEFC,
    0x878A, 0x8782, 0x8784, 0x81E6, 0xED40, 0xED41, 0xED42, 0xED43, 0xED44, 0xED45, 0xED46, 0xED47,
    0xED48, 0xED49, 0xED4A, 0xED4B, 0xED4C, 0xED4D, 0xED4E, 0xED4F, 0xED50, 0xED51, 0xED52, 0xED53,
    0xED54, 0xED55, 0xED56, 0xED57, 0xED58, 0xED59, 0xED5A, 0xED5B, 0xED5C, 0xED5D, 0xED5E, 0xED5F,
    0xED60, 0xED61, 0xED62, 0xED63, 0xED64, 0xED65, 0xED66, 0xED67, 0xED68, 0xED69, 0xED6A, 0xED6B,
    0xED6C, 0xED6D, 0xED6E, 0xED6F, 0xED70, 0xED71, 0xED72, 0xED73, 0xED74, 0xED75, 0xED76, 0xED77,
    0xED78, 0xED79, 0xED7A, 0xED7B, 0xED7C, 0xED7D, 0xED7E, 0xED80, 0xED81, 0xED82, 0xED83, 0xED84,
    0xED85, 0xED86, 0xED87, 0xED88, 0xED89, 0xED8A, 0xED8B, 0xED8C, 0xED8D, 0xED8E, 0xED8F, 0xED90,
    0xED91, 0xED92, 0xED93, 0xED94, 0xED95, 0xED96, 0xED97, 0xED98, 0xED99, 0xED9A, 0xED9B, 0xED9C,
    0xED9D, 0xED9E, 0xED9F, 0xEDA0, 0xEDA1, 0xEDA2, 0xEDA3, 0xEDA4, 0xEDA5, 0xEDA6, 0xEDA7, 0xEDA8,
    0xEDA9, 0xEDAA, 0xEDAB, 0xEDAC, 0xEDAD, 0xEDAE, 0xEDAF, 0xEDB0, 0xEDB1, 0xEDB2, 0xEDB3, 0xEDB4,
    0xEDB5, 0xEDB6, 0xEDB7, 0xEDB8, 0xEDB9, 0xEDBA, 0xEDBB, 0xEDBC, 0xEDBD, 0xEDBE, 0xEDBF, 0xEDC0,
    0xEDC1, 0xEDC2, 0xEDC3, 0xEDC4, 0xEDC5, 0xEDC6, 0xEDC7, 0xEDC8, 0xEDC9, 0xEDCA, 0xEDCB, 0xEDCC,
    0xEDCD, 0xEDCE, 0xEDCF, 0xEDD0, 0xEDD1, 0xEDD2, 0xEDD3, 0xEDD4, 0xEDD5, 0xEDD6, 0xEDD7, 0xEDD8,
    0xEDD9, 0xEDDA, 0xEDDB, 0xEDDC, 0xEDDD, 0xEDDE, 0xEDDF, 0xEDE0, 0xEDE1, 0xEDE2, 0xEDE3, 0xEDE4,
    0xEDE5, 0xEDE6, 0xEDE7, 0xEDE8, 0xEDE9, 0xEDEA, 0xEDEB, 0xEDEC, 0xEDED, 0xEDEE, 0xEDEF, 0xEDF0,
    0xEDF1, 0xEDF2, 0xEDF3, 0xEDF4, 0xEDF5, 0xEDF6, 0xEDF7, 0xEDF8, 0xEDF9, 0xEDFA, 0xEDFB, 0xEDFC,
    0xEE40, 0xEE41, 0xEE42, 0xEE43, 0xEE44, 0xEE45, 0xEE46, 0xEE47, 0xEE48, 0xEE49, 0xEE4A, 0xEE4B,
    0xEE4C, 0xEE4D, 0xEE4E, 0xEE4F, 0xEE50, 0xEE51, 0xEE52, 0xEE53, 0xEE54, 0xEE55, 0xEE56, 0xEE57,
    0xEE58, 0xEE59, 0xEE5A, 0xEE5B, 0xEE5C, 0xEE5D, 0xEE5E, 0xEE5F, 0xEE60, 0xEE61, 0xEE62, 0xEE63,
    0xEE64, 0xEE65, 0xEE66, 0xEE67, 0xEE68, 0xEE69, 0xEE6A, 0xEE6B, 0xEE6C, 0xEE6D, 0xEE6E, 0xEE6F,
    0xEE70, 0xEE71, 0xEE72, 0xEE73, 0xEE74, 0xEE75, 0xEE76, 0xEE77, 0xEE78, 0xEE79, 0xEE7A, 0xEE7B,
    0xEE7C, 0xEE7D, 0xEE7E, 0xEE80, 0xEE81, 0xEE82, 0xEE83, 0xEE84, 0xEE85, 0xEE86, 0xEE87, 0xEE88,
    0xEE89, 0xEE8A, 0xEE8B, 0xEE8C, 0xEE8D, 0xEE8E, 0xEE8F, 0xEE90, 0xEE91, 0xEE92, 0xEE93, 0xEE94,
    0xEE95, 0xEE96, 0xEE97, 0xEE98, 0xEE99, 0xEE9A, 0xEE9B, 0xEE9C, 0xEE9D, 0xEE9E, 0xEE9F, 0xEEA0,
    0xEEA1, 0xEEA2, 0xEEA3, 0xEEA4, 0xEEA5, 0xEEA6, 0xEEA7, 0xEEA8, 0xEEA9, 0xEEAA, 0xEEAB, 0xEEAC,
    0xEEAD, 0xEEAE, 0xEEAF, 0xEEB0, 0xEEB1, 0xEEB2, 0xEEB3, 0xEEB4, 0xEEB5, 0xEEB6, 0xEEB7, 0xEEB8,
    0xEEB9, 0xEEBA, 0xEEBB, 0xEEBC, 0xEEBD, 0xEEBE, 0xEEBF, 0xEEC0, 0xEEC1, 0xEEC2, 0xEEC3, 0xEEC4,
    0xEEC5, 0xEEC6, 0xEEC7, 0xEEC8, 0xEEC9, 0xEECA, 0xEECB, 0xEECC, 0xEECD, 0xEECE, 0xEECF, 0xEED0,
    0xEED1, 0xEED2, 0xEED3, 0xEED4, 0xEED5, 0xEED6, 0xEED7, 0xEED8, 0xEED9, 0xEEDA, 0xEEDB, 0xEEDC,
    0xEEDD, 0xEEDE, 0xEEDF, 0xEEE0, 0xEEE1, 0xEEE2, 0xEEE3, 0xEEE4, 0xEEE5, 0xEEE6, 0xEEE7, 0xEEE8,
    0xEEE9, 0xEEEA, 0xEEEB, 0xEEEC,
}};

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
    // 188 codes to a lead byte: trail bytes 40-7E, then 80-FC.
    const int trail = code & 0xFF;
    if (trail < 0x40 || trail == 0x7F || trail > 0xFC) {
        return 0;
    }
    const std::size_t index = static_cast<std::size_t>(
        ((code >> 8) - (kIbmExtensionFirst >> 8)) * 188 + trail - 0x40 - (trail > 0x7F ? 1 : 0));
    return kNecFormOfIbmExtension[index];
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
