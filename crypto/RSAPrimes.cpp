#include "crypto/RSAPrimes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>

#include "crypto/BigIntModExp.h"
#include "crypto/Random.h"
#include "crypto/SecureMemory.h"

namespace juv {
namespace {

constexpr uint32_t kSmallPrimeCount = 5999;
// Maurer's bound m: a prime of up to this many bits is found by trial division alone.
constexpr uint32_t kMaurerBase = 20;
// Random words behind the choice of R.
constexpr uint32_t kMaurerRandomWords = 100;

uint32_t Len(const BigInt& a) { return BigInt_WordLength(a.words, a.count); }

// abs(n) mod d for d < 2^32, over 32-bit pieces (two small primes at a time share one pass).
uint64_t ModSmall(const BigInt& n, uint64_t d) {
    const uint32_t len = Len(n);
    uint64_t r = 0;
    for (uint32_t i = CeilDiv(len, 2); i-- > 0;) {
        const uint64_t high = 2 * i + 1 < len ? n.words[2 * i + 1] : 0;
        r = ((r << 32) | (high << 16) | n.words[2 * i]) % d;
    }
    return r;
}

// Small n (one word): trial division answers exactly, n itself being a small prime included.
int DivideSmallValue(uint32_t v, uint32_t primes) {
    for (uint32_t i = 0; i < primes; ++i) {
        const uint32_t p = SmallPrimes[i];
        if (v <= p) return 1;
        if (v % p == 0) return 0;
    }
    return 1;
}

int IsOdd(const BigInt& a) { return BigInt_TestBit(a, 0); }

// The size fraction r of the next level down: 0.5 up to 40 bits, else 2^(s - 1) for a random s in
// [0, 0.5), drawn until the level keeps more than 20 bits of its own.
int SizeFraction(uint32_t k, double* r) {
    *r = 0.5;
    if (k <= 2 * kMaurerBase) return 0;
    do {
        const int32_t u = RandomInt31();
        if (u < 0) return u;
        const double s = static_cast<double>(u / 65536) / 65536.0;
        *r = std::pow(2.0, s - 1.0);
    } while (k - *r * k <= kMaurerBase);
    return 0;
}

// R = floor(u (I - 1) / 65536^100) + I - 1 for a random u of 100 words: I - 1 <= R < 2 (I - 1).
int DrawR(const BigInt& iMinusOne, BigInt* R) {
    BigInt u;
    int rc = BigInt_Random(&u, kMaurerRandomWords);
    if (rc == 0) rc = BigInt_Mul(u, iMinusOne, R);
    if (rc != 0) return rc;
    BigInt_ShiftWordsRight(R, kMaurerRandomWords);
    return BigInt_Add(*R, iMinusOne, R);
}

// A witness a below n: a random number one word shorter than n.
int DrawWitness(const BigInt& n, BigInt* a) { return BigInt_Random(a, Len(n) - 1); }

// Pocklington's test as Maurer uses it: 1 when a proves n = 2 R q + 1 prime, 0 when it does not.
int ProvesPrime(const BigInt& n, const BigInt& R, const BigInt& a) {
    BigInt nMinusOne, b, twoR, g, one;
    int rc;
    if ((rc = BigInt_CopyMinusOne(n, &nMinusOne)) != 0 || (rc = BigInt_ModExp(a, nMinusOne, n, &b)) != 0) return rc;
    if (BigInt_IsOne(b) == 0) return 0;
    if ((rc = BigInt_Copy(R, &twoR)) != 0 || (rc = BigInt_ShiftLeft(&twoR, 1)) != 0) return rc;
    if ((rc = BigInt_ModExp(a, twoR, n, &b)) != 0 || (rc = BigInt_SetInt(&one, 1)) != 0) return rc;
    if ((rc = BigInt_Sub(b, one, &b)) != 0 || (rc = BigInt_Gcd(b, n, &g)) != 0) return rc;
    return BigInt_IsOne(g);
}

// Maurer's construction above 20 bits: n = 2 R q + 1 around a provable prime q of about r k bits.
int MaurerLarge(uint32_t k, BigInt* n, const MaurerStepObserver& observer) {
    const uint32_t bound = static_cast<uint32_t>(std::floor(static_cast<double>(k) * k / 10.0));
    double r = 0;
    BigInt q, I, iMinusOne, R, a;
    int rc;
    if ((rc = SizeFraction(k, &r)) != 0) return rc;
    if ((rc = MaurerProvablePrime(static_cast<uint32_t>(std::floor(r * k)) + 1, &q, observer)) != 0) return rc;
    // I = floor(2^(k-1) / (2q)) = floor(2^(k-2) / q).
    if ((rc = BigInt_SetBit(&I, k - 2)) != 0 || (rc = BigInt_DivModAny(I, q, &I, nullptr)) != 0) return rc;
    if ((rc = BigInt_CopyMinusOne(I, &iMinusOne)) != 0) return rc;
    for (;;) {
        if ((rc = DrawR(iMinusOne, &R)) != 0 || (rc = BigInt_Mul(R, q, n)) != 0) return rc;
        if ((rc = BigInt_ShiftLeft(n, 1)) != 0 || (rc = BigInt_Increment(n)) != 0) return rc;
        if (DivideBySmallPrimes(*n, bound) == 0) continue;
        if ((rc = DrawWitness(*n, &a)) != 0 || (rc = ProvesPrime(*n, R, a)) < 0) return rc;
        if (rc == 1) break;
    }
    if (observer) observer(*n, q, R, a);
    return 0;
}

// Keeps the two largest of p, q and fresh in p >= q.
void KeepLargest(BigInt* p, BigInt* q, BigInt* fresh) {
    if (BigInt_Compare(*fresh, *q) <= 0) return;
    BigInt_Swap(q, fresh);
    if (BigInt_Compare(*q, *p) > 0) BigInt_Swap(p, q);
}

}  // namespace

int RandomBits(BigInt* r, uint32_t k) {
    if (BigInt_Init(r, CeilDiv(k, 16)) != 0) return kRSAAllocFailed;
    if (k == 0) return 0;
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[k - 1]);
    if (bytes == nullptr) return kRSAAllocFailed;
    const int rc = RandomBytes(k - 1, bytes.get());
    for (uint32_t i = 0; i + 1 < k && rc == 0; ++i)
        r->words[i / 16] |= static_cast<uint16_t>((bytes[i] & 1) << (i % 16));
    SecureWipe(bytes.get(), k - 1);
    if (rc != 0) return rc;
    r->words[(k - 1) / 16] |= static_cast<uint16_t>(1u << ((k - 1) % 16));
    return 0;
}

