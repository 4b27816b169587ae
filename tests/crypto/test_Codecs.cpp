/*
 * Exercises the hex, base32, base64 and base64url codecs through one table of function pointers,
 * with an Encode helper that checks the encoder stays within the expected length and a Decode
 * helper that checks the code and cuts the output to the written count. Fixed vectors, seeded
 * inputs compared with OpenSSL and a python oracle fed over stdin, and decoder rejections all go
 * through these helpers. Decoder rejections, the null-pointer and empty-input codes, StripBlanks
 * and the 16-bit word byte orders are tested with guard bytes that must stay untouched.
 */
#include "crypto/Codecs.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace JUV_TEST_FILE {

using namespace juv;
using juvtest::Bytes;

namespace {

using Encoder = int (*)(const uint8_t*, uint32_t, char*);
using Decoder = int (*)(const char*, uint8_t*, uint32_t, uint32_t*);

// EncodedLength picks its formula by comparing the encoder pointer, so any encoder other than hex
// or base32 is sized as base64; for n = 7 it gives 14 for hex, 8 * ((7 + 4) / 5) = 16 for base32
// and 4 * ((7 + 2) / 3) = 12 for base64.
struct Codec {
    const char* name;
    Encoder encode;
    Decoder decode;
    size_t EncodedLength(size_t n) const {
        if (encode == CharToHexa) return 2 * n;
        return encode == Base32Encode ? 8 * ((n + 4) / 5) : 4 * ((n + 2) / 3);
    }
};

const Codec kHexCodec{"hex", CharToHexa, HexaToChar};
const Codec kBase32{"base32", Base32Encode, Base32Decode};
const Codec kBase64{"base64", Base64Encode, Base64Decode};
const Codec kBase64Url{"base64url", Base64UrlEncode, Base64UrlDecode};

// Encodes into a buffer with a guard zone behind the expected length, which must stay untouched.
std::string Encode(const Codec& codec, const Bytes& data) {
    const size_t length = codec.EncodedLength(data.size());
    // The eight '#' bytes after the expected length must survive, so an encoder that writes even a
    // terminating zero after its text fails here.
    std::string out(length + 8, '#');
    EXPECT_EQ(codec.encode(data.data(), static_cast<uint32_t>(data.size()), out.data()), 0);
    EXPECT_EQ(out.substr(length), std::string(8, '#')) << codec.name << " wrote past its output";
    out.resize(length);
    return out;
}

Bytes Decode(const Codec& codec, const std::string& text) {
    // One byte more than the text is always enough, since no codec decodes to more bytes than it
    // has characters.
    Bytes out(text.size() + 1);
    // A count the decoder never sets shows up as 12345 instead of passing by chance.
    uint32_t written = 12345;
    EXPECT_EQ(codec.decode(text.c_str(), out.data(), static_cast<uint32_t>(out.size()), &written), 0)
        << codec.name << " " << text;
    // The clamp keeps a bogus written count from growing the result past the buffer that was
    // really filled.
    out.resize(std::min<size_t>(written, out.size()));
    return out;
}

// Copies each character as one byte, with no terminator.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// RFC 4648 section 10, the prefixes of "foobar"; base64url equals base64 on them.
TEST(Codecs, Rfc4648Vectors) {
    struct Case {
        const char* plain;
        const char* base16;
        const char* base32;
        const char* base64;
    };
    const Case cases[] = {
        {"", "", "", ""},
        {"f", "66", "MY======", "Zg=="},
        {"fo", "666F", "MZXQ====", "Zm8="},
        {"foo", "666F6F", "MZXW6===", "Zm9v"},
        {"foob", "666F6F62", "MZXW6YQ=", "Zm9vYg=="},
        {"fooba", "666F6F6261", "MZXW6YTB", "Zm9vYmE="},
        {"foobar", "666F6F626172", "MZXW6YTBOI======", "Zm9vYmFy"},
    };
    for (const auto& c : cases) {
        const Bytes plain = Text(c.plain);
        // Each pair copies a Codec by value; base64url also expects the padded '=' form here.
        for (auto [codec, text] : {std::pair{kHexCodec, c.base16}, std::pair{kBase32, c.base32},
                                   std::pair{kBase64, c.base64}, std::pair{kBase64Url, c.base64}}) {
            SCOPED_TRACE(std::string(codec.name) + " of \"" + c.plain + "\"");
            EXPECT_EQ(Encode(codec, plain), text);
            EXPECT_EQ(Decode(codec, text), plain);
        }
    }
}

// Seeded inputs of every length over several groups, against OpenSSL (hex, base64) and python (base32,
// base64, base64url).
TEST(Codecs, AgreeWithOraclesAndRoundTrip) {
    std::vector<Bytes> inputs;
    std::string hexLines;
    // Lengths 0 to 70 cover every remainder modulo 3 and 5 several times; each input gets its own
    // seed n + 100.
    for (size_t n = 0; n <= 70; ++n) {
        inputs.push_back(juvtest::SeededBytes(n, n + 100));
        hexLines += juvtest::Hex(inputs.back()) + "\n";
    }
    // The oracle reads one hex line per input and answers one line per input, with base32, base64
    // and base64url separated by single spaces.
    std::istringstream python(juvtest::RunPython("tools/codecs_oracle.py", {}, hexLines));
    for (const Bytes& data : inputs) {
        SCOPED_TRACE("length " + std::to_string(data.size()));
        std::string line, base32, base64, base64url;
        ASSERT_TRUE(std::getline(python, line));
        std::istringstream fields(line);
        std::getline(fields, base32, ' ');
        std::getline(fields, base64, ' ');
        std::getline(fields, base64url, ' ');

        // One extra byte for the NUL that EVP_EncodeBlock appends; the resize keeps only the
        // returned length, which excludes it.
        std::string openssl(4 * ((data.size() + 2) / 3) + 1, '\0');
        openssl.resize(static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(openssl.data()),
                                                           data.data(), static_cast<int>(data.size()))));
        // The python base64 is checked against OpenSSL first, so a broken oracle fails before any
        // codec is blamed.
        ASSERT_EQ(base64, openssl);

