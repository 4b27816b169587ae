/*
 * Checks the UTF-8, UTF-16 and Windows-1252 conversions against a hand-written table, against
 * unpaired surrogates, and against vector files whose expected values the comments attribute to
 * Python's codecs. Every case goes through several functions at once, so they must agree with each
 * other as well as with the expected text: repairing UTF-8 directly must equal converting to
 * UTF-16 and back, and the counting functions must match what the conversion produces. The last
 * test pins down PrintableText, which turns text into a single line of valid text.
 */
#include "platform/Text.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace JUV_TEST_FILE {

using namespace juv;

namespace {

// Copies raw bytes into a std::string, so byte vectors can be compared with the strings the
// functions return.
std::string Str(const juvtest::Bytes& b) { return std::string(b.begin(), b.end()); }
// Fields are read with >>, which cannot yield an empty field, so a vector file writes "-" for an
// empty byte string; anything else is decoded as hex.
std::string FromHexOrDash(const std::string& hex) { return hex == "-" ? "" : Str(juvtest::FromHex(hex)); }

// The lines of a vector file, comments skipped.
std::vector<std::string> VectorLines(const std::string& name) {
    std::ifstream in(juvtest::TestPath("vectors/" + name));
    // EXPECT rather than ASSERT, because ASSERT cannot return from a function that returns a
    // value; a missing file yields no lines, and the callers' size checks (600 lines, 256 decoded
    // bytes) then fail.
    EXPECT_TRUE(in) << name;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    return lines;
}

// One input and the result each conversion function must give for it.
struct Conversion {
    const char* name;
    std::string utf8;          // input
    std::u16string utf16;      // its units
    std::string valid;         // ToValidUtf8 of the input
    // LowBytes keeps the low 8 bits of each UTF-16 unit; the "U+0141 keeps 0x41" case shows this,
    // since unit 0x0141 gives 0x41.
    std::vector<uint8_t> low;  // low byte of each unit
    std::string windows1252;   // its 8-bit form
};

}  // namespace

TEST(Text, ConversionTable) {
    const std::vector<Conversion> cases = {
        {"empty", "", u"", "", {}, ""},
        {"ascii", "Az09~", u"Az09~", "Az09~", {'A', 'z', '0', '9', '~'}, "Az09~"},
        {"latin-1",
         "caf\xC3\xA9 \xC3\xBF",
         u"caf\u00E9 \u00FF",
         "caf\xC3\xA9 \xC3\xBF",
         {'c', 'a', 'f', 0xE9, ' ', 0xFF},
         "caf\xE9 \xFF"},
        {"euro and quotes",
         "\xE2\x82\xAC\xE2\x80\x9C",
         u"\u20AC\u201C",
         "\xE2\x82\xAC\xE2\x80\x9C",
         {0xAC, 0x1C},
         "\x80\x93"},
        {"U+0141 keeps 0x41", "\xC5\x81", u"\u0141", "\xC5\x81", {0x41}, "?"},
        {"emoji is two units", "\xF0\x9F\x98\x80", u"\U0001F600", "\xF0\x9F\x98\x80", {0x3D, 0x00}, "??"},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", u"\U0010FFFF", "\xF4\x8F\xBF\xBF", {0xFF, 0xFF}, "??"},
        {"nul kept",
         std::string("a\0b", 3),
         std::u16string(u"a\0b", 3),
         std::string("a\0b", 3),
         {'a', 0, 'b'},
         std::string("a\0b", 3)},
        {"truncated two-byte", "\xC3", u"\uFFFD", "\xEF\xBF\xBD", {0xFD}, "?"},
        {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD", {0xFD, 0xFD}, "??"},
        {"overlong three-byte",
         "\xE0\x80\xAF",
         u"\uFFFD\uFFFD\uFFFD",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
         {0xFD, 0xFD, 0xFD},
         "???"},
        {"encoded surrogate",
         "\xED\xA0\x80",
         u"\uFFFD\uFFFD\uFFFD",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
         {0xFD, 0xFD, 0xFD},
         "???"},
        {"above U+10FFFF",
         "\xF4\x90\x80\x80",
         u"\uFFFD\uFFFD\uFFFD\uFFFD",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
         {0xFD, 0xFD, 0xFD, 0xFD},
         "????"},
        // The Unicode standard's example of substituting maximal subparts.
        {"maximal subparts",
         "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         u"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd",
         "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"
         "c\xEF\xBF\xBD\xEF\xBF\xBD"
         "d",
         {'a', 0xFD, 0xFD, 0xFD, 'b', 0xFD, 'c', 0xFD, 0xFD, 'd'},
         "a???b?c??d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every ill-formed subsequence becomes its own U+FFFD; for example, the two bytes of the
        // overlong slash give two replacement characters, not one.
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
        EXPECT_EQ(ToValidUtf8(c.utf8), c.valid);
        EXPECT_EQ(Utf16ToUtf8(c.utf16), c.valid);
        // Utf16Length must count exactly the units that Utf8ToUtf16 produces, including those from
        // replacement characters and surrogate pairs.
        EXPECT_EQ(Utf16Length(c.utf8), c.utf16.size());
        EXPECT_EQ(LowBytes(c.utf8), c.low);
        EXPECT_EQ(Utf8ToWindows1252(c.utf8), c.windows1252);
    }
}

TEST(Text, UnpairedSurrogatesBecomeReplacementCharacters) {
    const std::string fffd = "\xEF\xBF\xBD";
    const std::vector<std::pair<std::u16string, std::string>> cases = {
        {u"\xD800", fffd},
        {u"a\xDC00", "a" + fffd},
        {u"\xDE00\xD83D", fffd + fffd},  // a pair in the wrong order
        {u"\xD83D\xD83D\xDE00", fffd + "\xF0\x9F\x98\x80"},
        {u"\xD83Dx", fffd + "x"},
    };
    // Prints the expected bytes in hex on failure, because replacement characters are unreadable
    // in plain output.
    for (const auto& [utf16, utf8] : cases)
        EXPECT_EQ(Utf16ToUtf8(utf16), utf8) << juvtest::Hex(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size());
}

// Seeded ill-formed byte strings against python's UTF-8 decoder with the "replace" handler.
TEST(Text, RepairMatchesPythonDecoder) {
    const auto lines = VectorLines("utf8_repair.txt");
    ASSERT_EQ(lines.size(), 600u);
    for (const auto& line : lines) {
        std::istringstream fields(line);
        std::string input, valid, low;
        size_t units = 0;
        // Four fields per line: the input bytes in hex, the repaired UTF-8 in hex, the count of
        // UTF-16 units, and the low bytes in hex.
        fields >> input >> valid >> units >> low;
        const std::string bytes = FromHexOrDash(input);
        SCOPED_TRACE(input);
        EXPECT_EQ(ToValidUtf8(bytes), FromHexOrDash(valid));
        // Converting to UTF-16 and back must repair the input exactly as ToValidUtf8 does.
        EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(bytes)), FromHexOrDash(valid));
        EXPECT_EQ(Utf16Length(bytes), units);
        EXPECT_EQ(Str(juvtest::Bytes(LowBytes(bytes))), FromHexOrDash(low));
    }
}

