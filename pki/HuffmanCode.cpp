#include "pki/HuffmanCode.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

namespace juv {

namespace {

uint64_t LoadBigEndian64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
}

void StoreLittleEndian32(uint8_t* p, uint32_t v) {
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    std::memcpy(p, &v, sizeof v);
}

void StoreBigEndian32(uint8_t* p, uint32_t v) {
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
    std::memcpy(p, &v, sizeof v);
}

// In place of a byte value: an inner node of the tree, or a package of the length-limited code.
constexpr size_t kNoSymbol = 256;

// ---- The writer's tree ----

struct TreeNode {
    uint64_t weight;
    size_t symbol;  // kNoSymbol for an inner node
    size_t left, right;
};

// Puts the node before the first one of equal or greater weight: this tie rule fixes every code.
void InsertByWeight(std::vector<size_t>& order, const std::vector<TreeNode>& nodes, size_t index) {
    const auto at = std::find_if(order.begin(), order.end(),
                                 [&](size_t i) { return nodes[i].weight >= nodes[index].weight; });
    order.insert(at, index);
}

// The nodes of the tree, its root last; none when no byte value occurs.
std::vector<TreeNode> BuildTree(const HuffmanFrequencies& frequencies) {
    std::vector<TreeNode> nodes;
    std::vector<size_t> order;
    for (size_t s = 0; s < frequencies.size(); ++s) {
        if (frequencies[s] == 0) continue;
        nodes.push_back({frequencies[s], s, 0, 0});
        InsertByWeight(order, nodes, nodes.size() - 1);
    }
    while (order.size() > 1) {
        const size_t left = order[0], right = order[1];
        order.erase(order.begin(), order.begin() + 2);
        nodes.push_back({nodes[left].weight + nodes[right].weight, kNoSymbol, left, right});
        InsertByWeight(order, nodes, nodes.size() - 1);
    }
    return nodes;
}

// Walks the tree, 0 for a left branch and 1 for a right one; false when a leaf lies too deep.
bool AssignTreeCodes(const std::vector<TreeNode>& nodes, HuffmanCodeTable& codes) {
    struct Pending {
        size_t node;
        uint32_t bits;
        unsigned depth;
    };
    std::vector<Pending> stack{{nodes.size() - 1, 0, 0}};
    while (!stack.empty()) {
        const Pending at = stack.back();
        stack.pop_back();
        const TreeNode& node = nodes[at.node];
        if (node.symbol != kNoSymbol) {
            codes[node.symbol] = {at.bits, static_cast<uint8_t>(at.depth)};
            continue;
        }
        if (at.depth == kHuffmanMaxCodeLength) return false;
        stack.push_back({node.left, at.bits, at.depth + 1});
        stack.push_back({node.right, at.bits | (1u << (31 - at.depth)), at.depth + 1});
    }
    return true;
}

// ---- Length-limited fallback ----

// Package-merge: the optimal code lengths no longer than kHuffmanMaxCodeLength.
std::array<uint8_t, 256> LimitedLengths(const HuffmanFrequencies& frequencies) {
    struct Item {
        uint64_t weight;
        size_t symbol;   // kNoSymbol for a package
        uint32_t first;  // a package joins items first and first + 1 of the level below
    };
    const auto lighter = [](const Item& a, const Item& b) { return a.weight < b.weight; };
    std::vector<Item> leaves;
    for (size_t s = 0; s < frequencies.size(); ++s)
        if (frequencies[s] != 0) leaves.push_back({frequencies[s], s, 0});
    std::stable_sort(leaves.begin(), leaves.end(), lighter);

    std::vector<std::vector<Item>> levels{leaves};
    while (levels.size() < kHuffmanMaxCodeLength) {
        const std::vector<Item>& below = levels.back();
        std::vector<Item> packages;
        for (uint32_t i = 0; i + 1 < below.size(); i += 2)
            packages.push_back({below[i].weight + below[i + 1].weight, kNoSymbol, i});
        std::vector<Item> merged;
        std::merge(leaves.begin(), leaves.end(), packages.begin(), packages.end(), std::back_inserter(merged), lighter);
        levels.push_back(std::move(merged));
    }

    // Each time a symbol appears in the 2n - 2 lightest items of the top level adds one to its length.
    std::array<uint8_t, 256> lengths{};
    const auto count = [&](auto& self, size_t level, uint32_t index) -> void {
        const Item& item = levels[level][index];
        if (item.symbol != kNoSymbol) {
            ++lengths[item.symbol];
            return;
        }
        self(self, level - 1, item.first);
        self(self, level - 1, item.first + 1);
    };
    for (uint32_t i = 0; i < 2 * leaves.size() - 2; ++i) count(count, levels.size() - 1, i);
    return lengths;
}

// Canonical codes: shorter codes first, equal lengths in byte order.
HuffmanCodeTable CanonicalCodes(const std::array<uint8_t, 256>& lengths) {
    std::vector<size_t> symbols;
    for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s] != 0) symbols.push_back(s);
    std::stable_sort(symbols.begin(), symbols.end(), [&](size_t a, size_t b) { return lengths[a] < lengths[b]; });
    HuffmanCodeTable codes{};
    uint64_t next = 0;
    unsigned previous = 0;
    for (size_t s : symbols) {
        next <<= lengths[s] - previous;
        codes[s] = {static_cast<uint32_t>(next << (32 - lengths[s])), lengths[s]};
        ++next;
        previous = lengths[s];
    }
    return codes;
}

}  // namespace

