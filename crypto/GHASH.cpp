#include "crypto/GHASH.h"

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

}  // namespace

void GFMultiply(const uint8_t x[16], const uint8_t y[16], uint8_t out[16]) {
    Store(out, MultiplyBitwise(Load(x), Load(y)));
}

GHASHKey::~GHASHKey() {
    SecureWipe(h_, sizeof h_);
    SecureWipe(&powers_, sizeof powers_);
}

void GHASHKey::Init(const uint8_t h[16]) {
    for (int i = 0; i < 16; ++i) h_[i] = h[i];
    clmul_ = GHASHCLMULEngineIfAvailable();
    if (clmul_ != nullptr) clmul_->init(h_, &powers_);
}

void GHASHKey::Blocks(uint8_t y[16], const uint8_t* data, size_t n) const {
    if (n == 0) return;
    if (clmul_ != nullptr) return clmul_->blocks(powers_, y, data, n);
    Element acc = Load(y);
    const Element h = Load(h_);
    for (size_t i = 0; i < n; ++i, data += 16) {
        const Element x = Load(data);
        acc = MultiplyBitwise({acc.hi ^ x.hi, acc.lo ^ x.lo}, h);
    }
    Store(y, acc);
}

}  // namespace juv
