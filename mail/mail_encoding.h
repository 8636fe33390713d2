#pragma once

// Mail text as it goes on the wire. Input is code page 932 bytes (the spool's UTF-8 text is
// converted before any of these steps); output is 7-bit where the protocols need it.

#include <cstdint>
#include <string>
#include <string_view>

// Whether a byte starts a double-byte character by the mail code's own test: 0x80 to 0xA0 and
// 0xE0 and above. Half-width katakana (0xA1 to 0xDF) and ASCII are single bytes.
bool IsSjisLeadByte(unsigned char byte);

// The two JIS X 0208 bytes of the Shift-JIS pair lead, trail (each kept to 8 bits).
void SjisPairToJis(unsigned char lead, unsigned char trail, unsigned char* row,
                   unsigned char* cell);

// The code of the same character outside the IBM extension block FA40-FC4B: in JIS X 0208 or
// the NEC special row 13 where those hold it, else its NEC-selected form (ED40-EEFC). 0 for a
// code outside the block.
std::uint16_t NecFormOfIbmExtension(std::uint16_t code);

// ISO-2022-JP of Shift-JIS text: every run of double-byte characters framed by ESC $ B and
// ESC ( B; ASCII passes unchanged and text without double-byte characters gets no escape.
// Half-width katakana become their full-width forms (with a following sound mark joined where a
// composed form exists), since raw 8-bit bytes are not ISO-2022-JP. A lead byte as the last
// byte is dropped. IBM extension characters (髙, 﨑) go in the forms NecFormOfIbmExtension gives,
// which Japanese mail programs read (the NEC-selected ones in rows 89-92); a character with no
// place (user-defined) becomes 〓. Runs have no length limit.
std::string ToIso2022Jp(std::string_view text);

// A body safe for the DATA phase: a dot that begins a line is doubled, and a line longer than
// 130 bytes gets CR LF after its 130th byte, or after its 131st when the 130th passes the
// lead-byte test (also as the second byte of a character). A break never falls between the two
// bytes of one character: where the 131st byte would begin one, the break comes after the 130th.
std::string PrepareMailBody(std::string_view text);

// Standard base64 of the text's bytes with every LF encoded as a zero byte (the separators of
// AUTH PLAIN). Empty for empty text.
std::string EncodeBase64Nul(std::string_view text);
