// The exponentiation loop shared by every modular multiplier: fixed windows from the top, each costing
// the same squarings and one multiplication by a table entry picked without a value-dependent index,
// so the sequence of operations depends on the number of exponent bits only.
#pragma once

#include <cstdint>
#include <cstring>

#include "crypto/BigInt.h"
#include "crypto/MontgomeryLimbs.h"

namespace juv {

// The window width that needs the fewest multiplications: 2^w table entries plus one per window.
inline uint32_t FixedWindowBits(uint32_t bits) {
    uint32_t best = 1;
    for (uint32_t w = 2; w <= 6; ++w) {
        if ((1u << w) + CeilDiv(bits, w) < (1u << best) + CeilDiv(bits, best)) best = w;
    }
    return best;
}

// acc = base^e in f's working form, over the low `bits` bits of e; bit(i) gives bit i and must read
// memory that depends on i only. f offers Limbs(), One(out), Mul(a, b, out) and Sqr(a, out), the last
// two returning 0 or a code. 0, kBigIntAllocFailed or f's code.
template <class Multiplier, class ExponentBit>
int FixedWindowPower(Multiplier& f, const uint64_t* base, ExponentBit bit, uint32_t bits, uint64_t* acc) {
    const uint32_t n = f.Limbs(), w = FixedWindowBits(bits), entries = 1u << w;
    LimbBuffer buffer(uint64_t{entries + 1} * n);
    if (!buffer.ok()) return kBigIntAllocFailed;
    uint64_t* table = buffer.data();
    uint64_t* pick = table + size_t{entries} * n;
    f.One(table);
    memcpy(table + n, base, size_t{n} * sizeof(uint64_t));
    int rc = 0;
    for (uint32_t k = 2; k < entries && rc == 0; ++k)
        rc = f.Mul(table + size_t{k - 1} * n, table + n, table + size_t{k} * n);
    memcpy(acc, table, size_t{n} * sizeof(uint64_t));
    for (uint32_t window = CeilDiv(bits, w); window-- > 0 && rc == 0;) {
        for (uint32_t i = 0; i < w && rc == 0; ++i) rc = f.Sqr(acc, acc);
        uint32_t index = 0;
        for (uint32_t i = 0; i < w; ++i) index |= static_cast<uint32_t>(bit(window * w + i)) << i;
        SelectLimbs(pick, table, entries, index, n);
        if (rc == 0) rc = f.Mul(acc, pick, acc);
    }
    return rc;
}

}  // namespace juv
