// Ed25519's field arithmetic in x86-64 assembly for processors with BMI2 and ADX: the products on
// MULX with two carry chains side by side (ADCX and ADOX), where the portable loops of
// crypto/EdwardsLimbs.h have one, and the sums and differences on plain carry chains. Curve25519Adx is
// Ed25519 itself with these operations; every other one is the portable one. Each forms the same whole
// value and folds it exactly as the portable code does, so both give the same limbs. Chosen at run time
// through AdxAvailable(); no branch and no address depends on the values.
#pragma once

#include "crypto/CpuFeatures.h"
#include "crypto/EdwardsLimbs.h"

#if defined(__x86_64__)
#define JUV_EDWARDS_ADX 1

namespace juv::edwards {

struct Curve25519Adx : Curve25519 {};

inline bool AdxAvailable() { return Cpu().bmi2 && Cpu().adx; }

// The 512-bit value t0 .. t7 folded to four limbs below 2^256: t0..t3 + 38 (t4..t7), then the carry
// out of the top limb times 38, then once more 38 for a last carry (which leaves t0 small).
#define JUV_ADX_FOLD               \
    "movl $38, %%edx\n\t"          \
    "mulxq %[t4], %[x], %[t4]\n\t" \
    "xorl %k[y], %k[y]\n\t"        \
    "adcxq %[x], %[t0]\n\t"        \
    "adoxq %[t4], %[t1]\n\t"       \
    "mulxq %[t5], %[x], %[t5]\n\t" \
    "adcxq %[x], %[t1]\n\t"        \
    "adoxq %[t5], %[t2]\n\t"       \
    "mulxq %[t6], %[x], %[t6]\n\t" \
    "adcxq %[x], %[t2]\n\t"        \
    "adoxq %[t6], %[t3]\n\t"       \
    "mulxq %[t7], %[x], %[t7]\n\t" \
    "adcxq %[x], %[t3]\n\t"        \
    "adoxq %[y], %[t7]\n\t"        \
    "adcxq %[y], %[t7]\n\t"        \
    "imulq $38, %[t7], %[t7]\n\t"  \
    "addq %[t7], %[t0]\n\t"        \
    "adcq $0, %[t1]\n\t"           \
    "adcq $0, %[t2]\n\t"           \
    "adcq $0, %[t3]\n\t"           \
    "sbbq %[x], %[x]\n\t"          \
    "andq $38, %[x]\n\t"           \
    "addq %[x], %[t0]\n\t"

// One row i >= 1 of the schoolbook product: a times b[i] added at limb i, the low halves on the CF
// chain and the high halves on the OF chain; hi is the limb above the row, zero on entry.
// clang-format off
#define JUV_ADX_ROW(offset, l0, l1, l2, l3, hi)                   \
    "movq " #offset "(%[b]), %%rdx\n\t"                           \
    "xorl %k[" #hi "], %k[" #hi "]\n\t"                           \
    "mulxq 0(%[a]), %[x], %[y]\n\t"                               \
    "adcxq %[x], %[" #l0 "]\n\t" "adoxq %[y], %[" #l1 "]\n\t"     \
    "mulxq 8(%[a]), %[x], %[y]\n\t"                               \
    "adcxq %[x], %[" #l1 "]\n\t" "adoxq %[y], %[" #l2 "]\n\t"     \
    "mulxq 16(%[a]), %[x], %[y]\n\t"                              \
    "adcxq %[x], %[" #l2 "]\n\t" "adoxq %[y], %[" #l3 "]\n\t"     \
    "mulxq 24(%[a]), %[x], %[y]\n\t"                              \
    "adcxq %[x], %[" #l3 "]\n\t" "adoxq %[y], %[" #hi "]\n\t"     \
    "movl $0, %k[x]\n\t"                                          \
    "adcxq %[x], %[" #hi "]\n\t"
// clang-format on

// The limbs are read through the pointers under a memory clobber: memory operands would take registers
// that an unoptimised build does not have to spare.
inline void FeMul(Fe<Curve25519Adx>& r, const Fe<Curve25519Adx>& a, const Fe<Curve25519Adx>& b) {
    uint64_t t0, t1, t2, t3, t4, t5, t6, t7, x, y;
    __asm__(
        "movq 0(%[b]), %%rdx\n\t"
        "mulxq 0(%[a]), %[t0], %[t1]\n\t"
        "mulxq 8(%[a]), %[x], %[t2]\n\t"
        "addq %[x], %[t1]\n\t"
        "mulxq 16(%[a]), %[x], %[t3]\n\t"
        "adcq %[x], %[t2]\n\t"
        "mulxq 24(%[a]), %[x], %[t4]\n\t"
        "adcq %[x], %[t3]\n\t"
        "adcq $0, %[t4]\n\t"                 //
        JUV_ADX_ROW(8, t1, t2, t3, t4, t5)   //
        JUV_ADX_ROW(16, t2, t3, t4, t5, t6)  //
        JUV_ADX_ROW(24, t3, t4, t5, t6, t7)  //
        JUV_ADX_FOLD
        : [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3), [t4] "=&r"(t4), [t5] "=&r"(t5),
          [t6] "=&r"(t6), [t7] "=&r"(t7), [x] "=&r"(x), [y] "=&r"(y)
        : [a] "r"(a.v), [b] "r"(b.v)
        : "rdx", "cc", "memory");
    r.v[0] = t0;
    r.v[1] = t1;
    r.v[2] = t2;
    r.v[3] = t3;
}

// The six cross products once (no carry can leave t6), doubled on the CF chain while the squares join
// on the OF chain.
inline void FeSqr(Fe<Curve25519Adx>& r, const Fe<Curve25519Adx>& a) {
    uint64_t t0, t1, t2, t3, t4, t5, t6, t7, x, y;
    __asm__(
        "xorl %k[t7], %k[t7]\n\t"
        "movq 0(%[a]), %%rdx\n\t"
        "mulxq 8(%[a]), %[t1], %[t2]\n\t"
        "mulxq 16(%[a]), %[x], %[t3]\n\t"
        "adcxq %[x], %[t2]\n\t"
        "mulxq 24(%[a]), %[x], %[t4]\n\t"
        "adcxq %[x], %[t3]\n\t"
        "movq 24(%[a]), %%rdx\n\t"
        "mulxq 8(%[a]), %[x], %[t5]\n\t"
        "adcxq %[x], %[t4]\n\t"
        "mulxq 16(%[a]), %[x], %[t6]\n\t"
        "adcxq %[x], %[t5]\n\t"
        "adcxq %[t7], %[t6]\n\t"
        "movq 8(%[a]), %%rdx\n\t"
        "mulxq 16(%[a]), %[x], %[y]\n\t"
        "adoxq %[x], %[t3]\n\t"
        "adoxq %[y], %[t4]\n\t"
        "adoxq %[t7], %[t5]\n\t"
        "adoxq %[t7], %[t6]\n\t"

        "xorl %k[t7], %k[t7]\n\t"
        "movq 0(%[a]), %%rdx\n\t"
        "mulxq %%rdx, %[t0], %[x]\n\t"
        "adcxq %[t1], %[t1]\n\t"
        "adoxq %[x], %[t1]\n\t"
        "movq 8(%[a]), %%rdx\n\t"
        "mulxq %%rdx, %[x], %[y]\n\t"
        "adcxq %[t2], %[t2]\n\t"
        "adoxq %[x], %[t2]\n\t"
        "adcxq %[t3], %[t3]\n\t"
        "adoxq %[y], %[t3]\n\t"
        "movq 16(%[a]), %%rdx\n\t"
        "mulxq %%rdx, %[x], %[y]\n\t"
        "adcxq %[t4], %[t4]\n\t"
        "adoxq %[x], %[t4]\n\t"
        "adcxq %[t5], %[t5]\n\t"
        "adoxq %[y], %[t5]\n\t"
        "movq 24(%[a]), %%rdx\n\t"
        "mulxq %%rdx, %[x], %[y]\n\t"
        "adcxq %[t6], %[t6]\n\t"
        "adoxq %[x], %[t6]\n\t"
        "adcxq %[t7], %[t7]\n\t"
        "adoxq %[y], %[t7]\n\t"  //
        JUV_ADX_FOLD
        : [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3), [t4] "=&r"(t4), [t5] "=&r"(t5),
          [t6] "=&r"(t6), [t7] "=&r"(t7), [x] "=&r"(x), [y] "=&r"(y)
        : [a] "r"(a.v)
        : "rdx", "cc", "memory");
    r.v[0] = t0;
    r.v[1] = t1;
    r.v[2] = t2;
    r.v[3] = t3;
}

// The sum and the difference with one carry (borrow) chain each, folded as FoldCarry and FeSub fold:
// the carry out times 38 in, and a second carry out once more.
inline void FeAdd(Fe<Curve25519Adx>& r, const Fe<Curve25519Adx>& a, const Fe<Curve25519Adx>& b) {
    uint64_t t0 = a.v[0], t1 = a.v[1], t2 = a.v[2], t3 = a.v[3], x;
    __asm__(
        "addq 0(%[b]), %[t0]\n\t"
        "adcq 8(%[b]), %[t1]\n\t"
        "adcq 16(%[b]), %[t2]\n\t"
        "adcq 24(%[b]), %[t3]\n\t"
        "sbbq %[x], %[x]\n\t"
        "andq $38, %[x]\n\t"
        "addq %[x], %[t0]\n\t"
        "adcq $0, %[t1]\n\t"
        "adcq $0, %[t2]\n\t"
        "adcq $0, %[t3]\n\t"
        "sbbq %[x], %[x]\n\t"
        "andq $38, %[x]\n\t"
        "addq %[x], %[t0]\n\t"
        : [t0] "+&r"(t0), [t1] "+&r"(t1), [t2] "+&r"(t2), [t3] "+&r"(t3), [x] "=&r"(x)
        : [b] "r"(b.v), "m"(b.v)
        : "cc");
    r.v[0] = t0;
    r.v[1] = t1;
    r.v[2] = t2;
    r.v[3] = t3;
}

inline void FeSub(Fe<Curve25519Adx>& r, const Fe<Curve25519Adx>& a, const Fe<Curve25519Adx>& b) {
    uint64_t t0 = a.v[0], t1 = a.v[1], t2 = a.v[2], t3 = a.v[3], x;
    __asm__(
        "subq 0(%[b]), %[t0]\n\t"
        "sbbq 8(%[b]), %[t1]\n\t"
        "sbbq 16(%[b]), %[t2]\n\t"
        "sbbq 24(%[b]), %[t3]\n\t"
        "sbbq %[x], %[x]\n\t"
        "andq $38, %[x]\n\t"
        "subq %[x], %[t0]\n\t"
        "sbbq $0, %[t1]\n\t"
        "sbbq $0, %[t2]\n\t"
        "sbbq $0, %[t3]\n\t"
        "sbbq %[x], %[x]\n\t"
        "andq $38, %[x]\n\t"
        "subq %[x], %[t0]\n\t"
        : [t0] "+&r"(t0), [t1] "+&r"(t1), [t2] "+&r"(t2), [t3] "+&r"(t3), [x] "=&r"(x)
        : [b] "r"(b.v), "m"(b.v)
        : "cc");
    r.v[0] = t0;
    r.v[1] = t1;
    r.v[2] = t2;
    r.v[3] = t3;
}

#undef JUV_ADX_ROW
#undef JUV_ADX_FOLD

}  // namespace juv::edwards

#endif
