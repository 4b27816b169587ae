/*
 * Converts bytes to text and back for hexadecimal, base32, base64 and base64url, and converts
 * between 16-bit words and bytes. Each RadixCodec is built at compile time with a reverse lookup
 * table. Encode shifts bytes into an accumulator, emits a character whenever enough bits are
 * pending, then pads to a whole group. Decoding first runs DecodedLength over the whole text to
 * validate it and size the output, and only then writes, so a rejected or oversized text leaves
 * out untouched. Hex decoding has its own lenient path that skips any non-digit.
 */
#include "crypto/Codecs.h"

#include <array>
#include <cstddef>

namespace juv {
namespace {

// One RFC 4648 codec: each character carries bitsPerChar bits, and groups of groupChars characters
// hold whole bytes (4 characters for 3 bytes, 8 for 5).
struct RadixCodec {
    const char* alphabet;
    unsigned bitsPerChar;
    size_t groupChars;
    std::array<int8_t, 256> values;  // character to its value, -1 outside the alphabet
};

constexpr RadixCodec MakeCodec(const char* alphabet, unsigned bitsPerChar, size_t groupChars) {
    RadixCodec codec{alphabet, bitsPerChar, groupChars, {}};
    codec.values.fill(-1);
    // A character's position in the alphabet is its value. Lower-case hex letters are not entered
    // here, which is why HexValue handles them separately.
    for (int v = 0; alphabet[v] != '\0'; ++v) codec.values[static_cast<uint8_t>(alphabet[v])] = static_cast<int8_t>(v);
    return codec;
}

constexpr RadixCodec kBase64 = MakeCodec("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", 6, 4);
constexpr RadixCodec kBase64Url = MakeCodec("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", 6, 4);
constexpr RadixCodec kBase32 = MakeCodec("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567", 5, 8);
constexpr RadixCodec kHex = MakeCodec("0123456789ABCDEF", 4, 2);
constexpr char kPad = '=';

// The signed comparison makes every byte from 128 up negative, so those bytes count as blank along
// with control characters, space and '!'.
bool IsBlank(char c) { return static_cast<signed char>(c) <= 33; }

int HexValue(char c) {
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return kHex.values[static_cast<uint8_t>(c)];
}

int Encode(const RadixCodec& codec, const uint8_t* bytes, uint32_t n, char* out) {
    if (n == 0) return 0;
    if (bytes == nullptr || out == nullptr) return kCodecNullPointer;
    const uint32_t mask = (1u << codec.bitsPerChar) - 1;
    uint32_t bits = 0;  // only the low pending bits matter
    unsigned pending = 0;
    size_t pos = 0;
    for (uint32_t i = 0; i < n; ++i) {
        // Older bits shift out past bit 31 and are lost. That is harmless because fewer than
        // bitsPerChar + 8 low bits are ever still pending.
        bits = (bits << 8) | bytes[i];
        for (pending += 8; pending >= codec.bitsPerChar;) {
            pending -= codec.bitsPerChar;
            out[pos++] = codec.alphabet[(bits >> pending) & mask];
        }
    }
    // Leftover bits move to the top of one final character with zeros below. One byte in base64
    // leaves 2 bits after the first character; they are shifted up by 4, and two '=' then complete
    // the 4-character group.
    if (pending > 0) out[pos++] = codec.alphabet[(bits << (codec.bitsPerChar - pending)) & mask];
    while (pos % codec.groupChars != 0) out[pos++] = kPad;
    return 0;
}

// Checks the whole text before anything is written; gives the number of bytes it holds, or -16.
int64_t DecodedLength(const RadixCodec& codec, const char* text) {
    size_t dataChars = 0, padChars = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (IsBlank(*p)) continue;
        if (*p == kPad) {
            ++padChars;
            continue;
        }
        // Any data character after an '=' is rejected, so padding can only end the text.
        if (padChars > 0 || codec.values[static_cast<uint8_t>(*p)] < 0) return kCodecBadText;
        ++dataChars;
    }
    const size_t lastChars = dataChars % codec.groupChars;  // characters of a partial last group
    if (padChars != (lastChars == 0 ? 0 : codec.groupChars - lastChars)) return kCodecBadText;
    // A partial group must hold at least one byte and leave fewer spare bits than one character carries.
    const size_t lastBits = lastChars * codec.bitsPerChar;
    // In base32, 1 character carries 5 bits, too few for a byte. 3 characters carry 15 bits: one
    // byte plus 7 spare bits, more than a character holds, and 6 characters fail the same way. So
    // 1, 3 and 6 are rejected, while 2, 4, 5 and 7 are allowed.
    if (lastChars > 0 && (lastBits < 8 || lastBits % 8 >= codec.bitsPerChar)) return kCodecBadText;
    // Spare low bits are dropped by the division: two base64 data characters followed by '=='
    // carry 12 bits, hence 1 byte.
    return static_cast<int64_t>(dataChars * codec.bitsPerChar / 8);
}

int Decode(const RadixCodec& codec, const char* text, uint8_t* out, uint32_t capacity, uint32_t* written) {
    if (text == nullptr) return kCodecNullPointer;
    const int64_t length = DecodedLength(codec, text);
    if (length < 0) return static_cast<int>(length);
    if (length > capacity) return kCodecBadText;
    if (length > 0 && out == nullptr) return kCodecNullPointer;
    uint32_t bits = 0;
    unsigned pending = 0;
    size_t pos = 0;
    // Stopping at the first '=' is enough because DecodedLength has already proved that only
    // padding and blanks follow. The spare bits of a partial group stay pending and are never
    // written, so exactly length bytes come out.
    for (const char* p = text; *p != '\0' && *p != kPad; ++p) {
        if (IsBlank(*p)) continue;
        bits = (bits << codec.bitsPerChar) | static_cast<uint32_t>(codec.values[static_cast<uint8_t>(*p)]);
        pending += codec.bitsPerChar;
        if (pending >= 8) {
            pending -= 8;
            out[pos++] = static_cast<uint8_t>(bits >> pending);
        }
    }
    if (written != nullptr) *written = static_cast<uint32_t>(length);
    return 0;
}

}  // namespace

