/*
 * Tests TConverter's conversions between bytes and hex, base64url and UTF-8 or UTF-16 text,
 * written into buffers sized by the caller. Outputs go into a Block filled with 0xEE, so a byte
 * the converter left alone shows as EE in the checked hex. A write beyond the span falls outside
 * the block's allocation. The tests read failures from the converter's error code after each call,
 * and check its message in the current process-wide language.
 */
#include "services/Converter.h"

#include "crypto/Codecs.h"
#include "services/Language.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace JUV_TEST_FILE {

using namespace juv;
using juvtest::AsBytes;
using juvtest::Bytes;
using juvtest::Hex;

namespace {

// A heap block of exactly n bytes filled with 0xEE, so a write past it is caught and one within shows.
struct Block {
    explicit Block(size_t n) : bytes(std::make_unique<uint8_t[]>(n)), size(n) { std::fill_n(bytes.get(), n, 0xEE); }
    // The converter learns the capacity only through this span, which covers exactly size bytes.
    std::span<uint8_t> span() { return {bytes.get(), size}; }
    std::string hex() const { return Hex(bytes.get(), size); }
    std::unique_ptr<uint8_t[]> bytes;
    size_t size;
};

}  // namespace

// RFC 4648 section 10 through the converter, with the base64url alphabet's own two characters.
TEST(TConverter, Rfc4648Vectors) {
    // Padding with "=" is kept: one byte "f" gives "Zg==".
    const struct {
        std::string data, base64url, hex;
    } cases[] = {
        {"", "", ""},
        {"f", "Zg==", "66"},
        {"fo", "Zm8=", "666F"},
        {"foo", "Zm9v", "666F6F"},
        {"foob", "Zm9vYg==", "666F6F62"},
        {"fooba", "Zm9vYmE=", "666F6F6261"},
        {"foobar", "Zm9vYmFy", "666F6F626172"},
        {"\xFB\xFF", "-_8=", "FBFF"},
        {std::string("\x00\xAB", 2), "AKs=", "00AB"},
    };
    TConverter converter;
    for (const auto& c : cases) {
        const Bytes data = AsBytes(c.data);
        EXPECT_EQ(converter.BytesToBase64Url(data), c.base64url) << c.hex;
        EXPECT_EQ(converter.BytesToHex(data), c.hex);
        // Each round trip decodes into a buffer of exactly data.size() bytes, leaving no spare
        // room.
        Bytes back(data.size());
        EXPECT_EQ(converter.HexToBytes(c.hex, back), 0) << c.hex;
        EXPECT_EQ(back, data);
        Bytes fromChars(data.size());
        converter.HexCharsToBytes(c.hex.c_str(), fromChars);
        EXPECT_EQ(fromChars, data);
    }
    // 32 bytes make 10 groups of three plus 2 left over, so 11 groups of 4 characters give 44. The
    // short last group ends in a single "=".
    const Bytes key = juvtest::SeededBytes(32, 1);
    const std::string id = converter.BytesToBase64Url(key);
    EXPECT_EQ(id.size(), 44u);
    EXPECT_EQ(id.back(), '=');
    EXPECT_EQ(converter.GetError(), 0);
}

TEST(TConverter, IsHex) {
    const TConverter converter;
    // An empty string counts as hex. A leading blank is refused here, although HexToBytes skips
    // blanks.
    EXPECT_TRUE(converter.IsHex(""));
    EXPECT_TRUE(converter.IsHex("0a"));
    EXPECT_TRUE(converter.IsHex("0123456789abcdefABCDEF"));
    EXPECT_FALSE(converter.IsHex("0g"));
    EXPECT_FALSE(converter.IsHex(" 0a"));
    // This is U+0141, whose low byte HexToBytes reads as the digit A, yet IsHex refuses it.
    EXPECT_FALSE(converter.IsHex("Ł"));
}

// The low 8 bits of each UTF-16 unit; a text longer than the buffer is refused, never written past it.
TEST(TConverter, StringToBytes) {
    // For example, "abc" in 4 bytes gives 616263EE: no terminator is written and the fourth byte
    // is untouched. On refusal the whole buffer stays EE.
    const struct {
        const char* what;
        std::string text;
        size_t capacity;
        std::string expected;  // hex of the whole buffer afterwards
        int32_t error;
    } cases[] = {
        {"ASCII, no terminator", "abc", 4, "616263EE", 0},
        {"U+0141 gives 0x41", "\u0141", 1, "41", 0},
        {"Latin-1 keeps its byte", "\u00E9", 1, "E9", 0},
        {"U+0100 gives a zero byte", "a\u0100b", 3, "610062", 0},
        {"a surrogate pair is two units", "\U0001F600", 2, "3D00", 0},
        {"one unit too many", "abc", 2, "EEEE", kConverterTooLong},
        {"a pair does not fit one byte", "\U0001F600", 1, "EE", kConverterTooLong},
    };
    for (const auto& c : cases) {
        // Each case uses a fresh converter, since an earlier case's error would otherwise remain.
        TConverter converter;
        Block out(c.capacity);
        converter.StringToBytes(c.text, out.span());
        EXPECT_EQ(out.hex(), c.expected) << c.what;
        EXPECT_EQ(converter.GetError(), c.error) << c.what;
    }
}