HuffmanFrequencies CountHuffmanFrequencies(const uint8_t* data, size_t n) {
    // Four tables break the dependency between neighbouring bytes of equal value.
    std::array<HuffmanFrequencies, 4> part{};
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        ++part[0][data[i]];
        ++part[1][data[i + 1]];
        ++part[2][data[i + 2]];
        ++part[3][data[i + 3]];
    }
    for (; i < n; ++i) ++part[0][data[i]];
    HuffmanFrequencies total{};
    for (size_t s = 0; s < total.size(); ++s) total[s] = part[0][s] + part[1][s] + part[2][s] + part[3][s];
    return total;
}

HuffmanCodeTable BuildHuffmanCodes(const HuffmanFrequencies& frequencies) {
    HuffmanCodeTable codes{};
    const std::vector<TreeNode> nodes = BuildTree(frequencies);
    if (nodes.empty()) return codes;
    if (nodes.size() == 1) {
        codes[nodes[0].symbol] = {0, 1};
        return codes;
    }
    if (AssignTreeCodes(nodes, codes)) return codes;
    return CanonicalCodes(LimitedLengths(frequencies));
}

uint64_t HuffmanBitCount(const HuffmanCodeTable& codes, const HuffmanFrequencies& frequencies) {
    uint64_t bits = 0;
    for (size_t s = 0; s < codes.size(); ++s) bits += frequencies[s] * codes[s].length;
    return bits;
}

HuffmanPacker::HuffmanPacker(const HuffmanCodeTable& codes) {
    for (size_t s = 0; s < codes.size(); ++s) {
        length_[s] = codes[s].length;
        if (codes[s].length != 0) value_[s] = codes[s].bits >> (32 - codes[s].length);
    }
}

size_t HuffmanPacker::Pack(const uint8_t* data, size_t n, uint8_t* out) {
    uint8_t* const start = out;
    for (size_t i = 0; i < n; ++i) {
        acc_ = acc_ << length_[data[i]] | value_[data[i]];
        pending_ += length_[data[i]];
        if (pending_ >= 32) {
            pending_ -= 32;
            StoreBigEndian32(out, static_cast<uint32_t>(acc_ >> pending_));
            out += 4;
        }
    }
    return static_cast<size_t>(out - start);
}

size_t HuffmanPacker::Flush(uint8_t* out) {
    const uint64_t last = pending_ == 0 ? 0 : acc_ << (64 - pending_);
    size_t written = 0;
    for (unsigned b = 0; b < pending_; b += 8) out[written++] = static_cast<uint8_t>(last >> (56 - b));
    acc_ = 0;
    pending_ = 0;
    return written;
}

