#include "crypto/RSA.h"

#include <array>
#include <cstring>

#include "crypto/BigInt.h"
#include "crypto/BigIntModExp.h"
#include "crypto/RSAEncoding.h"
#include "crypto/RSAPrimes.h"
#include "crypto/RSAPrivateKey.h"
#include "crypto/SecureMemory.h"

namespace juv {
namespace {

using Block = std::array<uint8_t, kRSAMaxBytes>;

// out (k bytes) = x, least significant byte first, written the same way whatever the value (a
// decrypted encoding is secret until checked). -6 when x does not fit.
int WriteNumber(const BigInt& x, uint8_t* out, uint32_t k) {
    memset(out, 0, k);
    uint16_t beyond = 0;
    for (uint32_t j = 0; j < x.count; ++j) {
        const uint16_t w = x.words[j];
        if (2 * j < k) out[2 * j] = static_cast<uint8_t>(w);
        if (2 * j + 1 < k) out[2 * j + 1] = static_cast<uint8_t>(w >> 8);
        beyond |= static_cast<uint16_t>(2 * j + 1 < k ? 0 : 2 * j < k ? w >> 8 : w);
    }
    return beyond == 0 ? 0 : kBigIntOutputTooSmall;
}

// One operation: the key as numbers, the encoded message (wiped on the way out), and the number
// before (x) and after (y) exponentiation.
struct Operation {
    BigInt n, e, d, x, y;
    Block em{};
    WipeOnExit<Block> wipe{em};

    int Load(const uint8_t* nBytes, const uint8_t* eBytes, const uint8_t* dBytes, uint32_t k) {
        int rc = BigInt_FromBytes(nBytes, &n, k);
        if (rc == 0) rc = BigInt_FromBytes(eBytes, &e, kRSAExponentBytes);
        if (rc == 0 && dBytes != nullptr) rc = BigInt_FromBytes(dBytes, &d, k);
        return rc;
    }

    int EncodingToNumber(uint32_t k) { return BigInt_FromBytes(em.data(), &x, k); }

    int NumberToEncoding(uint32_t k) { return WriteNumber(y, em.data(), k); }

    int PublicPower() { return BigInt_ModExp2(x, e, n, &y); }