int RandomOddBits(uint32_t k, BigInt* r) {
    if (k == 0) return kRSABadSize;
    const int rc = BigInt_Random(r, k / 16 + 1);
    if (rc != 0) return rc;
    for (uint32_t i = k; i < r->count * 16; ++i) BigInt_ClearBit(r, i);
    r->words[(k - 1) / 16] |= static_cast<uint16_t>(1u << ((k - 1) % 16));
    r->words[0] |= 1;
    return 0;
}

int RSARandomPublicExponent(BigInt* e) {
    if (e == nullptr) return kRSANullPointer;
    do {
        std::array<uint8_t, 6> bytes;
        int rc = RandomBytes(bytes.size(), bytes.data());
        if (rc != 0) return rc;
        for (const uint8_t v : bytes) {
            if ((rc = BigInt_SetBit(e, v)) != 0) return rc;
        }
    } while (BigInt_BitLength(*e) <= 16);
    return BigInt_SetBit(e, 0);
}

int DivideBySmallPrimes(const BigInt& n, uint32_t count) {
    const uint32_t primes = std::min(count, kSmallPrimeCount);
    if (IsOdd(n) == 0) return 0;
    if (Len(n) <= 1) return DivideSmallValue(n.words[0], primes);
    uint32_t i = 0;
    for (; i + 1 < primes; i += 2) {
        const uint64_t p1 = SmallPrimes[i], p2 = SmallPrimes[i + 1];
        const uint64_t rem = ModSmall(n, p1 * p2);
        if (rem % p1 == 0 || rem % p2 == 0) return 0;
    }
    return i < primes && ModSmall(n, SmallPrimes[i]) == 0 ? 0 : 1;
}