bool HuffmanDecoder::Build(const HuffmanCodeTable& codes, uint64_t decodedSize, std::string& fault) {
    nodes_.assign(1, Node{});
    leaves_ = 0;
    for (size_t s = 0; s < codes.size(); ++s) {
        const unsigned length = codes[s].length;
        if (length == 0) continue;
        const uint32_t bits = codes[s].bits;
        uint16_t node = 0;
        bool created = false;
        for (unsigned i = 0; i < length; ++i) {
            const unsigned bit = bits >> (31 - i) & 1;
            if (nodes_[node].symbol >= 0) {  // an earlier code is a prefix of this one
                fault = bit ? "Error in LeafAdd 1" : "Error in LeafAdd 2";
                return false;
            }
            created = nodes_[node].child[bit] == 0;
            if (created) {
                nodes_[node].child[bit] = static_cast<uint16_t>(nodes_.size());
                nodes_.emplace_back();
            }
            node = nodes_[node].child[bit];
        }
        if (!created) {  // this code equals an earlier one or is a prefix of it
            const unsigned next = length < 32 ? bits >> (31 - length) & 1 : 0;
            const bool exists = nodes_[node].child[next] != 0;
            fault = exists ? (next ? "Fatal error in LeafAdd 3" : "Fatal error in LeafAdd 4")
                           : (next ? "Error in LeafAdd 1" : "Error in LeafAdd 2");
            return false;
        }
        nodes_[node].symbol = static_cast<int16_t>(s);
        ++leaves_;
    }
    tableBits_ = decodedSize >= kLargeTableFrom ? kLargeTableBits : kSmallTableBits;
    BuildTable();
    return true;
}

void HuffmanDecoder::FillCodes(uint16_t node, uint32_t prefix, unsigned depth, std::vector<TableEntry>& codes) const {
    if (node == kMissing) {
        FillRange(codes, prefix, depth, MakeEntry(0, depth, 0));
    } else if (nodes_[node].symbol >= 0) {
        FillRange(codes, prefix, depth, MakeEntry(1, depth, static_cast<uint32_t>(nodes_[node].symbol)));
    } else if (depth == tableBits_) {
        codes[prefix] = MakeEntry(0, depth, node);
    } else {
        FillCodes(Next(node, 0), prefix << 1, depth + 1, codes);
        FillCodes(Next(node, 1), prefix << 1 | 1, depth + 1, codes);
    }
}

void HuffmanDecoder::FillRange(std::vector<TableEntry>& codes, uint32_t prefix, unsigned depth,
                               TableEntry entry) const {
    const auto first = codes.begin() + (static_cast<std::ptrdiff_t>(prefix) << (tableBits_ - depth));
    std::fill(first, first + (std::ptrdiff_t{1} << (tableBits_ - depth)), entry);
}

void HuffmanDecoder::BuildTable() {
    const uint32_t mask = (uint32_t{1} << tableBits_) - 1;
    std::vector<TableEntry> first(size_t{1} << tableBits_);
    FillCodes(0, 0, 0, first);
    // The bits left after the codes found so far, padded with zeros, begin the next code when its
    // length fits in them.
    table_.resize(first.size());
    for (uint32_t prefix = 0; prefix <= mask; ++prefix) {
        TableEntry entry = first[prefix];
        while (Count(entry) != 0 && Count(entry) < kMaxRun) {
            const TableEntry next = first[prefix << Bits(entry) & mask];
            if (Count(next) == 0 || Bits(next) > tableBits_ - Bits(entry)) break;
            entry = MakeEntry(Count(entry) + 1, Bits(entry) + Bits(next),
                              Payload(entry) | Payload(next) << (8 * Count(entry)));
        }
        table_[prefix] = entry;
    }
}

uint16_t HuffmanDecoder::Walk(uint16_t node, uint64_t word, unsigned& taken) const {
    while (true) {
        node = Next(node, word >> (63 - taken) & 1);
        ++taken;
        if (node == kMissing || nodes_[node].symbol >= 0) return node;
    }
}