        for (auto [codec, expected] : {std::pair{kHexCodec, juvtest::Hex(data)}, std::pair{kBase32, base32},
                                       std::pair{kBase64, base64}, std::pair{kBase64Url, base64url}}) {
            EXPECT_EQ(Encode(codec, data), expected) << codec.name;
            EXPECT_EQ(Decode(codec, expected), data) << codec.name;
        }
    }
}

TEST(Codecs, Base64UrlAlphabetAndPadding) {
    const Bytes high = {0xFB, 0xFF, 0xBF};  // 6-bit groups 62, 63, 62, 63
    EXPECT_EQ(Encode(kBase64, high), "+/+/");
    EXPECT_EQ(Encode(kBase64Url, high), "-_-_");
    // 32 bytes are ten whole groups of three plus two bytes, so 4 * 11 = 44 characters with a
    // single '=' closing the last group.
    const std::string digest = Encode(kBase64Url, juvtest::SeededBytes(32, 5));
    EXPECT_EQ(digest.size(), 44u);
    EXPECT_EQ(digest.find('='), 43u);  // one "=" only, at the end
    // One byte fills two characters, and the group is completed with two '='.
    EXPECT_EQ(Encode(kBase64Url, {0x01}).substr(2), "==");
}

TEST(Codecs, HexaToCharSkipsOtherCharactersAndRespectsCapacity) {
    struct Case {
        std::string text;
        uint32_t capacity;
        int code;
        std::string bytes;  // hex of the bytes written
    };
    const Case cases[] = {
        {"0a-FF 10", 3, 0, "0AFF10"},
        {"", 0, 0, ""},
        {"ABC", 2, 0, "ABC0"},  // a lone last digit is the high digit of a last byte
        {"xyz", 0, 0, ""},
        {"AB\r\nCD", 2, 0, "ABCD"},
        {"ABC", 1, kCodecBadText, ""},  // the lone digit would go past the buffer
        {"ABCD", 1, kCodecBadText, ""},
        {"AB-CD", 2, 0, "ABCD"},  // the capacity counts digits, not characters
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\" into " + std::to_string(c.capacity));
        // Four 0xEE guard bytes lie past the capacity; on success the written bytes are removed
        // and the rest must stay 0xEE, and on failure the whole buffer must, so a refused call
        // writes nothing at all.
        Bytes out(c.capacity + 4, 0xEE);
        uint32_t written = 999;
        ASSERT_EQ(HexaToChar(c.text.c_str(), out.data(), c.capacity, &written), c.code);
        if (c.code == 0) {
            // Two hex digits per written byte, so "ABC" written as AB C0 counts 2.
            EXPECT_EQ(written, c.bytes.size() / 2);
            EXPECT_EQ(juvtest::Hex(out.data(), written), c.bytes);
            out.erase(out.begin(), out.begin() + written);
        }
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xEE; }))
            << "wrote where it should not";
    }
    // The short form without a written count still reports a null output buffer.
    EXPECT_EQ(HexaToChar("AB", nullptr, 1), kCodecNullPointer);
    EXPECT_EQ(HexaToChar(nullptr, nullptr, 0), kCodecNullPointer);
}

