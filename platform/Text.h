// Text helpers. Text is UTF-8 in std::string; a "character" of the stored formats is a UTF-16 code
// unit, as in the Windows strings those formats come from, so lengths and 8-bit forms count those units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace juv {

// UTF-8 to UTF-16. Never fails: each maximal ill-formed subsequence (a stray continuation byte, a
// truncated sequence, an overlong form, an encoded surrogate, a value above U+10FFFF) becomes one
// U+FFFD, the substitution the Unicode standard recommends and python's "replace" handler makes.
std::u16string Utf8ToUtf16(std::string_view utf8);

// UTF-16 to UTF-8. An unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// The bytes decoded as UTF-8 and written back: valid text is unchanged, ill-formed parts become U+FFFD.
std::string ToValidUtf8(std::string_view bytes);

// A text from outside made fit for one line of a log or a message: valid UTF-8 (as ToValidUtf8), with
// every control character (C0 and DEL) written "?".
std::string PrintableText(std::string_view text);

// Length in UTF-16 code units (a character above U+FFFF counts two; U+FFFD stands for ill-formed parts).
size_t Utf16Length(std::string_view utf8);

// The low 8 bits of each UTF-16 code unit: U+0141 gives 0x41, U+1F600 gives 0x3D 0x00 (its two
// surrogates D83D DE00). One byte per unit, so the result has Utf16Length(utf8) bytes.
std::vector<uint8_t> LowBytes(std::string_view utf8);

// Windows-1252 bytes to UTF-8. Every byte maps: 0x80-0x9F as the code page defines them, and the five
// bytes it leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) to the C1 controls of the same value, as
// Windows itself does, so Utf8ToWindows1252(Windows1252ToUtf8(b)) == b for any bytes b.
std::string Windows1252ToUtf8(std::string_view bytes);

// UTF-8 to Windows-1252. A UTF-16 unit with no byte in the code page is written "?", so a character
// above U+FFFF gives "??" and the result keeps one byte per character (Utf16Length bytes).
std::string Utf8ToWindows1252(std::string_view utf8);

}  // namespace juv