bool HuffmanDecoder::DecodeLong(TableEntry entry, uint64_t word, uint8_t& symbol, unsigned& taken) const {
    taken = Bits(entry);
    const auto node = static_cast<uint16_t>(Payload(entry));
    const uint16_t leaf = node != 0 ? Walk(node, word, taken) : kMissing;
    if (leaf == kMissing && leaves_ != 1) return false;
    symbol = leaf == kMissing ? 0 : static_cast<uint8_t>(nodes_[leaf].symbol);
    return true;
}

HuffmanDecoder::Result HuffmanDecoder::Decode(const uint8_t* data, size_t size, uint8_t* out, size_t want,
                                              uint64_t firstBit) const {
    Result done;
    const uint64_t bitPos = tableBits_ == kLargeTableBits
                                ? DecodeFast<kLargeTableBits>(data, size, out, want, firstBit, done)
                                : DecodeFast<kSmallTableBits>(data, size, out, want, firstBit, done);
    if (!done.ok) return done;
    done.bitsUsed = bitPos;
    return DecodeTail(data, bitPos, static_cast<uint64_t>(size) * 8, out, want, done);
}

template <unsigned kTableBits>
uint64_t HuffmanDecoder::DecodeFast(const uint8_t* data, size_t size, uint8_t* out, size_t want, uint64_t firstBit,
                                    Result& done) const {
    // Each table step stores a whole entry's bytes: room is kept for the last step a refill allows.
    constexpr unsigned kSteps = 56 / kTableBits;
    constexpr size_t kRoom = (kSteps - 1) * kMaxRun + sizeof(uint32_t);
    if (size < 8 || firstBit / 8 > size - 8 || want < kRoom) return firstBit;
    // A 64-bit buffer whose first `count` bits (at least 56 after a refill: enough for kSteps table
    // steps, or for one code of any length) are the data from the bit reached. A refill adds the whole
    // bytes that fit from an 8-byte load at `next`, which the refill before has fixed: the load waits
    // on no code just decoded.
    static_assert(kSteps * kTableBits <= 56 && kHuffmanMaxCodeLength <= 56);
    const TableEntry* const table = table_.data();
    const uint8_t* next = data + firstBit / 8;
    const uint8_t* const lastLoad = data + size - 8;
    uint64_t buffer = 0;
    unsigned count = 0;
    size_t produced = 0;
    const auto refill = [&] {
        buffer |= LoadBigEndian64(next) >> count;
        next += (63 - count) >> 3;
        count |= 56;
    };
    const auto consume = [&](unsigned n) {
        buffer <<= n;
        count -= n;
    };
    refill();
    consume(firstBit % 8);
    while (next <= lastLoad && want - produced >= kRoom) {
        refill();
        TableEntry entry = table[buffer >> (64 - kTableBits)];
        if (Count(entry) == 0) {
            unsigned taken = 0;
            if (!DecodeLong(entry, buffer, out[produced], taken)) {
                done.ok = false;
                break;
            }
            ++produced;
            consume(taken);
            continue;
        }
        for (unsigned step = 1;; ++step) {
            StoreLittleEndian32(out + produced, Payload(entry));
            produced += Count(entry);
            consume(Bits(entry));
            if (step == kSteps) break;
            entry = table[buffer >> (64 - kTableBits)];
            if (Count(entry) == 0) break;
        }
    }
    done.produced = produced;
    return static_cast<uint64_t>(next - data) * 8 - count;
}

// The last bytes, one bit at a time with the bound checked.
HuffmanDecoder::Result HuffmanDecoder::DecodeTail(const uint8_t* data, uint64_t bitPos, uint64_t bitEnd, uint8_t* out,
                                                  size_t want, Result done) const {
    uint16_t node = 0;
    for (; done.produced < want && bitPos < bitEnd; ++bitPos) {
        node = Next(node, data[bitPos >> 3] >> (7 - (bitPos & 7)) & 1);
        if (node == kMissing) {
            if (leaves_ != 1) {
                done.ok = false;
                return done;
            }
            out[done.produced++] = 0;
            node = 0;
        } else if (nodes_[node].symbol >= 0) {
            out[done.produced++] = static_cast<uint8_t>(nodes_[node].symbol);
            node = 0;
        } else {
            continue;
        }
        done.bitsUsed = bitPos + 1;
    }
    return done;
}

}  // namespace juv
