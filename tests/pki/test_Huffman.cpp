/*
 * Tests THuffman end to end: files and buffers are compressed and decompressed, and the results
 * are checked for round trips, coded sizes against an external cost script, exact output bytes,
 * stored base names, refusal of damaged input, piecewise decoding and how outputs replace older
 * files. The helpers build inputs with chosen byte frequencies, and MakeHfc builds ".hfc" headers
 * field by field. Each helper writes the layout the assertions read: header length (LE16, counting
 * itself), version (LE16), uncompressed size (LE32), a name-length byte and the name, entry count
 * (LE16), entries of value, bit length and code bytes, an optional LE32 coded size, and then the
 * data. Most tests use a fresh THuffman per operation or case, with a RecordingLog or the settings
 * object as its log.
 */
#include "pki/Huffman.h"

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>

#include "SettingsScope.h"
#include "support/RecordingLog.h"
#include "support/TestSupport.h"

namespace JUV_TEST_FILE {

using namespace juv;
using namespace juvtest;

namespace {

// Little-endian 16-bit read; the high byte is promoted to int before the shift. For example, bytes
// 0x17 0x00 give 23, the header length of the single-symbol case.
uint16_t Le16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
// Two 16-bit halves, low half first, so bytes E8 03 00 00 give 1000.
uint32_t Le32(const Bytes& b, size_t at) { return Le16(b, at) | static_cast<uint32_t>(Le16(b, at + 2)) << 16; }

Bytes Repeat(size_t n, uint8_t value) { return Bytes(n, value); }

// Used for names longer than the 255-byte cut: 300 copies of a two-byte UTF-8 letter are 600 input
// bytes but 300 code-page bytes.
std::string Repeat300(const std::string& text) {
    std::string out;
    for (int i = 0; i < 300; ++i) out += text;
    return out;
}

// Every byte value once, so all 256 weights are equal.
Bytes AllValues() {
    Bytes out(256);
    for (int i = 0; i < 256; ++i) out[i] = static_cast<uint8_t>(i);
    return out;
}

// Byte values with geometric frequencies: the value is the count of trailing zero bits of a random word.
Bytes Skewed(size_t n) {
    // Twice as many random bytes as needed; only the even-indexed ones are read.
    Bytes random = SeededBytes(n * 2, 7);
    Bytes out(n);
    // OR-ing in 0x100 caps the count at 8 when the random byte is 0, so values run 0 to 8, with
    // value k (below 8) at probability 2^-(k+1).
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(std::countr_zero<unsigned>(random[2 * i] | 0x100));
    return out;
}

// Words of text, then little-endian counters, then random bytes.
Bytes TextBinaryRandom(size_t n) {
    // The text third is built from these words, with CRLF after "recipient".
    static const char* const kWords[] = {"the ", "mail ", "is ", "encrypted ", "for ", "each ", "recipient\r\n"};
    Bytes out;
    // The last word may carry the text past n/3; the later parts make up the total.
    for (size_t i = 0; out.size() < n / 3; ++i) {
        // i * 7 is a multiple of 7, so the index is (i / 5) % 7: each word is repeated five times
        // before the next, e.g. i = 0..4 give "the " and i = 5..9 give "mail ".
        const std::string word = kWords[(i * 7 + i / 5) % 7];
        out.insert(out.end(), word.begin(), word.end());
    }
    // Each counter, multiplied by 2654435761, gives four bytes masked to 6 bits, so this third
    // holds values 0 to 63.
    for (uint32_t i = 0; out.size() < 2 * n / 3; ++i)
        for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(i * 2654435761u >> (8 * b) & 0x3F));
    // Random bytes fill exactly what remains, so the result is n bytes long when the first two
    // parts stay within n.
    const Bytes random = SeededBytes(n - out.size(), 11);
    out.insert(out.end(), random.begin(), random.end());
    return out;
}

// Weights 1, 1, 1, 3, 4, 7, 11, ... (each the sum of the two before): the only optimal tree is 33
// levels deep, one more than the format carries, so the code must be length-limited.
Bytes DeepTreeInput() {
    // Extended to 34 weights, so 34 distinct byte values are present.
    std::vector<uint32_t> weights = {1, 1, 1, 3, 4};
    while (weights.size() < 34) weights.push_back(weights[weights.size() - 1] + weights[weights.size() - 2]);
    Bytes out;
    // Byte values 0, 7, ..., 231 are distinct; value s*7 appears weights[s] times, grouped rather
    // than interleaved.
    for (size_t s = 0; s < weights.size(); ++s) out.insert(out.end(), weights[s], static_cast<uint8_t>(s * 7));
    return out;
}

// Weights 1, 1, 2, 3, 5, ... 4181 for 19 byte values, interleaved: codes of up to 18 bits.
Bytes LongCodesInput() {
    // 19 Fibonacci weights ending at 4181.
    std::vector<uint32_t> weights = {1, 1};
    while (weights.size() < 19) weights.push_back(weights[weights.size() - 1] + weights[weights.size() - 2]);
    Bytes out;
    // Round r emits every value whose weight exceeds r, so the values are interleaved and value
    // s*13 appears weights[s] times in total.
    for (uint32_t round = 0; round < weights.back(); ++round)
        for (size_t s = 0; s < weights.size(); ++s)
            if (round < weights[s]) out.push_back(static_cast<uint8_t>(s * 13));
    return out;
}

// A ".hfc" file made field by field, for damaged and hand-made headers.
struct Entry {
    // The byte value the code stands for.
    uint8_t value;
    // Code length in bits; 0 means the value has no code, and 33 is past the format's limit.
    uint8_t length;
    // Code bits as stored, most significant first and left-aligned: {0x80} with length 1 is the
    // code "1", {0x40} with length 2 is "01".
    Bytes code;
};
// Header fields are written in file order; the header length is patched in once the size is known.
Bytes MakeHfc(uint16_t version, uint32_t plainSize, const std::vector<Entry>& entries, const Bytes& data,
              bool codedSizeField = true) {
    // Two placeholder bytes for the header length, then the version.
    Bytes h = {0, 0, static_cast<uint8_t>(version), static_cast<uint8_t>(version >> 8)};
    for (int i = 0; i < 4; ++i) h.push_back(static_cast<uint8_t>(plainSize >> (8 * i)));
    const auto count = static_cast<uint16_t>(entries.size());
    // A one-byte name "x", then the entry count; with this name the count sits at offset 10, as
    // the "257 symbols" patch assumes.
    h.insert(h.end(), {1, 'x', static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)});
    for (const Entry& e : entries) {
        h.insert(h.end(), {e.value, e.length});
        h.insert(h.end(), e.code.begin(), e.code.end());
    }
    // A zero coded-size field; passing false omits the field, for the versions read without it.
    if (codedSizeField) h.insert(h.end(), {0, 0, 0, 0});
    // The header length covers everything written so far, its own two bytes included.
    h[0] = static_cast<uint8_t>(h.size());
    h[1] = static_cast<uint8_t>(h.size() >> 8);
    // Data follows the header with no padding.
    h.insert(h.end(), data.begin(), data.end());
    return h;
}