int MillerRabin(const BigInt& n, uint32_t t) {
    if (IsOdd(n) == 0 || BigInt_IsOne(n) != 0) return 0;
    if (Len(n) == 1 && n.words[0] == 3) return 1;
    BigInt nMinusOne, r, a, y;
    int rc = BigInt_CopyMinusOne(n, &nMinusOne);
    if (rc != 0 || (rc = BigInt_Copy(nMinusOne, &r)) != 0) return rc;
    uint32_t s = 1;
    while (BigInt_TestBit(nMinusOne, s) == 0) ++s;
    BigInt_ShiftRight(&r, s);
    const uint32_t b = BigInt_BitLength(n);
    for (uint32_t round = 0; round < t; ++round) {
        do {
            if ((rc = RandomBits(&a, b - 1)) != 0) return rc;
        } while (BigInt_Compare(a, nMinusOne) >= 0 || BigInt_IsOne(a) != 0);
        if ((rc = BigInt_ModExp(a, r, n, &y)) != 0) return rc;
        uint32_t j = 1;
        for (; BigInt_IsOne(y) == 0 && BigInt_Compare(y, nMinusOne) != 0; ++j) {
            if (j >= s) return 0;
            if ((rc = BigInt_Mul(y, y, &y)) != 0 || (rc = BigInt_DivModAny(y, n, nullptr, &y)) != 0) return rc;
            if (BigInt_IsOne(y) != 0) return 0;
        }
    }
    return 1;
}

int IsProbablePrime(const BigInt& n, uint32_t t, uint32_t bits) {
    uint32_t count = 6000;
    switch (bits) {
        case 2048:
            count = 1500;
            break;
        case 3072:
            count = 3000;
            break;
        case 140:
            count = 700;
            break;
        case 170:
            count = 800;
            break;
        case 200:
            count = 900;
            break;
        default:
            break;
    }
    const int rc = DivideBySmallPrimes(n, count);
    return rc != 1 ? rc : MillerRabin(n, t);
}

int RSAMillerRabinRounds(uint32_t bits) {
    switch (bits) {
        case 1024:
        case 2048:
            return 5;
        case 3072:
        case 4096:
            return 4;
        default:
            return kRSABadSize;
    }
}

int MaurerProvablePrime(uint32_t k, BigInt* n, const MaurerStepObserver& observer) {
    if (k < 2) return kRSABadSize;
    if (k > kMaurerBase) return MaurerLarge(k, n, observer);
    // The whole table holds every prime factor a composite of 20 bits can have.
    int rc;
    do {
        if ((rc = RandomOddBits(k, n)) != 0) return rc;
    } while (DivideBySmallPrimes(*n, kSmallPrimeCount) == 0);
    return 0;
}

bool RSAPrimesFit(const BigInt& p, const BigInt& q, uint32_t bits) {
    BigInt product, difference, bound;
    if (BigInt_Mul(p, q, &product) != 0 || BigInt_Sub(p, q, &difference) != 0) return false;
    if (BigInt_SetBit(&bound, bits / 2 - 100) != 0) return false;
    return BigInt_BitLength(product) == bits && BigInt_Compare(difference, bound) > 0;
}

int RSAGeneratePrimePair(uint32_t bits, BigInt* p, BigInt* q, RSAPrimeDraw draw) {
    if (RSAModulusBytes(bits) == 0) return kRSABadSize;
    int rc = draw(bits / 2, p, q);
    if (rc != 0) return rc;
    if (BigInt_Compare(*p, *q) < 0) BigInt_Swap(p, q);
    while (!RSAPrimesFit(*p, *q, bits)) {
        BigInt a, b;
        if ((rc = draw(bits / 2, &a, &b)) != 0) return rc;
        KeepLargest(p, q, &a);
        KeepLargest(p, q, &b);
    }
    return 0;
}

int RSADrawPrimePair(uint32_t k, BigInt* a, BigInt* b) {
    const int rc = MaurerProvablePrime(k, a);
    return rc != 0 ? rc : MaurerProvablePrime(k, b);
}

int RSAGeneratePrimes(uint32_t bits, BigInt* p, BigInt* q) {
    return RSAGeneratePrimePair(bits, p, q, RSADrawPrimePair);
}

}  // namespace juv
