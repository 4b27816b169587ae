#include "pki/HuffmanCode.h"

#include <gtest/gtest.h>

using namespace juv;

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