TEST(Codecs, DecodersRefuseBadTextAndSmallBuffers) {
    struct Case {
        Codec codec;
        std::string text;
        uint32_t capacity;
        int code;
        std::string plain;  // on success
    };
    const Case cases[] = {
        {kBase64, "Zm9v YmFy", 6, 0, "foobar"},  // blanks are skipped
        {kBase64, "Zm9v\r\n\tYmE=\r\n", 5, 0, "fooba"},
        {kBase64,
         "Zm\xC3\xA9"
         "9v",
         3, 0, "foo"},  // bytes from 128 up count as blanks
        {kBase64Url, "Zm9vYmE=", 5, 0, "fooba"},
        {kBase32, "MZXW6YQ=", 4, 0, "foob"},
        {kBase64, "Zm9vYmFy", 5, kCodecBadText, ""},  // one byte short
        {kBase32, "MZXW6===", 2, kCodecBadText, ""},
        {kBase64, "Zm9", 8, kCodecBadText, ""},       // not whole groups
        {kBase64, "Zm9vYg", 8, kCodecBadText, ""},    // padding missing
        {kBase64, "Zm9*", 8, kCodecBadText, ""},      // outside the alphabet
        {kBase64, "Zg=a", 8, kCodecBadText, ""},      // data after padding
        {kBase64, "Zg==Zm9v", 8, kCodecBadText, ""},  // padding inside the text
        {kBase64, "Z===", 8, kCodecBadText, ""},      // one character cannot hold a byte
        {kBase64, "====", 8, kCodecBadText, ""},
        {kBase64, "Zm-_", 8, kCodecBadText, ""},     // base64url characters in base64
        {kBase64Url, "Zm+/", 8, kCodecBadText, ""},  // and the other way round
        {kBase32, "MZXW6YQ", 8, kCodecBadText, ""},
        {kBase32, "MZXW6Y==", 8, kCodecBadText, ""},  // six characters never end a group
        {kBase32, "MZX=====", 8, kCodecBadText, ""},
        {kBase32, "mzxw6===", 8, kCodecBadText, ""},  // the alphabet is upper case
        {kBase32, "MZXW1===", 8, kCodecBadText, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.codec.name) + " \"" + c.text + "\" into " + std::to_string(c.capacity));
        // Same guard pattern as the hex cases: a refused decode such as six bytes into five must
        // leave every byte 0xEE.
        Bytes out(c.capacity + 4, 0xEE);
        uint32_t written = 999;
        ASSERT_EQ(c.codec.decode(c.text.c_str(), out.data(), c.capacity, &written), c.code);
        if (c.code == 0) {
            EXPECT_EQ(Bytes(out.begin(), out.begin() + written), Text(c.plain));
            out.erase(out.begin(), out.begin() + written);
        }
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xEE; }))
            << "wrote where it should not";
    }
}

