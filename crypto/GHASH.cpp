#include "crypto/GHASH.h"

#include <new>

#include "crypto/ConstantTime.h"
#include "crypto/SecureMemory.h"

namespace juv {
namespace {

// A block as two big-endian halves: hi holds bits 0 .. 63 of the standard's order, top bit first.
struct Element {
    uint64_t hi, lo;
};

uint64_t Load64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
    return v;
}

void Store64(uint8_t* p, uint64_t v) {
    for (int i = 7; i >= 0; --i, v >>= 8) p[i] = static_cast<uint8_t>(v);
}

Element Load(const uint8_t* p) { return {Load64(p), Load64(p + 8)}; }

void Store(uint8_t* p, Element e) {
    Store64(p, e.hi);
    Store64(p + 8, e.lo);
}

// V times x: one step right in the standard's bit order, reduced by 0xE1 || 0^120, without branches.
Element TimesX(Element v) {
    const uint64_t carry = MaskFromBit(v.lo & 1);
    return {(v.hi >> 1) ^ (0xE100000000000000ull & carry), (v.lo >> 1) | (v.hi << 63)};
}

// The standard's Algorithm 1, with masks in place of the tests on bits.
Element MultiplyBitwise(Element x, Element y) {
    Element z{0, 0}, v = y;
    for (int i = 0; i < 128; ++i) {
        const uint64_t word = i < 64 ? x.hi : x.lo;
        const uint64_t mask = MaskFromBit((word >> (63 - (i & 63))) & 1);
        z.hi ^= v.hi & mask;
        z.lo ^= v.lo & mask;
        v = TimesX(v);
    }
    return z;
}

Element MultiplyTable(const uint8_t x[16], const GHASHTable& table) {
    Element z{0, 0};
    for (int i = 0; i < 16; ++i) {
        const uint64_t* e = table.entry[i][x[i]];
        z.hi ^= e[0];
        z.lo ^= e[1];
    }
    return z;
}

}  // namespace

void GFMultiply(const uint8_t x[16], const uint8_t y[16], uint8_t out[16]) {
    Store(out, MultiplyBitwise(Load(x), Load(y)));
}

void GHASHTableBuild(const uint8_t h[16], GHASHTable* table) {
    // H times x^n for the 128 single-bit blocks, then each entry as the XOR of the bits of its byte:
    // entry (i, b) = entry (i, b without its lowest set bit) XOR the single bit removed.
    Element single[128];
    single[0] = Load(h);
    for (int n = 1; n < 128; ++n) single[n] = TimesX(single[n - 1]);
    for (int i = 0; i < 16; ++i) {
        table->entry[i][0][0] = table->entry[i][0][1] = 0;
        for (int b = 1; b < 256; ++b) {
            const uint64_t* rest = table->entry[i][b & (b - 1)];
            const Element bit = single[8 * i + 7 - __builtin_ctz(static_cast<unsigned>(b))];
            table->entry[i][b][0] = rest[0] ^ bit.hi;
            table->entry[i][b][1] = rest[1] ^ bit.lo;
        }
    }
    SecureWipe(single, sizeof single);
}

void GFMultiplyTable(const uint8_t x[16], const GHASHTable& table, uint8_t out[16]) {
    Store(out, MultiplyTable(x, table));
}

GHASHKey::~GHASHKey() {
    SecureWipe(h_, sizeof h_);
    SecureWipe(&powers_, sizeof powers_);
    if (table_ != nullptr) {
        SecureWipe(table_, sizeof *table_);
        delete table_;
    }
}

void GHASHKey::Init(const uint8_t h[16], uint64_t inputBytes) {
    for (int i = 0; i < 16; ++i) h_[i] = h[i];
    clmul_ = GHASHCLMULEngineIfAvailable();
    if (clmul_ != nullptr) {
        clmul_->init(h_, &powers_);
        return;
    }
    if (inputBytes <= kGHASHTableThreshold) return;
    table_ = new (std::nothrow) GHASHTable;  // without it the bitwise multiplier gives the same products
    if (table_ != nullptr) GHASHTableBuild(h_, table_);
}

void GHASHKey::Blocks(uint8_t y[16], const uint8_t* data, size_t n) const {
    if (n == 0) return;
    if (clmul_ != nullptr) return clmul_->blocks(powers_, y, data, n);
    Element acc = Load(y);
    const Element h = Load(h_);
    uint8_t bytes[16];
    for (size_t i = 0; i < n; ++i, data += 16) {
        const Element x = Load(data);
        acc = {acc.hi ^ x.hi, acc.lo ^ x.lo};
        if (table_ != nullptr) {
            Store(bytes, acc);
            acc = MultiplyTable(bytes, *table_);
        } else {
            acc = MultiplyBitwise(acc, h);
        }
    }
    SecureWipe(bytes, sizeof bytes);
    Store(y, acc);
}

}  // namespace juv
