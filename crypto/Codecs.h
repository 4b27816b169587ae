// Text codecs of the library (upper-case hexadecimal, and base32, base64, base64url of RFC 4648 with "="
// padding) and the two byte orders of arrays of 16-bit words.
// Encoders write exactly the encoded characters, no terminating zero; n = 0 writes nothing.
// Decoders read zero-terminated text and never write more than the capacity they are given.
#pragma once

#include <cstdint>

namespace juv {

constexpr int kCodecNullPointer = -1;
constexpr int kCodecBadText = -16;  // text that does not decode, or whose bytes do not fit the capacity

// Two hex digits (either case) per byte, high digit first; any other character is skipped wherever it
// stands, and a lone last digit gives a byte with a low digit of 0 ("ABC" gives AB C0).
// 0; -16 when the bytes would exceed capacity (nothing is written then); -1 for a null pointer.
// written, when given, receives the number of bytes.
int HexaToChar(const char* hex, uint8_t* out, uint32_t capacity, uint32_t* written = nullptr);

// out receives 2n upper-case digits.
int CharToHexa(const uint8_t* bytes, uint32_t n, char* out);

// out receives 4 x ceil(n / 3) characters (8 x ceil(n / 5) for base32), the last group padded with "=".
int Base64Encode(const uint8_t* bytes, uint32_t n, char* out);
int Base64UrlEncode(const uint8_t* bytes, uint32_t n, char* out);
int Base32Encode(const uint8_t* bytes, uint32_t n, char* out);

// Blank bytes (see StripBlanks) are skipped; what remains must be whole groups (4 or 8 characters) of the
// codec's alphabet, with "=" only at the end of the last group in a number RFC 4648 allows.
// 0; -16 for any other text or when the bytes would exceed capacity (nothing is written then);
// -1 for a null pointer. written, when given, receives the number of bytes.
int Base64Decode(const char* text, uint8_t* out, uint32_t capacity, uint32_t* written = nullptr);
int Base64UrlDecode(const char* text, uint8_t* out, uint32_t capacity, uint32_t* written = nullptr);
int Base32Decode(const char* text, uint8_t* out, uint32_t capacity, uint32_t* written = nullptr);

// Copies text without the bytes that, read as signed 8-bit numbers, are 33 or less (control characters,
// space, "!" and every byte from 128 up), then a zero. out may be text itself.
int StripBlanks(const char* text, char* out);

// Word i goes to bytes 2i and 2i + 1: high byte first (BE) or low byte first (LE).
int WordsToBytesBE(const uint16_t* words, uint32_t wordCount, uint8_t* out);
int WordsToBytesLE(const uint16_t* words, uint32_t wordCount, uint8_t* out);
// The inverse, over byteCount / 2 whole words; an odd last byte is left alone.
int BytesToWordsBE(const uint8_t* bytes, uint32_t byteCount, uint16_t* out);
int BytesToWordsLE(const uint8_t* bytes, uint32_t byteCount, uint16_t* out);

}  // namespace juv