// The status text a successful decompression is expected to give.
std::string DecompressedText(size_t size) { return "File decompressed in " + std::to_string(size) + " bytes"; }

// head followed by count copies of part.
Bytes Concat(Bytes head, const Bytes& part, size_t count) {
    while (count-- > 0) head.insert(head.end(), part.begin(), part.end());
    return head;
}

// Overwrites bytes in a copy; at plus the patch length must lie within b.
Bytes Patched(Bytes b, size_t at, std::initializer_list<uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
}

// Used only to shorten: the copy keeps its first size bytes.
Bytes Cut(Bytes b, size_t size) {
    b.resize(size);
    return b;
}

enum Op { kCompress, kDecompress };

// Lets one case table drive both directions through the same file-based calls.
bool RunOperation(THuffman& huffman, Op op, const std::string& in, const std::string& out) {
    return op == kCompress ? huffman.Compress(in, out) : huffman.Decompress(in, out);
}

// The compressed form of the bytes, made in memory.
Bytes Compressed(const Bytes& plain, const std::string& baseName) {
    juvtest::RecordingLog log;
    Bytes hfc;
    // A failure is recorded but does not stop the test; the caller then gets whatever hfc holds.
    EXPECT_TRUE(THuffman(log).CompressBuffer(plain, baseName, hfc));
    return hfc;
}

}  // namespace