int HexaToChar(const char* hex, uint8_t* out, uint32_t capacity, uint32_t* written) {
    if (hex == nullptr) return kCodecNullPointer;
    size_t digits = 0;
    for (const char* p = hex; *p != '\0'; ++p) digits += HexValue(*p) >= 0;
    // A lone last digit still takes a byte, so 3 digits need 2 bytes.
    const size_t length = (digits + 1) / 2;
    if (length > capacity) return kCodecBadText;
    if (length > 0 && out == nullptr) return kCodecNullPointer;
    size_t pos = 0;
    bool high = true;
    for (const char* p = hex; *p != '\0'; ++p) {
        const int v = HexValue(*p);
        if (v < 0) continue;
        // The high digit sets the byte and clears its low half, so when no digit follows, that low
        // half stays 0.
        if (high)
            out[pos] = static_cast<uint8_t>(v << 4);
        else
            out[pos++] |= static_cast<uint8_t>(v);
        high = !high;
    }
    if (written != nullptr) *written = static_cast<uint32_t>(length);
    return 0;
}

int CharToHexa(const uint8_t* bytes, uint32_t n, char* out) { return Encode(kHex, bytes, n, out); }

int Base64Encode(const uint8_t* bytes, uint32_t n, char* out) { return Encode(kBase64, bytes, n, out); }

int Base64UrlEncode(const uint8_t* bytes, uint32_t n, char* out) { return Encode(kBase64Url, bytes, n, out); }

int Base32Encode(const uint8_t* bytes, uint32_t n, char* out) { return Encode(kBase32, bytes, n, out); }

int Base64Decode(const char* text, uint8_t* out, uint32_t capacity, uint32_t* written) {
    return Decode(kBase64, text, out, capacity, written);
}

int Base64UrlDecode(const char* text, uint8_t* out, uint32_t capacity, uint32_t* written) {
    return Decode(kBase64Url, text, out, capacity, written);
}

int Base32Decode(const char* text, uint8_t* out, uint32_t capacity, uint32_t* written) {
    return Decode(kBase32, text, out, capacity, written);
}

int StripBlanks(const char* text, char* out) {
    if (text == nullptr || out == nullptr) return kCodecNullPointer;
    size_t pos = 0;
    for (const char* p = text; *p != '\0'; ++p)
        if (!IsBlank(*p)) out[pos++] = *p;
    out[pos] = '\0';
    return 0;
}

namespace {

template <bool HighFirst>
int WordsToBytes(const uint16_t* words, uint32_t wordCount, uint8_t* out) {
    if (wordCount == 0) return 0;
    if (words == nullptr || out == nullptr) return kCodecNullPointer;
    for (uint32_t i = 0; i < wordCount; ++i) {
        const uint8_t high = static_cast<uint8_t>(words[i] >> 8), low = static_cast<uint8_t>(words[i]);
        // Computing the index in size_t keeps 2i from wrapping in 32 bits when wordCount exceeds
        // 2^31.
        out[2 * size_t{i}] = HighFirst ? high : low;
        out[2 * size_t{i} + 1] = HighFirst ? low : high;
    }
    return 0;
}

template <bool HighFirst>
int BytesToWords(const uint8_t* bytes, uint32_t byteCount, uint16_t* out) {
    // Fewer than two bytes make no whole word, so nothing is checked or written and 0 is returned.
    if (byteCount < 2) return 0;
    if (bytes == nullptr || out == nullptr) return kCodecNullPointer;
    for (uint32_t i = 0; i < byteCount / 2; ++i) {
        const uint8_t first = bytes[2 * size_t{i}], second = bytes[2 * size_t{i} + 1];
        out[i] = HighFirst ? static_cast<uint16_t>(first << 8 | second) : static_cast<uint16_t>(second << 8 | first);
    }
    return 0;
}

}  // namespace

int WordsToBytesBE(const uint16_t* words, uint32_t wordCount, uint8_t* out) {
    return WordsToBytes<true>(words, wordCount, out);
}

int WordsToBytesLE(const uint16_t* words, uint32_t wordCount, uint8_t* out) {
    return WordsToBytes<false>(words, wordCount, out);
}

int BytesToWordsBE(const uint8_t* bytes, uint32_t byteCount, uint16_t* out) {
    return BytesToWords<true>(bytes, byteCount, out);
}

int BytesToWordsLE(const uint8_t* bytes, uint32_t byteCount, uint16_t* out) {
    return BytesToWords<false>(bytes, byteCount, out);
}

}  // namespace juv