TEST(Codecs, NullPointersAndEmptyInput) {
    char text[8] = "x";
    uint8_t byte = 0;
    for (const Codec& codec : {kHexCodec, kBase32, kBase64, kBase64Url}) {
        SCOPED_TRACE(codec.name);
        // With a zero length the null input and output pointers are accepted and text is not
        // touched.
        EXPECT_EQ(codec.encode(nullptr, 0, nullptr), 0);  // n = 0 writes nothing
        EXPECT_EQ(text[0], 'x');
        EXPECT_EQ(codec.encode(nullptr, 1, text), kCodecNullPointer);
        EXPECT_EQ(codec.encode(&byte, 1, nullptr), kCodecNullPointer);
        EXPECT_EQ(codec.decode(nullptr, &byte, 1, nullptr), kCodecNullPointer);
        uint32_t written = 7;
        // Empty text is accepted even with a null output and zero capacity, and the count is reset
        // from 7 to 0.
        EXPECT_EQ(codec.decode("", nullptr, 0, &written), 0);
        EXPECT_EQ(written, 0u);
    }
    // A non-empty text into a null buffer is refused even through the form without a count.
    EXPECT_EQ(Base64Decode("Zg==", nullptr, 1), kCodecNullPointer);
    EXPECT_EQ(StripBlanks(nullptr, text), kCodecNullPointer);
    EXPECT_EQ(StripBlanks("a", nullptr), kCodecNullPointer);
}

TEST(Codecs, StripBlanksKeepsBytesAbove33) {
    // Space, tab, CR, LF, '!' (33) and the bytes 0x80 and 0xFF are dropped; '"' (34) through 0x7F
    // are kept, as the expected string shows.
    const std::string input = std::string("a b\tc\r\n!\"#~\x7F") + "\x80\xFF" + "z";
    // Prefilled with '#', so the comparison only matches if StripBlanks terminates its output.
    std::string out(input.size() + 1, '#');
    ASSERT_EQ(StripBlanks(input.c_str(), out.data()), 0);
    EXPECT_STREQ(out.c_str(), "abc\"#~\x7Fz");
    std::string inPlace = " A B ";
    // Stripping in place works because the write position never passes the read position.
    ASSERT_EQ(StripBlanks(inPlace.c_str(), inPlace.data()), 0);
    EXPECT_STREQ(inPlace.c_str(), "AB");
}

TEST(Codecs, WordByteOrders) {
    // 0x1234 becomes 12 34 big-endian and 34 12 little-endian, as the two hex checks show.
    const uint16_t words[2] = {0x1234, 0xABCD};
    uint8_t bytes[4];
    ASSERT_EQ(WordsToBytesBE(words, 2, bytes), 0);
    EXPECT_EQ(juvtest::Hex(bytes, 4), "1234ABCD");
    ASSERT_EQ(WordsToBytesLE(words, 2, bytes), 0);
    EXPECT_EQ(juvtest::Hex(bytes, 4), "3412CDAB");

    const Bytes data = juvtest::SeededBytes(64, 9);
    for (bool bigEndian : {true, false}) {
        // 33 words prefilled with 0xEEEE: 63 bytes must fill only read[0..30] and 64 bytes only
        // read[0..31], so read[31] and then read[32] serve as guards.
        std::vector<uint16_t> read(33, 0xEEEE);
        Bytes back(64);
        // 63 bytes: 31 whole words; the odd byte is left alone and nothing is written past them.
        ASSERT_EQ((bigEndian ? BytesToWordsBE : BytesToWordsLE)(data.data(), 63, read.data()), 0);
        EXPECT_EQ(read[31], 0xEEEE);
        EXPECT_EQ(read[0], bigEndian ? (data[0] << 8 | data[1]) : (data[1] << 8 | data[0]));
        ASSERT_EQ((bigEndian ? BytesToWordsBE : BytesToWordsLE)(data.data(), 64, read.data()), 0);
        // Converting the 32 words back must give the 64 input bytes, in either byte order.
        ASSERT_EQ((bigEndian ? WordsToBytesBE : WordsToBytesLE)(read.data(), 32, back.data()), 0);
        EXPECT_EQ(back, data);
        EXPECT_EQ(read[32], 0xEEEE);
    }
    // A zero count with null pointers succeeds; a nonzero count with a null pointer is refused.
    EXPECT_EQ(WordsToBytesBE(nullptr, 0, nullptr), 0);
    EXPECT_EQ(WordsToBytesLE(nullptr, 1, bytes), kCodecNullPointer);
    EXPECT_EQ(BytesToWordsBE(bytes, 2, nullptr), kCodecNullPointer);
}

}  // namespace

}  // namespace JUV_TEST_FILE
