#include "pki/HuffmanCode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "support/TestSupport.h"

namespace JUV_TEST_FILE {

using namespace juv;
using juvtest::Bytes;
using juvtest::SeededBytes;

// The edges of the code construction: no byte value at all (the tree has no root), and one alone.
TEST(HuffmanCode, TablesWithoutOrWithOneByteValue) {
    HuffmanFrequencies one{};
    one['A'] = 5;
    const struct {
        const char* what;
        HuffmanFrequencies frequencies;
        size_t symbol;  // the one byte value with a code, or 256 for none
    } cases[] = {
        {"no byte value", HuffmanFrequencies{}, 256},
        {"one byte value", one, 'A'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const HuffmanCodeTable codes = BuildHuffmanCodes(c.frequencies);
        for (size_t s = 0; s < codes.size(); ++s) {
            EXPECT_EQ(codes[s].length, s == c.symbol ? 1 : 0) << s;
            EXPECT_EQ(codes[s].bits, 0u) << s;
        }
        EXPECT_EQ(HuffmanBitCount(codes, c.frequencies), c.symbol == 256 ? 0u : 5u);
    }
}

namespace {

// The decoder's meaning written plainly: bit by bit, a prefix that is a code gives its byte; one that
// begins no code is a branch no code uses, which gives the byte 0 in a table of one code and is
// otherwise an error. A code cut by the end of the data is left.
HuffmanDecoder::Result WalkBitByBit(const HuffmanCodeTable& codes, const Bytes& data, uint64_t firstBit, size_t want,
                                    Bytes& out) {
    std::map<std::pair<unsigned, uint32_t>, uint8_t> byCode;  // (length, right-aligned bits) -> byte
    std::set<std::pair<unsigned, uint32_t>> prefixes;
    for (size_t s = 0; s < codes.size(); ++s) {
        const unsigned length = codes[s].length;
        if (length == 0) continue;
        byCode[{length, codes[s].bits >> (32 - length)}] = static_cast<uint8_t>(s);
        for (unsigned l = 1; l < length; ++l) prefixes.insert({l, codes[s].bits >> (32 - l)});
    }
    HuffmanDecoder::Result result;
    result.bitsUsed = firstBit;
    unsigned length = 0;
    uint32_t value = 0;
    for (uint64_t bit = firstBit; out.size() < want && bit < data.size() * 8; ++bit) {
        value = value << 1 | (data[bit / 8] >> (7 - bit % 8) & 1);
        ++length;
        if (const auto code = byCode.find({length, value}); code != byCode.end()) {
            out.push_back(code->second);
        } else if (prefixes.count({length, value}) == 0) {
            if (byCode.size() != 1) {
                result.ok = false;
                break;
            }
            out.push_back(0);
        } else {
            continue;
        }
        result.bitsUsed = bit + 1;
        length = 0;
        value = 0;
    }
    result.produced = out.size();
    return result;
}

// Codes for a random set of byte values with weights spread over many scales: lengths from 1 to 32.
HuffmanCodeTable RandomCodes(std::mt19937_64& random) {
    HuffmanFrequencies frequencies{};
    const size_t symbols = 1 + random() % 256;
    for (size_t i = 0; i < symbols; ++i) frequencies[random() % 256] = 1 + random() % (uint64_t{1} << random() % 40);
    return BuildHuffmanCodes(frequencies);
}

// The codes of random bytes among those with a code (the long ones as often as the short), packed.
Bytes RandomCodedData(const HuffmanCodeTable& codes, size_t symbols, std::mt19937_64& random) {
    std::vector<uint8_t> present;
    for (size_t s = 0; s < codes.size(); ++s)
        if (codes[s].length != 0) present.push_back(static_cast<uint8_t>(s));
    Bytes plain(symbols);
    for (uint8_t& b : plain) b = present[random() % present.size()];
    Bytes data(4 * symbols + 8);
    HuffmanPacker packer(codes);
    size_t n = packer.Pack(plain.data(), plain.size(), data.data());
    n += packer.Flush(data.data() + n);
    data.resize(n);
    return data;
}

}  // namespace

// The decoder against that plain walk, on codes of every length around and past its table, complete
// or with one code taken out (branches no code uses), one code alone of any length, data made of
// codes or random, any first bit and any number of bytes wanted, with either size of table.
TEST(HuffmanCode, DecoderGivesWhatTheBitByBitWalkGives) {
    std::mt19937_64 random(37);
    for (int round = 0; round < 600; ++round) {
        SCOPED_TRACE(round);
        HuffmanCodeTable codes{};
        switch (round % 3) {
            case 0:
                codes = RandomCodes(random);
                break;
            case 1: {  // one code taken out
                codes = RandomCodes(random);
                codes[random() % 256] = {};
                break;
            }
            default: {  // one code alone, of any length and bits
                const uint8_t length = static_cast<uint8_t>(1 + random() % 32);
                codes[random() % 256] = {static_cast<uint32_t>(random()) >> (32 - length) << (32 - length), length};
            }
        }
        if (std::all_of(codes.begin(), codes.end(), [](const HuffmanCode& c) { return c.length == 0; })) continue;
        Bytes data = random() % 4 == 0 ? SeededBytes(random() % 600, random())
                                       : RandomCodedData(codes, random() % 900, random);
        const uint64_t firstBit = random() % 2 == 0 ? random() % 8 : random() % (data.size() * 8 + 1);
        const size_t want = random() % 2 == 0 ? 1000 : random() % 40;

        Bytes expected;
        const HuffmanDecoder::Result walked = WalkBitByBit(codes, data, firstBit, want, expected);
        for (const uint64_t decodedSize : {uint64_t{1000}, uint64_t{1} << 30}) {  // the small table, the large
            SCOPED_TRACE(decodedSize);
            HuffmanDecoder decoder;
            std::string fault;
            ASSERT_TRUE(decoder.Build(codes, decodedSize, fault)) << fault;
            Bytes out(want);
            const HuffmanDecoder::Result decoded = decoder.Decode(data.data(), data.size(), out.data(), want, firstBit);
            EXPECT_EQ(decoded.ok, walked.ok);
            ASSERT_EQ(decoded.produced, walked.produced);
            out.resize(decoded.produced);
            EXPECT_EQ(out, expected);
            if (walked.ok) EXPECT_EQ(decoded.bitsUsed, walked.bitsUsed);
        }
    }
}

}  // namespace JUV_TEST_FILE