TEST(Huffman, RoundTripsWithTheOptimalCodedSize) {
    struct Case {
        const char* name;
        Bytes input;
        bool limitBinds;  // the unrestricted optimum needs a code longer than 32 bits
    };
    const std::vector<Case> cases = {
        {"empty", {}, false},
        {"one byte", {0x41}, false},
        {"1000 x 0x41", Repeat(1000, 0x41), false},
        {"all 256 values", AllValues(), false},
        {"random", SeededBytes(100000, 3), false},
        {"skewed", Skewed(1 << 20), false},
        {"text, binary and random", TextBinaryRandom(3 << 20), false},
        {"deep tree", DeepTreeInput(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The .hfc path is the input path plus ".hfc".
        const std::string in = dir.file("in.bin"), hfcPath = in + ".hfc", out = dir.file("out.bin");
        WriteFile(in, c.input);
        juvtest::RecordingLog log;
        // Separate instances, so nothing from compressing carries into decompressing.
        THuffman compressor(log), decompressor(log);
        ASSERT_TRUE(compressor.Compress(in, hfcPath)) << compressor.GetStatusText();
        ASSERT_TRUE(decompressor.Decompress(hfcPath, out)) << decompressor.GetStatusText();
        EXPECT_EQ(ReadFile(out), c.input);
        EXPECT_EQ(decompressor.GetOriginalSize(), c.input.size());
        const Bytes hfc = ReadFile(hfcPath);
        // An empty input gives an empty .hfc with no header, and both sides report
        // kHuffmanEmptyInput; there is no cost to compare.
        if (c.input.empty()) {
            EXPECT_TRUE(hfc.empty());
            EXPECT_EQ(compressor.GetStatus(), kHuffmanEmptyInput);
            EXPECT_EQ(decompressor.GetStatus(), kHuffmanEmptyInput);
            continue;
        }
        // The script, given the input and the limit 32, prints the optimal bit count and the bit
        // count under a 32-bit length limit.
        std::istringstream oracle(RunPython("tools/huffman_cost.py", {in, "32"}));
        uint64_t optimalBits = 0, limitedBits = 0;
        oracle >> optimalBits >> limitedBits;
        const uint16_t headerLength = Le16(hfc, 0);
        // The coded-size field is the header's last four bytes and holds the data bits rounded up
        // to bytes.
        EXPECT_EQ(Le32(hfc, headerLength - 4), (limitedBits + 7) / 8);
        // Data bytes are bits/8 + 1: 1000 bits give a field of 125 and 126 data bytes, while 1001
        // bits give 126 and 126.
        EXPECT_EQ(hfc.size() - headerLength, limitedBits / 8 + 1);
        // The limited cost exceeds the optimum exactly when the case says the limit binds.
        EXPECT_EQ(limitedBits > optimalBits, c.limitBinds);
    }
}

TEST(Huffman, WritesTheFormatByteForByte) {
    // The tie rule fixes the codes: a lighter node goes left (0); among equal weights the higher byte
    // value and any newly merged node come first. The data always ends with one byte more than its bits
    // need when they fill whole bytes.
    struct Case {
        const char* name;
        Bytes input;
        std::string hex;
        std::string gainText;  // after the output path
    };
    // The name field as stored, a length byte then the base name of the input path.
    const std::string names = "05412E747874";  // n = 5, "A.txt"
    const std::vector<Case> cases = {
        {"1000 x 0x41", Repeat(1000, 0x41),
         "17001600E8030000" + names + "0100" + "410100" + "7D000000" + std::string(252, '0'),
         " compressed with a 86% gain as compared to the original file"},
        {"AB",
         {'A', 'B'},
         "1A00160002000000" + names + "0200" + "410180" + "420100" + "01000000" + "80",
         " under compressed (large header) at 1250% gain as compared to the original file"},
        {"ABCC",
         {'A', 'B', 'C', 'C'},
         "1D00160004000000" + names + "0300" + "410240" + "420200" + "430180" + "01000000" + "4C",
         " under compressed (large header) at 650% gain as compared to the original file"},
        {"ABABABAB",
         {'A', 'B', 'A', 'B', 'A', 'B', 'A', 'B'},
         "1A00160008000000" + names + "0200" + "410180" + "420100" + "01000000" + "AA00",
         " under compressed (large header) at 250% gain as compared to the original file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string in = dir.file("A.txt"), hfc = dir.file("A.txt.hfc"), out = dir.file("back");
        WriteFile(in, c.input);
        juvtest::RecordingLog log;
        THuffman compressor(log), decompressor(log);
        ASSERT_TRUE(compressor.Compress(in, hfc));
        // The whole file is compared as uppercase hex. In "ABCC", C gets "1" and A and B get "01"
        // and "00", so A B C C packs to 01 00 1 1, which is 0x4C; "ABABABAB" packs to exactly
        // 0xAA, so one zero byte follows.
        EXPECT_EQ(Hex(ReadFile(hfc)), c.hex);
        EXPECT_EQ(compressor.GetStatus(), kHuffmanOk);
        // The text begins with the output path. For the under-compressed cases the percentage is
        // (file size - input size) / input size: "AB" makes a 27-byte file from 2 bytes, giving
        // 1250%.
        EXPECT_EQ(compressor.GetStatusText(), hfc + c.gainText);
        ASSERT_TRUE(decompressor.Decompress(hfc, out));
        EXPECT_EQ(ReadFile(out), c.input);
        EXPECT_EQ(decompressor.GetStatusText(), DecompressedText(c.input.size()));
    }
}

TEST(Huffman, BaseNameIsCutTo255Bytes) {
    for (size_t length : {200u, 255u, 300u}) {
        SCOPED_TRACE(length);
        juvtest::RecordingLog log;
        THuffman huffman(log);
        Bytes hfc, back;
        ASSERT_TRUE(huffman.CompressBuffer(Bytes{1, 2, 3}, "dir/" + std::string(length, 'n'), hfc));
        // The length byte at offset 8 counts the whole given name, "dir/" included, cut to 255:
        // 200 gives 204, while 255 and 300 both give 255.
        EXPECT_EQ(hfc[8], std::min<size_t>(length + 4, 255));
        // The same instance is reused; decompressing after compressing on it still reads the name
        // and gives the bytes back.
        ASSERT_TRUE(huffman.DecompressBuffer(hfc, back));
        EXPECT_EQ(back, (Bytes{1, 2, 3}));
    }
}

// The base name is stored in the 8-bit code page, as the line files are, whatever the file system
// calls it; readers skip it whatever it holds.
TEST(Huffman, BaseNameIsStoredInWindows1252) {
    struct Case {
        const char* name;
        std::string baseName;  // UTF-8
        std::string stored;    // the header's bytes
    };
    const std::vector<Case> cases = {
        {"accented letters", "report \xC3\xA9t\xC3\xA9.txt", "report \xE9t\xE9.txt"},
        {"the euro sign, in the code page's 0x80 row", "\xE2\x82\xACuro.txt", "\x80uro.txt"},
        {"outside the code page", "\xE6\x97\xA5\xE6\x9C\xAC.txt", "??.txt"},
        {"outside the basic plane", "\xF0\x9F\x98\x80.txt", "??.txt"},
        {"300 accented letters, cut to 255 bytes", Repeat300("\xC3\xA9"), std::string(255, '\xE9')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        juvtest::RecordingLog log;
        THuffman huffman(log);
        Bytes hfc, back;
        ASSERT_TRUE(huffman.CompressBuffer(AsBytes("content"), c.baseName, hfc));
        // The stored name sits at offset 9 with its length at offset 8. Each code point outside
        // the code page, one beyond the basic plane included, becomes a single '?'.
        EXPECT_EQ(std::string(hfc.begin() + 9, hfc.begin() + 9 + hfc[8]), c.stored);
        ASSERT_TRUE(huffman.DecompressBuffer(hfc, back));
        EXPECT_EQ(back, AsBytes("content"));
    }

    // A file's own name, from its path.
    TempDir dir;
    // On disk the file has the UTF-8 name, and Compress converts the name taken from the path the
    // same way.
    const std::string path = dir.file(cases[0].baseName);
    WriteFile(path, AsBytes("content"));
    juvtest::RecordingLog log;
    ASSERT_TRUE(THuffman(log).Compress(path, dir.file("out.hfc")));
    const Bytes hfc = ReadFile(dir.file("out.hfc"));
    EXPECT_EQ(std::string(hfc.begin() + 9, hfc.begin() + 9 + hfc[8]), cases[0].stored);
}

// A valid file of mixed content, the start of the damaged ones.
struct ValidFile {
    // By the time the body runs, plain has already been initialized by its member initializer.
    ValidFile() { hfc = Compressed(plain, "x"); }
    const Bytes plain = TextBinaryRandom(3000);
    Bytes hfc;
    // Read from the built file itself, not assumed.
    size_t headerLength() const { return Le16(hfc, 0); }
};

TEST(Huffman, DamagedFilesAreRefused) {
    // One log shared by all cases; TakeLines at each case's start discards lines left by the one
    // before.
    juvtest::RecordingLog sink;
    const ValidFile valid;
    const Bytes& v = valid.hfc;
    const size_t h = valid.headerLength();
    const std::string version = "Bad header version", structure = "Bad header structure";
    const std::string tree = "Failure parsing Huffman tree";
    // Codes "0" and "10", which leave "11" with no code.
    const std::vector<Entry> incomplete = {{'A', 1, {0x00}}, {'B', 2, {0x80}}};
    struct Case {
        const char* name;
        Bytes hfc;
        int32_t status;
        std::string text;
        std::string sinkMessage;
    };
    // A symbol count over 256 and a code length of 33 get the version status; only the code-length
    // case also writes to the log.
    const std::vector<Case> cases = {
        {"version 20", Patched(v, 2, {20, 0}), kHuffmanBadVersion, version, ""},
        {"version 33", Patched(v, 2, {33, 0}), kHuffmanBadVersion, version, ""},
        {"257 symbols", Patched(v, 10, {0x01, 0x01}), kHuffmanBadVersion, version, ""},
        {"code length 33", MakeHfc(22, 1, {{'A', 33, {0, 0, 0, 0, 0}}}, {0}), kHuffmanBadVersion, "Code Size Error",
         "Code Size Error"},
        {"declared 4 GiB - 1", Patched(v, 4, {0xFF, 0xFF, 0xFF, 0xFF}), kHuffmanBadHeader, structure, ""},
        {"header length past the end", Patched(v, 0, {0xFF, 0xFF}), kHuffmanBadHeader, structure, ""},
        {"header length short", Patched(v, 0, {12, 0}), kHuffmanBadHeader, structure, ""},
        {"one byte", Cut(v, 1), kHuffmanBadHeader, structure, ""},
        {"table cut", Cut(v, 20), kHuffmanBadHeader, structure, ""},
        {"version 21 with a coded-size field", Patched(v, 2, {21, 0}), kHuffmanBadHeader, structure, ""},
        {"data below one bit per byte", Cut(v, h + valid.plain.size() / 8 - 1), kHuffmanBadHeader, structure, ""},
        {"same code twice", MakeHfc(22, 1, {{'A', 1, {0x00}}, {'B', 1, {0x00}}}, {0}), kHuffmanBadTree, tree,
         "Error in LeafAdd 2"},
        {"code prefix of an earlier one", MakeHfc(22, 1, {{'A', 2, {0x40}}, {'B', 1, {0x40}}}, {0}), kHuffmanBadTree,
         tree, "Fatal error in LeafAdd 3"},
        {"earlier code prefix of a later one", MakeHfc(22, 1, {{'A', 1, {0x00}}, {'B', 2, {0x00}}}, {0}),
         kHuffmanBadTree, tree, "Error in LeafAdd 2"},
        // Codes 0 and 10; the data B A then 11, a branch no code uses, in the last byte or further in.
        {"branch no code uses", MakeHfc(22, 3, incomplete, {0x98}), kHuffmanBadTree, tree, ""},
        {"branch no code uses, after 64 bits", MakeHfc(22, 100, incomplete, Concat(Bytes(8, 0), {0xC0}, 7)),
         kHuffmanBadTree, tree, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink.TakeLines();
        TempDir dir;
        WriteFile(dir.file("in.hfc"), c.hfc);
        THuffman huffman(sink);
        // Every case must fail, give its status and text, and leave the log holding exactly the
        // listed message or nothing.
        EXPECT_FALSE(huffman.Decompress(dir.file("in.hfc"), dir.file("out")));
        EXPECT_EQ(huffman.GetStatus(), c.status);
        EXPECT_EQ(huffman.GetStatusText(), c.text);
        const auto expected = c.sinkMessage.empty() ? std::vector<std::string>{}
                                                    : std::vector<std::string>{c.sinkMessage};
        EXPECT_EQ(sink.TakeLines(), expected);
    }
}

// Handed the settings object, as the program hands it, the compressor's message reaches the daily log.
TEST(Huffman, MessagesGoToTheDailyLogItIsHanded) {
    pkitest::SettingsScope settings;
    THuffman huffman(settings.Parameters());
    Bytes out;
    // A code length of 33 is refused, and its message is written to the object it was handed.
    EXPECT_FALSE(huffman.DecompressBuffer(MakeHfc(22, 1, {{'A', 33, {0, 0, 0, 0, 0}}}, {0}), out));
    EXPECT_EQ(settings.TakeLines(), std::vector<std::string>{"Code Size Error"});
}

TEST(Huffman, ReadsEveryVersionAndOddTables) {
    struct Case {
        const char* name;
        Bytes hfc;
        Bytes output;
    };
    const std::vector<Entry> twoCodes = {{'A', 1, {0x00}}, {'B', 1, {0x80}}};
    const std::vector<Case> cases = {
        {"version 21, no coded-size field", MakeHfc(21, 2, twoCodes, {0x40}, false), {'A', 'B'}},
        {"version 32", MakeHfc(32, 2, twoCodes, {0x40}), {'A', 'B'}},
        {"version 22 without the coded size", MakeHfc(22, 2, twoCodes, {0x40}, false), {'A', 'B'}},
        {"codes 0 and 10 leave 11 unused",
         MakeHfc(22, 3, {{'A', 1, {0x00}}, {'B', 2, {0x80}}}, {0x40}),
         {'A', 'B', 'A'}},
        {"one symbol meets a 1 bit: byte 0", MakeHfc(22, 128, {{'A', 1, {0x00}}}, Bytes(16, 0x55)),
         Concat({}, {'A', 0}, 64)},
        {"code length 0 is no code", MakeHfc(22, 1, {{'A', 0, {}}, {'B', 1, {0x00}}}, {0x00}), {'B'}},
    };
    juvtest::RecordingLog log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        THuffman huffman(log);
        Bytes out;
        ASSERT_TRUE(huffman.DecompressBuffer(c.hfc, out)) << huffman.GetStatusText();
        EXPECT_EQ(out, c.output);
        EXPECT_EQ(huffman.GetStatusText(), DecompressedText(c.output.size()));
    }
}

TEST(Huffman, DataThatStopsEarlyGivesAShorterOutput) {
    // Success with what the data holds: the caller compares the size with the uncompressed size.
    const ValidFile valid;
    const size_t h = valid.headerLength();
    juvtest::RecordingLog log;
    THuffman huffman(log);
    Bytes out;
    // Header plus half the data: decoding runs out of bits before the declared size.
    ASSERT_TRUE(huffman.DecompressBuffer(Cut(valid.hfc, h + (valid.hfc.size() - h) / 2), out));
    // The declared size is still reported, so the caller can see the output is short.
    EXPECT_EQ(huffman.GetOriginalSize(), valid.plain.size());
    EXPECT_GT(out.size(), valid.plain.size() / 3);
    EXPECT_LT(out.size(), valid.plain.size());
    // The short output is a prefix of the original.
    EXPECT_TRUE(std::equal(out.begin(), out.end(), valid.plain.begin()));
}

// Any cut of the compressed file into pieces, and any room the output offers at a time, give what
// the whole file gives: the same bytes, the same result and status.
TEST(Huffman, DecompressingInPiecesGivesWhatTheWholeGives) {
    // Offers `room` bytes at a time.
    struct SmallOutput : HuffmanOutput {
        explicit SmallOutput(size_t offered) : room(offered) {}
        void Expect(uint64_t size) override { expected = size; }
        // Grows the buffer so that exactly room bytes are offered past what is used; bytes beyond
        // used are not output.
        std::span<uint8_t> Space() override {
            buffer.resize(used + room);
            return std::span(buffer).subspan(used);
        }
        // Only bytes the decoder reports as written count; the buffer is trimmed to this before
        // comparing.
        void Advance(size_t n) override { used += n; }
        size_t room, used = 0;
        uint64_t expected = 0;
        Bytes buffer;
    };
    const ValidFile valid;
    const auto compressed = [](const Bytes& plain) { return Compressed(plain, "p"); };
    struct Case {
        const char* name;
        Bytes hfc;
    };
    const std::vector<Case> cases = {
        {"text, records and random bytes", compressed(TextBinaryRandom(60000))},
        {"skewed", compressed(Skewed(40000))},
        {"codes longer than the decoder's lookup", compressed(LongCodesInput())},
        {"one symbol", compressed(Repeat(30000, 0x41))},
        {"data that stops early", Cut(valid.hfc, valid.hfc.size() - 500)},
        // 24000 codes "0", then "11", a branch no code uses.
        {"a branch no code uses",
         MakeHfc(22, 24050, {{'A', 1, {0x00}}, {'B', 2, {0x80}}}, Concat(Bytes(3000, 0), {0xC0}, 7))},
        {"a damaged header", Patched(valid.hfc, 2, {33, 0})},
    };
    juvtest::RecordingLog log;
    for (const Case& c : cases) {
        THuffman whole(log);
        Bytes expected;
        // The reference: one call on the whole buffer.
        const bool wholeOk = whole.DecompressBuffer(c.hfc, expected);
        // Piece sizes at, just past and well past round sizes, and larger than most whole files,
        // so header, table and code boundaries fall anywhere within pieces.
        for (const size_t pieceSize : {size_t{2048}, size_t{2049}, size_t{4099}, size_t{65536}}) {
            // From a few bytes per offer to more than the whole output.
            for (const size_t room : {size_t{3}, size_t{777}, size_t{1} << 20}) {
                SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(pieceSize) + ", room " +
                             std::to_string(room));
                THuffman pieces(log);
                SmallOutput out(room);
                // The total compressed size is given before the first piece.
                pieces.StartDecompress(c.hfc.size());
                bool ok = true;
                // Feeding stops at the first piece that fails, as the whole call stops.
                for (size_t at = 0; ok && at < c.hfc.size(); at += pieceSize)
                    ok = pieces.DecompressPiece(std::span(c.hfc).subspan(at, std::min(pieceSize, c.hfc.size() - at)),
                                                out);
                EXPECT_EQ(ok, wholeOk);
                EXPECT_EQ(pieces.GetStatus(), whole.GetStatus());
                EXPECT_EQ(pieces.GetStatusText(), whole.GetStatusText());
                if (wholeOk) {
                    // The declared size is compared only on success, since failed headers need not
                    // report one.
                    EXPECT_EQ(out.expected, whole.GetOriginalSize());
                }
                out.buffer.resize(out.used);
                // Checked on failure too: bytes produced before a failure must match those of the
                // whole call.
                EXPECT_TRUE(SameBytes(out.buffer, expected));
            }
        }
    }
}

TEST(Huffman, FileFailuresGiveTheirStatus) {
    TempDir dir;
    const std::string plain = dir.file("plain"), hfc = dir.file("plain.hfc");
    WriteFile(plain, TextBinaryRandom(5000));
    juvtest::RecordingLog log;
    ASSERT_TRUE(THuffman(log).Compress(plain, hfc));
    const std::string missing = dir.file("missing"), noFolder = dir.file("no/such/file");
    // Sparse files: the sizes are refused before anything is read.
    const std::string huge = dir.file("huge"), hugeHfc = dir.file("huge.hfc");
    WriteFile(huge, {});
    // Sparse: a 4 GiB file that is never filled in, so the size check alone must refuse it.
    std::filesystem::resize_file(huge, uint64_t{1} << 32);
    WriteFile(hugeHfc, {});
    // A compressed file past 4 GiB by 64 KiB, likewise refused before reading.
    std::filesystem::resize_file(hugeHfc, (uint64_t{1} << 32) + 0x10000);

    struct Case {
        const char* name;
        Op op;
        std::string in, out;
        bool diskFull;
        int32_t status;
        const char* text;
    };
    const std::string o = dir.file("o");
    const std::vector<Case> cases = {
        {"empty input path", kDecompress, "", o, false, kHuffmanBadFileName, "Incorrect file name"},
        {"empty output path", kDecompress, hfc, "", false, kHuffmanBadFileName, "Incorrect file name"},
        {"missing input", kDecompress, missing, o, false, kHuffmanCannotOpenInput,
         "Can't open input file in read mode"},
        {"output folder missing", kDecompress, hfc, noFolder, false, kHuffmanCannotCreateOutput,
         "Can't create output file"},
        {"output full", kDecompress, hfc, o, true, kHuffmanWriteFailed, "Failure writing output file"},
        {"compressed file too large", kDecompress, hugeHfc, o, false, kHuffmanBadHeader, "Bad header structure"},
        {"compress: missing input", kCompress, missing, o, false, kHuffmanCompressOpenFailed,
         "Compression initilization failure"},
        {"compress: empty output path", kCompress, plain, "", false, kHuffmanCompressOpenFailed,
         "Compression initilization failure"},
        {"compress: output full", kCompress, plain, o, true, kHuffmanWriteFailed, "Failure writing output file"},
        {"compress: 4 GiB input", kCompress, huge, o, false, kHuffmanCompressAnalysisFailed, "Analysis not performed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        THuffman huffman(log);
        {
            // While emplaced, writes past 100 bytes fail as on a full disk; the scope ends the
            // limit before the checks.
            std::optional<FileSizeLimit> limit;
            if (c.diskFull) limit.emplace(100);
            EXPECT_FALSE(RunOperation(huffman, c.op, c.in, c.out));
        }
        EXPECT_EQ(huffman.GetStatus(), c.status);
        EXPECT_EQ(huffman.GetStatusText(), c.text);
        // No failure leaves a file at the output path.
        EXPECT_FALSE(std::filesystem::exists(o));
    }
}

// An output takes its name, with mode 0600, only when the operation succeeds: every failure leaves the
// older file of that name as it was, and no temporary beside it.
TEST(Huffman, OutputsReplaceTheirNameOnlyOnSuccess) {
    juvtest::RecordingLog sink;
    const ValidFile valid;
    struct Case {
        const char* name;
        Op op;
        Bytes input;
        bool existing;  // an older file has the output's name, mode 0640
        bool diskFull;
        bool ok;
        Bytes output;
    };
    const std::vector<Case> cases = {
        {"decompress over an older file", kDecompress, valid.hfc, true, false, true, valid.plain},
        {"decompress, a new file under umask 022", kDecompress, valid.hfc, false, false, true, valid.plain},
        {"decompress an empty file", kDecompress, {}, true, false, true, {}},
        {"compress over an older file", kCompress, valid.plain, true, false, true, Compressed(valid.plain, "in")},
        {"decompress a bad version", kDecompress, Patched(valid.hfc, 2, {20}), true, false, false, {}},
        {"decompress a damaged tree",
         kDecompress,
         MakeHfc(22, 2, {{'A', 1, {0x00}}, {'B', 2, {0x80}}}, {0xFF}),
         true,
         false,
         false,
         {}},
        {"decompress, disk full", kDecompress, valid.hfc, true, true, false, {}},
        {"compress, disk full", kCompress, valid.plain, true, true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string in = dir.file("in"), out = dir.file("out");
        WriteFile(in, c.input);
        if (c.existing) {
            WriteFile(out, AsBytes("older"));
            // Mode 0640 differs from the expected 0600, so the older file's mode shows whether it
            // was replaced.
            std::filesystem::permissions(out, std::filesystem::perms(0640));
        }
        // Under umask 022 a new file would get 0644, so an expected 0600 shows the mode is set
        // rather than left to the umask.
        const ScopedUmask mask(022);
        THuffman huffman(sink);
        {
            std::optional<FileSizeLimit> limit;
            if (c.diskFull) limit.emplace(100);
            // The failing decompression cases give a low version byte, data that hits the unused
            // "11" branch, and a full disk.
            EXPECT_EQ(RunOperation(huffman, c.op, in, out), c.ok);
        }
        if (c.ok) {
            EXPECT_TRUE(SameBytes(ReadFile(out), c.output));
            EXPECT_EQ(FileMode(out), 0600u);
        } else {
            // On failure the older file keeps both its contents and its mode.
            EXPECT_EQ(ReadText(out), "older");
            EXPECT_EQ(FileMode(out), 0640u);
        }
        // Only "in" and "out" remain in the directory; each case makes both, so no temporary is
        // left behind.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
    }
}

}  // namespace JUV_TEST_FILE