    // y = x^d mod n through key, prepared from n, e and d on its first use (see
    // crypto/RSAPrivateKey.h); `failure` when they are no key or the result fails its check. Blinding
    // needs e, so e must be usable: odd (a zero, unset exponent is not).
    int PrivatePower(RSAPrivateKey& key, uint32_t k, int failure) {
        if (BigInt_IsZero(n) != 0) return kBigIntZeroModulus;
        if (BigInt_TestBit(e, 0) == 0) return kRSABadExponent;
        const int rc = key.Loaded() ? 0 : key.Load(n, e, d, k / 8, failure);
        return rc != 0 ? rc : key.Power(x, &y, failure);
    }
};

int ChoosePublicExponent(uint32_t bits, BigInt* e) {
    int rc = BigInt_Init(e, kRSAExponentBytes / 2);
    if (rc == 0) rc = RSARandomPublicExponent(e);
    const int rounds = RSAMillerRabinRounds(bits);
    while (rc == 0 && (rc = IsProbablePrime(*e, static_cast<uint32_t>(rounds), bits)) == 0) rc = BigInt_AddTwo(e);
    return rc < 0 ? rc : 0;
}

// n = p q, d = e^-1 mod (p - 1)(q - 1), written out with e.
int WriteKeyPair(const BigInt& p, const BigInt& q, const BigInt& e, uint32_t k, uint8_t* nOut, uint8_t* eOut,
                 uint8_t* dOut) {
    BigInt n, pMinusOne, qMinusOne, phi, d;
    int rc;
    if ((rc = BigInt_Mul(p, q, &n)) != 0 || (rc = BigInt_CopyMinusOne(p, &pMinusOne)) != 0) return rc;
    if ((rc = BigInt_CopyMinusOne(q, &qMinusOne)) != 0 || (rc = BigInt_Mul(pMinusOne, qMinusOne, &phi)) != 0) return rc;
    if ((rc = BigInt_ModInverse(e, phi, &d)) != 0) return rc;
    if ((rc = WriteNumber(n, nOut, k)) != 0 || (rc = WriteNumber(e, eOut, kRSAExponentBytes)) != 0) return rc;
    return WriteNumber(d, dOut, k);
}

}  // namespace

uint32_t RSAModulusBytes(uint32_t bits) {
    return bits == 1024 || bits == 2048 || bits == 3072 || bits == 4096 ? bits / 8 : 0;
}

int RSAEncryptOAEP(const uint8_t* m, uint32_t mLen, const char* label, uint8_t* c, const uint8_t* n, const uint8_t* e,
                   uint32_t bits) {
    if (m == nullptr || label == nullptr || c == nullptr || n == nullptr || e == nullptr) return kRSANullPointer;
    const uint32_t k = RSAModulusBytes(bits);
    if (k == 0) return kRSABadSize;
    Operation op;
    int rc;
    if ((rc = OAEPEncode(m, mLen, label, k, op.em.data())) != 0 || (rc = op.Load(n, e, nullptr, k)) != 0) return rc;
    // The top byte of the encoding is zero, so it lies below any modulus of the full size.
    if ((rc = op.EncodingToNumber(k)) != 0 || (rc = op.PublicPower()) != 0) return rc;
    return WriteNumber(op.y, c, k);
}

int RSADecryptOAEP(const uint8_t* c, const char* label, uint8_t* m, uint32_t capacity, uint32_t* mLen, const uint8_t* n,
                   const uint8_t* e, const uint8_t* d, uint32_t bits) {
    RSAPrivateKey key;
    return RSADecryptOAEPWith(key, c, label, m, capacity, mLen, n, e, d, bits);
}

int RSADecryptOAEPWith(RSAPrivateKey& key, const uint8_t* c, const char* label, uint8_t* m, uint32_t capacity,
                       uint32_t* mLen, const uint8_t* n, const uint8_t* e, const uint8_t* d, uint32_t bits) {
    if (c == nullptr || label == nullptr || m == nullptr || mLen == nullptr || n == nullptr || e == nullptr ||
        d == nullptr) {
        return kRSANullPointer;
    }
    const uint32_t k = RSAModulusBytes(bits);
    if (k == 0) return kRSABadSize;
    Operation op;
    int rc;
    if ((rc = op.Load(n, e, d, k)) != 0 || (rc = BigInt_FromBytes(c, &op.x, k)) != 0) return rc;
    if ((rc = op.PrivatePower(key, k, kRSADecryptFailed)) != 0 || (rc = op.NumberToEncoding(k)) != 0) return rc;
    return OAEPDecode(op.em.data(), k, label, m, capacity, mLen);
}

int RSASignPSS(const uint8_t* m, uint32_t mLen, uint8_t* s, const uint8_t* n, const uint8_t* e, const uint8_t* d,
               uint32_t bits) {
    RSAPrivateKey key;
    return RSASignPSSWith(key, m, mLen, s, n, e, d, bits);
}

int RSASignPSSWith(RSAPrivateKey& key, const uint8_t* m, uint32_t mLen, uint8_t* s, const uint8_t* n, const uint8_t* e,
                   const uint8_t* d, uint32_t bits) {
    if (m == nullptr || s == nullptr || n == nullptr || e == nullptr || d == nullptr) return kRSANullPointer;
    const uint32_t k = RSAModulusBytes(bits);
    if (k == 0) return kRSABadSize;
    Operation op;
    int rc;
    if ((rc = PSSEncode(m, mLen, bits - 1, op.em.data())) != 0 || (rc = op.Load(n, e, d, k)) != 0) return rc;
    if ((rc = op.EncodingToNumber(k)) != 0) return rc;
    // Only a modulus far below its nominal size can lie below an encoding (whose top byte is zero).
    if (BigInt_Compare(op.x, op.n) > 0) return kRSAMessageTooLong;
    if ((rc = op.PrivatePower(key, k, kRSABadSignature)) != 0) return rc;
    return WriteNumber(op.y, s, k);
}

int RSAVerifyPSS(const uint8_t* m, uint32_t mLen, const uint8_t* s, const uint8_t* n, const uint8_t* e, uint32_t bits) {
    if (m == nullptr || s == nullptr || n == nullptr || e == nullptr) return kRSANullPointer;
    const uint32_t k = RSAModulusBytes(bits);
    if (k == 0) return kRSABadSize;
    Operation op;
    int rc;
    if ((rc = op.Load(n, e, nullptr, k)) != 0 || (rc = BigInt_FromBytes(s, &op.x, k)) != 0) return rc;
    if (BigInt_Compare(op.x, op.n) > 0) return kRSAMessageTooLong;
    if ((rc = op.PublicPower()) != 0 || (rc = op.NumberToEncoding(k)) != 0) return rc;
    return PSSVerify(m, mLen, op.em.data(), bits - 1);
}

int RSAGenerateKeyPairWith(uint32_t bits, uint8_t* n, uint8_t* e, uint8_t* d, RSAPrimeDraw draw) {
    if (n == nullptr || e == nullptr || d == nullptr) return kRSANullPointer;
    const uint32_t k = RSAModulusBytes(bits);
    if (k == 0) return kRSABadSize;
    BigInt exponent, p, q;
    int rc;
    if ((rc = ChoosePublicExponent(bits, &exponent)) != 0 || (rc = RSAGeneratePrimePair(bits, &p, &q, draw)) != 0) {
        return rc;
    }
    return WriteKeyPair(p, q, exponent, k, n, e, d);
}

int RSAGenerateKeyPair(uint32_t bits, uint8_t* n, uint8_t* e, uint8_t* d) {
    return RSAGenerateKeyPairWith(bits, n, e, d, RSADrawPrimePair);
}

int RSAGenerateKeys(uint32_t bits, uint8_t* n, uint8_t* e, uint8_t* d) { return RSAGenerateKeyPair(bits, n, e, d); }

}  // namespace juv