// Odd digit counts give a last byte with a low digit of 0, and only when the buffer holds it.
TEST(TConverter, HexToBytesStaysInsideItsBuffer) {
    // "ABC" with room 2 gives AB then C0. With room 1, "ABC" needs 2 bytes and nothing is written.
    // Eight digits need 4 bytes against 3 of room. Reading stops at the embedded zero, so only
    // "12" is converted.
    const struct {
        const char* what;
        std::string text;
        size_t capacity;
        std::string expected;
        int32_t code;
    } cases[] = {
        {"odd length, room for the half byte", "ABC", 2, "ABC0", 0},
        {"odd length, Length / 2 bytes", "ABC", 1, "EE", kCodecBadText},
        {"one digit, no room", "A", 0, "", kCodecBadText},
        {"lower case and blanks skipped", "ab cd\n", 2, "ABCD", 0},
        {"too long", "00112233", 3, "EEEEEE", kCodecBadText},
        {"shorter than the buffer", "01", 3, "01EEEE", 0},
        {"characters whose low bytes are digits", "\u0141\u0142", 1, "AB", 0},  // 0x41 0x42: "AB"
        {"ends at a zero byte",
         std::string("12\0"
                     "34",
                     5),
         2, "12EE", 0},
    };
    for (const auto& c : cases) {
        TConverter converter;
        Block out(c.capacity);
        // The returned code and GetError afterwards are the same value.
        EXPECT_EQ(converter.HexToBytes(c.text, out.span()), c.code) << c.what;
        EXPECT_EQ(converter.GetError(), c.code) << c.what;
        EXPECT_EQ(out.hex(), c.expected) << c.what;
    }

    TConverter converter;
    Block odd(1);
    // An odd digit count in a 1-byte buffer is refused here too, and nothing is written.
    converter.HexCharsToBytes("ABC", odd.span());
    EXPECT_EQ(converter.GetError(), kCodecBadText);
    EXPECT_EQ(odd.hex(), "EE");
}

// A failure stays in the error through later successes, until the converter is deleted; a later
// failure replaces it.
TEST(TConverter, ErrorIsSticky) {
    // The language is process-wide, so English is set before messages are compared and set again
    // afterwards.
    CurrentLanguage().SetLanguage(kLanguageEnglish);
    TConverter converter;
    Bytes one(1);
    // "ABCD" needs 2 bytes but the buffer holds 1. The two successes that follow leave this error
    // in place.
    EXPECT_EQ(converter.HexToBytes("ABCD", one), kCodecBadText);
    EXPECT_EQ(converter.BytesToHex(AsBytes("ok")), "6F6B");
    EXPECT_EQ(converter.HexToBytes("AB", one), 0);
    EXPECT_EQ(converter.GetError(), kCodecBadText);
    EXPECT_EQ(converter.GetErrorMessage(), "error: the input of HexaToChar is not hexa!\n");

    char small[3];
    // "ab" needs 4 hex characters and the array holds 3, so kConverterTooLong replaces the earlier
    // error. The French message is checked next.
    converter.BytesToHexChars(AsBytes("ab"), small);
    EXPECT_EQ(converter.GetError(), kConverterTooLong);
    CurrentLanguage().SetLanguage(kLanguageFrench);
    EXPECT_EQ(converter.GetErrorMessage(), "erreur : Le texte est trop long !\n");
    CurrentLanguage().SetLanguage(kLanguageEnglish);
    EXPECT_EQ(TConverter().GetError(), 0);
}

TEST(TConverter, HexCharsWithoutTerminator) {
    TConverter converter;
    // Two bytes give exactly 4 characters, so the fifth 'x' shows that no terminator was written.
    char out[5] = {'x', 'x', 'x', 'x', 'x'};
    converter.BytesToHexChars(AsBytes("\x0F\xA0"), out);
    EXPECT_EQ(std::string(out, 5), "0FA0x");
    EXPECT_EQ(converter.GetError(), 0);
}

// UTF-8 both ways; ill-formed bytes read as U+FFFD, and the output needs room for its zero.
TEST(TConverter, Utf8BothWays) {
    TConverter converter;
    const std::string text = "é€\U0001F600";
    // The UTF-8 bytes are 2 + 3 + 4 = 9, and the 10-byte block leaves room for the zero checked as
    // the final "00".
    ASSERT_EQ(converter.Utf8Length(text), 9);
    Block out(10);
    converter.StringToUtf8(text, out.span());
    EXPECT_EQ(out.hex(), Hex(AsBytes(text)) + "00");
    EXPECT_EQ(converter.BytesToString({out.bytes.get(), 9}), text);

    // The stray FF and the truncated sequence at the end each become one U+FFFD.
    EXPECT_EQ(converter.BytesToString(AsBytes("a\xFF"
                                              "b\xE2\x82")),
              "a\uFFFD"
              "b\uFFFD");
    // The stray byte is counted as the 3 UTF-8 bytes of U+FFFD.
    EXPECT_EQ(converter.Utf8Length("\xFF"), 3);  // written as U+FFFD
    EXPECT_EQ(converter.GetError(), 0);

    // 9 bytes fit the text but not its zero, so nothing is written: all 9 bytes stay EE.
    Block tight(9);
    converter.StringToUtf8(text, tight.span());
    EXPECT_EQ(converter.GetError(), kConverterTooLong);
    EXPECT_EQ(tight.hex(), std::string(18, 'E'));
}

}  // namespace JUV_TEST_FILE
