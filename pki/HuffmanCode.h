// Huffman codes over byte values: the compressor's code construction (its own tie rule, with a
// length-limited fallback), bit packing, and a table-driven decoder that gives exactly what a
// bit-by-bit walk of the code tree gives.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace juv {

// The longest code a compressed file's symbol table carries (four code bytes).
inline constexpr unsigned kHuffmanMaxCodeLength = 32;

struct HuffmanCode {
    uint32_t bits = 0;   // left-aligned: the first code bit is the most significant bit
    uint8_t length = 0;  // 0 for an absent byte value
};
using HuffmanCodeTable = std::array<HuffmanCode, 256>;
using HuffmanFrequencies = std::array<uint64_t, 256>;

HuffmanFrequencies CountHuffmanFrequencies(const uint8_t* data, size_t n);

// Codes for every byte value with a non-zero frequency. The tree merges the two lightest nodes,
// placing each node before the first of equal or greater weight; a single symbol gets the code "0".
// When that tree is deeper than kHuffmanMaxCodeLength, an optimal code limited to that length
// (package-merge, canonical codes) takes its place, so every input can be written.
HuffmanCodeTable BuildHuffmanCodes(const HuffmanFrequencies& frequencies);

// Sum over the byte values of code length x frequency.
uint64_t HuffmanBitCount(const HuffmanCodeTable& codes, const HuffmanFrequencies& frequencies);

// Writes codes most significant bit first, across any number of calls: the bits of one call that do
// not fill a 32-bit word wait for the next.
class HuffmanPacker {
public:
    explicit HuffmanPacker(const HuffmanCodeTable& codes);
    // Writes the whole words the codes of data[0..n) complete to out, which holds 4 * n bytes; returns
    // the bytes written.
    size_t Pack(const uint8_t* data, size_t n, uint8_t* out);
    // Writes the bits still waiting, zero-padded to whole bytes (at most 4); returns the bytes written.
    size_t Flush(uint8_t* out);

private:
    std::array<uint32_t, 256> value_{};  // right-aligned, for the accumulator
    std::array<uint8_t, 256> length_{};
    uint64_t acc_ = 0;
    unsigned pending_ = 0;  // low bits of acc_ not yet stored, always below 32
};

class HuffmanDecoder {
public:
    // Builds the code tree from the codes with a non-zero length; false when one code is a prefix of
    // another, with the text to show in `fault`. The texts say where the walk would have gone on:
    // creating a node for a 1 or a 0 bit ("Error in LeafAdd 1" or "2"), or descending an existing
    // one ("Fatal error in LeafAdd 3" or "4").
    // `decodedSize`, the bytes the data is to give, sizes the decoding table: a large one pays for its
    // making only over many bytes.
    bool Build(const HuffmanCodeTable& codes, uint64_t decodedSize, std::string& fault);

    struct Result {
        size_t produced = 0;    // bytes written to out
        bool ok = true;         // false: the data reached a branch no code uses
        uint64_t bitsUsed = 0;  // the bit of data after the last code decoded
    };
    // Decodes data[0..size) from bit firstBit into out until `want` bytes are produced or the
    // data ends (a code cut by the end is left for a call with more data, from bitsUsed). In a tree of
    // one symbol a branch no code uses yields the byte 0.
    Result Decode(const uint8_t* data, size_t size, uint8_t* out, size_t want, uint64_t firstBit = 0) const;

private:
    struct Node {
        uint16_t child[2] = {0, 0};  // 0: none (the root is never a child)
        int16_t symbol = -1;         // -1: inner node
    };
    // One step of a walk: the node reached, or kMissing when the branch does not exist.
    static constexpr uint16_t kMissing = 0xFFFF;
    uint16_t Next(uint16_t node, unsigned bit) const {
        const uint16_t c = nodes_[node].child[bit];
        return c == 0 ? kMissing : c;
    }

    // The first tableBits_ bits of the data -> the whole codes they begin with (up to kMaxRun, decoded
    // one after the other), with the bits those take. When not even one code ends within them: none,
    // with the node the walk reached after tableBits_ bits, or node 0 and the bits up to a branch no
    // code uses.
    // An entry holds the bits taken in bits 0-5 (so that a shift by the entry's low six bits consumes
    // them), the count of codes in bits 6-7, then from bit 8 their bytes in order, or the node.
    using TableEntry = uint32_t;
    static constexpr unsigned kSmallTableBits = 11, kLargeTableBits = 14;
    static constexpr uint64_t kLargeTableFrom = 64 * 1024;  // decoded bytes
    static constexpr unsigned kMaxRun = 3;
    static TableEntry MakeEntry(unsigned count, unsigned bits, uint32_t payload) {
        return payload << 8 | count << 6 | bits;
    }
    static unsigned Count(TableEntry e) { return e >> 6 & 3; }
    static unsigned Bits(TableEntry e) { return e & 0x3F; }
    static uint32_t Payload(TableEntry e) { return e >> 8; }

    // Fills the table from the codes: first the one code each entry's bits begin with (from the
    // tree: the entries below node, which the `depth` bits of prefix reach), then the codes after it.
    void BuildTable();
    void FillCodes(uint16_t node, uint32_t prefix, unsigned depth, std::vector<TableEntry>& codes) const;
    void FillRange(std::vector<TableEntry>& codes, uint32_t prefix, unsigned depth, TableEntry entry) const;
    // Consumes bits from a left-aligned word starting at node, until a leaf or a missing branch
    // (at most kHuffmanMaxCodeLength bits in all); returns the leaf or kMissing, and the bits taken.
    uint16_t Walk(uint16_t node, uint64_t word, unsigned& taken) const;
    // Decodes the one code a table entry without codes begins, from the word that entry was read from;
    // false at a branch no code uses.
    bool DecodeLong(TableEntry entry, uint64_t word, uint8_t& symbol, unsigned& taken) const;
    // The bulk of Decode, while whole 8-byte loads fit in the data and the output has room for the
    // codes of one load; returns the bit reached.
    template <unsigned kTableBits>
    uint64_t DecodeFast(const uint8_t* data, size_t size, uint8_t* out, size_t want, uint64_t firstBit,
                        Result& done) const;
    Result DecodeTail(const uint8_t* data, uint64_t bitPos, uint64_t bitEnd, uint8_t* out, size_t want,
                      Result done) const;

    std::vector<Node> nodes_;
    int leaves_ = 0;
    unsigned tableBits_ = kSmallTableBits;
    std::vector<TableEntry> table_;
};

}  // namespace juv
