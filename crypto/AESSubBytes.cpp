#include "crypto/AESSubBytes.h"

#include <array>

namespace juv {
namespace {

// The 16 bytes as eight bit planes: plane k holds bit k of every byte in its low 16 bits (one bit
// per byte, in an order of ToPlanes' choosing); the bits above are don't-cares, which the circuit,
// working bit by bit, keeps apart.
using Planes = std::array<uint64_t, 8>;

// Swaps the bits of x under mask with those shift places above them.
constexpr uint64_t DeltaSwap(uint64_t x, uint64_t mask, int shift) {
    const uint64_t t = ((x >> shift) ^ x) & mask;
    return x ^ t ^ (t << shift);
}

// Sixteen nibbles (bit c of nibble r at bit 4r + c) to four 16-bit rows (at bit 16c + r): each
// 4 x 4 bit block is transposed, then the 4 x 4 matrix of blocks. Each swap is its own inverse, so
// the same swaps in the reverse order undo it.
constexpr uint64_t NibblesToRows(uint64_t x) {
    x = DeltaSwap(x, 0x0A0A0A0A0A0A0A0Aull, 3);
    x = DeltaSwap(x, 0x00CC00CC00CC00CCull, 6);
    x = DeltaSwap(x, 0x0000F0F00000F0F0ull, 12);
    return DeltaSwap(x, 0x00000000FF00FF00ull, 24);
}

constexpr uint64_t RowsToNibbles(uint64_t x) {
    x = DeltaSwap(x, 0x00000000FF00FF00ull, 24);
    x = DeltaSwap(x, 0x0000F0F00000F0F0ull, 12);
    x = DeltaSwap(x, 0x00CC00CC00CC00CCull, 6);
    return DeltaSwap(x, 0x0A0A0A0A0A0A0A0Aull, 3);
}

constexpr uint64_t kLowNibbles = 0x0F0F0F0F0F0F0F0Full;

// The low nibbles of all 16 bytes in one word, their high nibbles in another (byte i of columns 0
// and 1 beside byte i of columns 2 and 3), each turned into four planes.
constexpr Planes ToPlanes(const uint32_t* c) {
    const uint64_t first = c[0] | uint64_t{c[1]} << 32, last = c[2] | uint64_t{c[3]} << 32;
    const uint64_t low = NibblesToRows((first & kLowNibbles) | (last & kLowNibbles) << 4);
    const uint64_t high = NibblesToRows((first >> 4 & kLowNibbles) | (last & ~kLowNibbles));
    return {low, low >> 16, low >> 32, low >> 48, high, high >> 16, high >> 32, high >> 48};
}

constexpr uint64_t Rows(uint64_t r0, uint64_t r1, uint64_t r2, uint64_t r3) {
    return (r0 & 0xFFFF) | (r1 & 0xFFFF) << 16 | (r2 & 0xFFFF) << 32 | r3 << 48;
}

constexpr void FromPlanes(const Planes& q, uint32_t* c) {
    const uint64_t low = RowsToNibbles(Rows(q[0], q[1], q[2], q[3]));
    const uint64_t high = RowsToNibbles(Rows(q[4], q[5], q[6], q[7]));
    const uint64_t first = (low & kLowNibbles) | (high & kLowNibbles) << 4;
    const uint64_t last = (low >> 4 & kLowNibbles) | (high & ~kLowNibbles);
    c[0] = static_cast<uint32_t>(first);
    c[1] = static_cast<uint32_t>(first >> 32);
    c[2] = static_cast<uint32_t>(last);
    c[3] = static_cast<uint32_t>(last >> 32);
}

// The S-box circuit of Boyar and Peralta (32 AND, 83 XOR and XNOR gates): a linear layer, the
// inversion in GF(2^8) through its subfields, and a linear layer with the affine constant.
constexpr void SboxCircuit(Planes& q) {
    const uint64_t x0 = q[7], x1 = q[6], x2 = q[5], x3 = q[4], x4 = q[3], x5 = q[2], x6 = q[1], x7 = q[0];

    const uint64_t y14 = x3 ^ x5, y13 = x0 ^ x6, y9 = x0 ^ x3, y8 = x0 ^ x5;
    const uint64_t t0 = x1 ^ x2, y1 = t0 ^ x7, y4 = y1 ^ x3, y12 = y13 ^ y14;
    const uint64_t y2 = y1 ^ x0, y5 = y1 ^ x6, y3 = y5 ^ y8, t1 = x4 ^ y12;
    const uint64_t y15 = t1 ^ x5, y20 = t1 ^ x1, y6 = y15 ^ x7, y10 = y15 ^ t0;
    const uint64_t y11 = y20 ^ y9, y7 = x7 ^ y11, y17 = y10 ^ y11, y19 = y10 ^ y8;
    const uint64_t y16 = t0 ^ y11, y21 = y13 ^ y16, y18 = x0 ^ y16;

    const uint64_t t2 = y12 & y15, t3 = y3 & y6, t4 = t3 ^ t2, t5 = y4 & x7;
    const uint64_t t6 = t5 ^ t2, t7 = y13 & y16, t8 = y5 & y1, t9 = t8 ^ t7;
    const uint64_t t10 = y2 & y7, t11 = t10 ^ t7, t12 = y9 & y11, t13 = y14 & y17;
    const uint64_t t14 = t13 ^ t12, t15 = y8 & y10, t16 = t15 ^ t12, t17 = t4 ^ t14;
    const uint64_t t18 = t6 ^ t16, t19 = t9 ^ t14, t20 = t11 ^ t16, t21 = t17 ^ y20;
    const uint64_t t22 = t18 ^ y19, t23 = t19 ^ y21, t24 = t20 ^ y18;

    const uint64_t t25 = t21 ^ t22, t26 = t21 & t23, t27 = t24 ^ t26, t28 = t25 & t27;
    const uint64_t t29 = t28 ^ t22, t30 = t23 ^ t24, t31 = t22 ^ t26, t32 = t31 & t30;
    const uint64_t t33 = t32 ^ t24, t34 = t23 ^ t33, t35 = t27 ^ t33, t36 = t24 & t35;
    const uint64_t t37 = t36 ^ t34, t38 = t27 ^ t36, t39 = t29 & t38, t40 = t25 ^ t39;

    const uint64_t t41 = t40 ^ t37, t42 = t29 ^ t33, t43 = t29 ^ t40, t44 = t33 ^ t37, t45 = t42 ^ t41;
    const uint64_t z0 = t44 & y15, z1 = t37 & y6, z2 = t33 & x7, z3 = t43 & y16;
    const uint64_t z4 = t40 & y1, z5 = t29 & y7, z6 = t42 & y11, z7 = t45 & y17;
    const uint64_t z8 = t41 & y10, z9 = t44 & y12, z10 = t37 & y3, z11 = t33 & y4;
    const uint64_t z12 = t43 & y13, z13 = t40 & y5, z14 = t29 & y2, z15 = t42 & y9;
    const uint64_t z16 = t45 & y14, z17 = t41 & y8;

    const uint64_t t46 = z15 ^ z16, t47 = z10 ^ z11, t48 = z5 ^ z13, t49 = z9 ^ z10;
    const uint64_t t50 = z2 ^ z12, t51 = z2 ^ z5, t52 = z7 ^ z8, t53 = z0 ^ z3;
    const uint64_t t54 = z6 ^ z7, t55 = z16 ^ z17, t56 = z12 ^ t48, t57 = t50 ^ t53;
    const uint64_t t58 = z4 ^ t46, t59 = z3 ^ t54, t60 = t46 ^ t57, t61 = z14 ^ t57;
    const uint64_t t62 = t52 ^ t58, t63 = t49 ^ t58, t64 = z4 ^ t59, t65 = t61 ^ t62;
    const uint64_t t66 = z1 ^ t63, t67 = t64 ^ t65;
    const uint64_t s0 = t59 ^ t63, s6 = t56 ^ ~t62, s7 = t48 ^ ~t60, s3 = t53 ^ t66;
    const uint64_t s4 = t51 ^ t66, s5 = t47 ^ t65, s1 = t64 ^ ~s3, s2 = t55 ^ ~t67;

    q = {s7, s6, s5, s4, s3, s2, s1, s0};
}

// The inverse of the S-box's affine map (FIPS-197 5.3.2): bit i takes bits i + 2, i + 5 and i + 7,
// and the constant 0x05. The inverse S-box is this map, the S-box, and this map again.
constexpr void InvAffine(Planes& q) {
    const uint64_t x0 = q[0], x1 = q[1], x2 = q[2], x3 = q[3], x4 = q[4], x5 = q[5], x6 = q[6], x7 = q[7];
    q = {~(x2 ^ x5 ^ x7), x3 ^ x6 ^ x0, ~(x4 ^ x7 ^ x1), x5 ^ x0 ^ x2,
         x6 ^ x1 ^ x3,    x7 ^ x2 ^ x4, x0 ^ x3 ^ x5,    x1 ^ x4 ^ x6};
}

constexpr void SubBytes(uint32_t* s) {
    Planes q = ToPlanes(s);
    SboxCircuit(q);
    FromPlanes(q, s);
}

constexpr void InvSubBytes(uint32_t* s) {
    Planes q = ToPlanes(s);
    InvAffine(q);
    SboxCircuit(q);
    InvAffine(q);
    FromPlanes(q, s);
}

// ---- The S-box as FIPS-197 defines it, to check the circuit against at compile time ----

constexpr uint8_t GFMultiply(uint8_t a, uint8_t b) {
    uint8_t product = 0;
    for (; b != 0; b >>= 1, a = static_cast<uint8_t>((a << 1) ^ ((a & 0x80) != 0 ? 0x1B : 0)))
        if ((b & 1) != 0) product ^= a;
    return product;
}

// a^254, the multiplicative inverse (0 for 0), then the affine map.
constexpr uint8_t ReferenceSbox(uint8_t a) {
    uint8_t b = 1, power = a;
    for (int bit = 1; bit < 8; ++bit) {
        power = GFMultiply(power, power);
        b = GFMultiply(b, power);
    }
    uint8_t s = 0x63 ^ b;
    for (int n = 1; n <= 4; ++n) s ^= static_cast<uint8_t>((b << n) | (b >> (8 - n)));
    return s;
}

// Every byte through the circuit gives the S-box, and through the inverse circuit comes back.
constexpr bool CircuitIsTheSbox() {
    for (uint32_t first = 0; first < 256; first += 16) {
        uint32_t s[4] = {};
        for (uint32_t i = 0; i < 16; ++i) s[i / 4] |= (first + i) << (8 * (i % 4));
        SubBytes(s);
        for (uint32_t i = 0; i < 16; ++i)
            if ((s[i / 4] >> (8 * (i % 4)) & 0xFF) != ReferenceSbox(static_cast<uint8_t>(first + i))) return false;
        InvSubBytes(s);
        for (uint32_t i = 0; i < 16; ++i)
            if ((s[i / 4] >> (8 * (i % 4)) & 0xFF) != first + i) return false;
    }
    return true;
}
static_assert(ReferenceSbox(0x00) == 0x63 && ReferenceSbox(0x53) == 0xED && ReferenceSbox(0xFF) == 0x16);
static_assert(CircuitIsTheSbox());

}  // namespace

void AESSubBytes(uint32_t columns[4]) { SubBytes(columns); }

void AESInvSubBytes(uint32_t columns[4]) { InvSubBytes(columns); }

}  // namespace juv