// Both directions over the whole BMP against python's cp1252 codec; the bytes the code page leaves
// undefined stand for the C1 controls of the same value, which python refuses.
TEST(Text, Windows1252MatchesPythonCodec) {
    // decode maps each byte to its code point and encode maps each code point to its byte; a "-"
    // target means the value equals the key.
    std::map<unsigned, unsigned> decode, encode;
    for (const auto& line : VectorLines("cp1252.txt")) {
        std::istringstream fields(line);
        std::string kind, from, to;
        fields >> kind >> from >> to;
        const unsigned key = std::stoul(from, nullptr, 16);
        const unsigned value = to == "-" ? key : unsigned(std::stoul(to, nullptr, 16));
        (kind == "D" ? decode : encode)[key] = value;
    }
    // All 256 bytes must have a decoding, including the five bytes the code page leaves undefined.
    ASSERT_EQ(decode.size(), 256u);
    for (const auto& [byte, cp] : decode) {
        const std::string utf8 = Utf16ToUtf8(std::u16string(1, char16_t(cp)));
        EXPECT_EQ(Windows1252ToUtf8(std::string(1, char(byte))), utf8) << std::hex << byte;
    }
    // Python refuses to encode these C1 controls, so they are added here as mapping to themselves,
    // to match the decode direction.
    for (const unsigned undefined : {0x81u, 0x8Du, 0x8Fu, 0x90u, 0x9Du}) encode[undefined] = undefined;
    // Surrogates are skipped because a lone surrogate cannot be a character, and its UTF-8 form
    // would be U+FFFD; every other BMP code point missing from the map must become '?'.
    for (unsigned cp = 0; cp < 0x10000; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        const auto it = encode.find(cp);
        const char expected = it == encode.end() ? '?' : char(it->second);
        // ASSERT stops at the first mismatch instead of reporting tens of thousands of failures.
        ASSERT_EQ(Utf8ToWindows1252(Utf16ToUtf8(std::u16string(1, char16_t(cp)))), std::string(1, expected))
            << std::hex << cp;
    }
}

// Decoding every byte and encoding the result must give back the same 256 bytes, so no two bytes
// decode to the same character.
TEST(Text, EveryWindows1252ByteRoundTrips) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += char(b);
    const std::string utf8 = Windows1252ToUtf8(all);
    EXPECT_EQ(ToValidUtf8(utf8), utf8);
    // Each byte decodes to exactly one BMP character, so 256 bytes give 256 UTF-16 units.
    EXPECT_EQ(Utf16Length(utf8), 256u);
    EXPECT_EQ(Utf8ToWindows1252(utf8), all);
}

TEST(Text, PrintableTextHasOneLineOfValidText) {
    // CR, LF, tab, DEL and NUL each become '?', an invalid byte becomes U+FFFD, and valid
    // non-ASCII text is kept as it is.
    const std::pair<std::string, std::string> cases[] = {
        {"plain caf\xC3\xA9", "plain caf\xC3\xA9"},
        {"a\r\nb\tc\x7f", "a??b?c?"},
        {std::string("nul\0", 4), "nul?"},
        {"bad \xFF", "bad \xEF\xBF\xBD"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(PrintableText(text), shown);
}

}  // namespace JUV_TEST_FILE
