// The library's work on secrets, run under valgrind's memcheck with the secrets marked undefined: a
// branch, a conditional move or a memory address computed from them is then reported as a use of an
// uninitialised value, whatever the compiler made of the source. Results are marked defined again
// before they are checked, so each check also proves the work was done.
// Usage: ConstantTimeCheck all | <check name>; "leak-index" and "leak-branch" hold a deliberate leak
// each, which the run must report.
#include <valgrind/memcheck.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "crypto/AES.h"
#include "crypto/BigInt.h"
#include "crypto/BigIntModExp.h"
#include "crypto/CpuFeatures.h"
#include "crypto/Ed25519.h"
#include "crypto/Ed511187.h"
#include "crypto/EdwardsCurve.h"
#include "crypto/GCM.h"
#include "crypto/GCMNI.h"
#include "crypto/GHASH.h"
#include "crypto/PBKDF2.h"
#include "crypto/RSA.h"
#include "crypto/RSAPrivateKey.h"
#include "crypto/SecureMemory.h"

using namespace juv;

namespace {

using Bytes = std::vector<uint8_t>;

int failures = 0;

void Secret(const void* p, size_t n) { VALGRIND_MAKE_MEM_UNDEFINED(p, n); }
void Public(const void* p, size_t n) { VALGRIND_MAKE_MEM_DEFINED(p, n); }

void Expect(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "wrong result: %s\n", what.c_str());
    ++failures;
}

Bytes FromHex(const char* hex) {
    Bytes out;
    for (size_t i = 0; hex[i] != 0 && hex[i + 1] != 0; i += 2)
        out.push_back(static_cast<uint8_t>(std::stoul(std::string(hex + i, 2), nullptr, 16)));
    return out;
}

// Bytes of a fixed pattern: the values do not matter, only that they are secret.
Bytes Pattern(size_t n, uint8_t seed) {
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(seed + 37 * i + (i >> 3));
    return out;
}

// Runs f on the portable path and, where the processor has the instructions, on the fast one.
template <class F>
void OnBothPaths(F f) {
    for (const bool portable : {true, false}) {
        ForcePortableCrypto(portable);
        f(portable ? "portable" : "native");
    }
    ForcePortableCrypto(false);
}

// ---- AES: key expansion, both directions of the block, and runs in CBC and CTR ----

void CheckAES() {
    struct Case {
        const char* key;
        const char* cipher;
    };
    // FIPS-197 Appendix C.
    const Case cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
    };
    const Bytes plain = FromHex("00112233445566778899aabbccddeeff");
    OnBothPaths([&](const std::string& path) {
        for (const Case& c : cases) {
            Bytes key = FromHex(c.key), in = plain;
            const auto nk = static_cast<uint32_t>(key.size() / 4);
            uint8_t xk[kAESExpandedKeyBytes], block[16], back[16];
            Secret(key.data(), key.size());
            Secret(in.data(), in.size());
            AESKeyExpansion(key.data(), xk, nk);
            AESEncryptBlock(in.data(), block, xk, nk);
            AESDecryptBlock(block, back, xk, nk);
            Public(block, 16);
            Public(back, 16);
            Expect(std::memcmp(block, FromHex(c.cipher).data(), 16) == 0, path + " AES block " + c.key);
            Expect(std::memcmp(back, plain.data(), 16) == 0, path + " AES inverse " + c.key);

            // Nine blocks: the eight-block lanes of the AES-NI runs and their tail.
            for (const uint32_t mode : {kAESModeCBC, kAESModeCTR}) {
                constexpr uint32_t kRun = 16 * 9;
                Bytes run = Pattern(kRun, 5), cipher(kRun), decrypted(kRun);
                uint8_t reg[16] = {}, reg2[16] = {};
                Secret(run.data(), run.size());
                AESEncryptBlocks(run.data(), kRun, cipher.data(), xk, nk, reg, mode);
                AESDecryptBlocks(cipher.data(), kRun, decrypted.data(), xk, nk, reg2, mode);
                Public(decrypted.data(), decrypted.size());
                Expect(decrypted == Pattern(kRun, 5), path + " AES run in mode " + std::to_string(mode));
            }
        }
    });
}

// ---- GHASH: the subkey and the data are secret, bitwise and carry-less ----

void CheckGHASH() {
    std::vector<Bytes> results;
    OnBothPaths([&](const std::string&) {
        Bytes h = Pattern(16, 9), data = Pattern(16 * 9, 3);
        uint8_t y[16] = {};
        Secret(h.data(), h.size());
        Secret(data.data(), data.size());
        GHASHKey key;
        key.Init(h.data());
        key.Blocks(y, data.data(), 9);
        Public(y, 16);
        results.emplace_back(y, y + 16);
    });
    Expect(results[0] == results[1], "GHASH paths agree");
}

// ---- AES-GCM over a long input (key, additional data and plaintext secret), so that no path the
// input's size might choose escapes the check; decryption acts openly on the tag's match only ----

void CheckGCM() {
    constexpr uint32_t kLength = 100001;
    std::vector<Bytes> results;
    OnBothPaths([&](const std::string& path) {
        Bytes key = Pattern(32, 13), aad = Pattern(20, 15), plain = Pattern(kLength, 16), sealed(kLength + 16),
              back(kLength);
        const Bytes iv = Pattern(12, 14);
        for (const Bytes* secret : {&key, &aad, &plain}) Secret(secret->data(), secret->size());
        const int rc = AESGCMEncryptBuffer(plain.data(), kLength, aad.data(), 8 * 20, sealed.data(), key.data(), 256,
                                           iv.data(), 96, sealed.data() + kLength, 128);
        Public(sealed.data(), sealed.size());
        Expect(rc == 0, path + " AES-GCM encryption");
        const int opened = AESGCMDecryptBuffer(sealed.data(), kLength, aad.data(), 8 * 20, back.data(), key.data(), 256,
                                               iv.data(), 96, sealed.data() + kLength, 128);
        Public(back.data(), back.size());
        Expect(opened == 0 && back == Pattern(kLength, 16), path + " AES-GCM decryption");
        results.push_back(sealed);
    });
    Expect(results[0] == results[1], "AES-GCM paths agree");
}

// ---- The one-pass AES-GCM engine, decrypting as the file forms do (key, hash subkey and data
// secret) over groups of eight blocks and a tail; encrypting the result gives the data back ----

void CheckGCMEngine() {
    const GCMNIEngine* engine = GCMNIEngineIfAvailable();
    if (engine == nullptr) return;
    constexpr size_t kBlocks = 21;
    Bytes key = Pattern(32, 17), h = Pattern(16, 18), data = Pattern(16 * kBlocks, 19), plain(16 * kBlocks),
          back(16 * kBlocks);
    for (const Bytes* secret : {&key, &h, &data}) Secret(secret->data(), secret->size());
    AESKeySchedule ks;
    ks.Expand(key.data(), 256);
    GHASHKey ghash;
    ghash.Init(h.data());
    uint8_t counter[16] = {}, y[16] = {}, counter2[16] = {}, y2[16] = {};
    engine->decrypt(data.data(), kBlocks, plain.data(), ks.words(), ks.nk(), *ghash.powers(), counter, y);
    engine->encrypt(plain.data(), kBlocks, back.data(), ks.words(), ks.nk(), *ghash.powers(), counter2, y2);
    Public(back.data(), back.size());
    Public(y, 16);
    Public(y2, 16);
    Expect(back == Pattern(16 * kBlocks, 19) && std::memcmp(y, y2, 16) == 0, "AES-GCM engine");
}

// ---- The constant-time comparison ----

void CheckComparison() {
    Bytes a = Pattern(32, 1), b = a, c = a;
    c[31] ^= 1;
    Secret(a.data(), a.size());
    Secret(b.data(), b.size());
    Secret(c.data(), c.size());
    bool same = ConstantTimeEqual(a.data(), b.data(), a.size());
    bool different = ConstantTimeEqual(a.data(), c.data(), a.size());
    Public(&same, sizeof same);
    Public(&different, sizeof different);
    Expect(same && !different, "ConstantTimeEqual");
}

// ---- PBKDF2-HMAC-SHA-256: the password is secret, and so is every tag of the chain ----

void CheckPBKDF2() {
    // Python's hashlib.pbkdf2_hmac("sha256", b"passwd", b"salt", 3, 64): two blocks, chains of two steps.
    const Bytes expected = FromHex(
        "92df5c4cd7d900ab0b42336ea617caa1d3440cb93b8e8fb03fe3b31781c723cc"
        "a13b84b7cf91dd6c007c27e68bdd9b2d0bcf31bcb4b4be460df9b19f27e96ebf");
    const uint8_t salt[] = {'s', 'a', 'l', 't'};
    OnBothPaths([&](const std::string& path) {
        Bytes password = {'p', 'a', 's', 's', 'w', 'd'}, key(64);
        Secret(password.data(), password.size());
        const int rc = PBKDF2Derive(password.data(), 6, salt, 4, 3, kHashFamilySHA2, 256, 512, key.data());
        Public(key.data(), key.size());
        Expect(rc == 0 && key == expected, path + " PBKDF2-HMAC-SHA-256");
    });
}

// ---- Edwards curves: s B by the table, s P by the window and by the buckets of ECIES (which check
// the order of P on the way), for a secret s ----

template <class Point, size_t Words>
struct EdwardsOps {
    int (*multBase)(uint16_t*, Point&);
    int (*mult)(uint16_t*, const Point&, Point&);
    int (*multOfPrimeOrder)(uint16_t*, const Point&, Point&);
    int (*encode)(const Point&, uint16_t*);
    const char* name;
};

template <class Point, size_t Words>
void CheckEdwards(const EdwardsOps<Point, Words>& ops) {
    // B itself, by the fixed-base multiplication of 1 (public).
    uint16_t one[Words] = {1};
    Point base, bySelf, byBase, byBuckets;
    ops.multBase(one, base);
    for (const uint8_t seed : {11, 12}) {
        uint16_t s[Words] = {}, k[Words] = {}, c[Words] = {};
        const Bytes bytes = Pattern(Words, seed);  // half the words: a scalar of the usual size
        std::memcpy(s, bytes.data(), bytes.size());
        std::memcpy(k, s, sizeof k);
        std::memcpy(c, s, sizeof c);
        Secret(s, sizeof s);
        Secret(k, sizeof k);
        Secret(c, sizeof c);
        ops.multBase(s, byBase);
        ops.mult(k, base, bySelf);
        Expect(ops.multOfPrimeOrder(c, base, byBuckets) == 1, std::string(ops.name) + " B has the order L");
        uint16_t e1[Words / 2], e2[Words / 2], e3[Words / 2];
        ops.encode(byBase, e1);
        ops.encode(bySelf, e2);
        ops.encode(byBuckets, e3);
        Public(e1, sizeof e1);
        Public(e2, sizeof e2);
        Public(e3, sizeof e3);
        Expect(std::memcmp(e1, e2, sizeof e1) == 0, std::string(ops.name) + " s B = s P for P = B");
        Expect(std::memcmp(e1, e3, sizeof e1) == 0, std::string(ops.name) + " s B = s P by the buckets");
    }
}

void CheckEd25519() {
    CheckEdwards(EdwardsOps<Ed25519Point, Curve25519::kWords>{Ed25519_ScalarMultBase, Ed25519_ScalarMult,
                                                              edwards::ScalarMultOfPrimeOrder<Curve25519>,
                                                              Ed25519_EncodePoint, "Ed25519"});
}

void CheckEd511187() {
    CheckEdwards(EdwardsOps<Ed511187Point, Curve511187::kWords>{Ed511187_ScalarMultBase, Ed511187_ScalarMult,
                                                                edwards::ScalarMultOfPrimeOrder<Curve511187>,
                                                                Ed511187_EncodePoint, "Ed511187"});
}

// ---- Edwards signatures: the seed is secret, and with it the scalar, the nonce, their product and its
// reductions. Beside an ordinary seed, one whose clamped scalar has the top word of p, where a range
// check that stops at the first differing word would go on to the next; the field product also gets a
// secret operand above p, which it must refuse without a branch ----

// Words: the words of an element, which is also the bytes of a seed.
template <size_t Words>
struct SigningOps {
    int (*sign)(const uint8_t*, uint32_t, const uint8_t*, const uint8_t*, uint8_t*);
    int (*mul)(const uint16_t*, const uint16_t*, uint16_t*);
    int (*secretScalar)(const uint8_t*, uint16_t*);
    const uint16_t* p;
    int aboveP;
    uint32_t seedWithTopWordOfP;  // its first three bytes, little-endian; the others are zero
    const char* name;
};

template <size_t Words>
void CheckSigning(const SigningOps<Words>& ops) {
    const Bytes message = Pattern(100, 31);
    const auto length = static_cast<uint32_t>(message.size());
    Bytes rare(Words);
    for (size_t i = 0; i < 3; ++i) rare[i] = static_cast<uint8_t>(ops.seedWithTopWordOfP >> (8 * i));
    uint16_t scalar[Words];
    ops.secretScalar(rare.data(), scalar);
    Expect(scalar[Words / 2 - 1] == ops.p[Words / 2 - 1], std::string(ops.name) + " scalar with the top word of p");
    for (const Bytes& seed : {Pattern(Words, 32), rare}) {
        Bytes expected(2 * Words), signature(2 * Words), secretSeed = seed;
        const int expectedRc = ops.sign(message.data(), length, seed.data(), nullptr, expected.data());
        Secret(secretSeed.data(), Words);
        int rc = ops.sign(message.data(), length, secretSeed.data(), nullptr, signature.data());
        Public(&rc, sizeof rc);
        Public(signature.data(), signature.size());
        Expect(expectedRc == 0 && rc == 0 && signature == expected, std::string(ops.name) + " signature");
    }
    // (p + 1) 1 is refused and leaves the output as it was.
    uint16_t above[Words], one[Words] = {1}, out[Words] = {7}, before[Words];
    std::memcpy(above, ops.p, sizeof above);
    std::memcpy(before, out, sizeof out);
    ++above[0];
    Secret(above, sizeof above);
    int rc = ops.mul(above, one, out);
    Public(&rc, sizeof rc);
    Public(out, sizeof out);
    Expect(rc == ops.aboveP && std::memcmp(out, before, sizeof out) == 0,
           std::string(ops.name) + " product refuses an operand above p");
}

void CheckEd25519Signing() {
    CheckSigning(SigningOps<Curve25519::kWords>{Ed25519_Sign, Mul_Field25519, Ed25519_SecretScalar,
                                                Modulo_Field25519.data(), kEd25519AboveP, 5775, "Ed25519"});
}

void CheckEd511187Signing() {
    CheckSigning(SigningOps<Curve511187::kWords>{Ed511187_Sign, Mul_Field511187, Ed511187_SecretScalar,
                                                 Modulo_Field511187.data(), kEd511187AboveP, 3480, "Ed511187"});
}

// ---- Modular exponentiation by a private exponent, against the one for public exponents ----

void CheckModExp() {
    constexpr uint32_t kBytes = 128;  // a 1024-bit odd modulus
    Bytes mBytes = Pattern(kBytes, 21), xBytes = Pattern(kBytes, 22), dBytes = Pattern(kBytes, 23);
    mBytes[0] |= 1;
    mBytes[kBytes - 1] |= 0x80;
    xBytes[kBytes - 1] = 0x11;  // below m
    BigInt m, x, d, expected, r;
    BigInt_FromBytes(mBytes.data(), &m, kBytes);
    BigInt_FromBytes(xBytes.data(), &x, kBytes);
    BigInt_FromBytes(dBytes.data(), &d, kBytes);
    BigInt_ModExp(x, d, m, &expected);
    Secret(d.words, d.count * sizeof(uint16_t));
    BigInt_ModExp2(x, d, m, &r);
    Public(r.words, r.count * sizeof(uint16_t));
    Expect(BigInt_Compare(r, expected) == 0, "BigInt_ModExp2 equals BigInt_ModExp");
}

// ---- RSA with the Chinese remainder theorem: the factors recovered from a secret d, then a private
// operation on a secret input, against the exponentiation for public exponents ----

void CheckRSAPrivateKey() {
    constexpr uint32_t kBytes = 128;
    Bytes nBytes(kBytes), eBytes(32), dBytes(kBytes);
    if (RSAGenerateKeyPair(8 * kBytes, nBytes.data(), eBytes.data(), dBytes.data()) != 0) {
        Expect(false, "RSA key generation");
        return;
    }
    Bytes xBytes = Pattern(kBytes, 24);
    BigInt n, e, d, x, expected, y;
    BigInt_FromBytes(nBytes.data(), &n, kBytes);
    BigInt_FromBytes(eBytes.data(), &e, 32);
    BigInt_FromBytes(dBytes.data(), &d, kBytes);
    BigInt_FromBytes(xBytes.data(), &x, kBytes);
    BigInt_ModExp(x, d, n, &expected);
    Secret(d.words, d.count * sizeof(uint16_t));
    Secret(x.words, x.count * sizeof(uint16_t));
    RSAPrivateKey key;
    const int loaded = key.Load(n, e, d, kBytes / 8, -1);
    Expect(loaded == 0, "RSA factors recovered");
    if (loaded != 0) return;
    // Twice: the second use takes the squared blinding pair.
    for (int i = 0; i < 2; ++i) {
        const int rc = key.Power(x, &y, -1);
        Public(y.words, y.count * sizeof(uint16_t));
        Expect(rc == 0 && BigInt_Compare(y, expected) == 0, "RSA CRT power equals BigInt_ModExp");
    }
}

// ---- Deliberate leaks: the run must report both ----

volatile uint8_t sink;

void LeakThroughIndex() {
    static const Bytes table = Pattern(256, 0);
    Bytes secret = Pattern(1, 7);
    Secret(secret.data(), 1);
    uint8_t v = table[secret[0]];
    Public(&v, 1);
    sink = v;
}

void LeakThroughBranch() {
    Bytes secret = Pattern(1, 7);
    Secret(secret.data(), 1);
    if ((secret[0] & 1) != 0) sink = 1;
}

struct Check {
    const char* name;
    void (*run)();
    bool leaks;
};

const Check kChecks[] = {
    {"aes", CheckAES, false},
    {"ghash", CheckGHASH, false},
    {"gcm", CheckGCM, false},
    {"gcm-engine", CheckGCMEngine, false},
    {"compare", CheckComparison, false},
    {"pbkdf2", CheckPBKDF2, false},
    {"ed25519", CheckEd25519, false},
    {"ed511187", CheckEd511187, false},
    {"ed25519-sign", CheckEd25519Signing, false},
    {"ed511187-sign", CheckEd511187Signing, false},
    {"modexp", CheckModExp, false},
    {"rsa-crt", CheckRSAPrivateKey, false},
    {"leak-index", LeakThroughIndex, true},
    {"leak-branch", LeakThroughBranch, true},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s all | <check>\n", argv[0]);
        return 2;
    }
    const std::string wanted = argv[1];
    bool ran = false;
    for (const Check& c : kChecks) {
        if (wanted == c.name || (wanted == "all" && !c.leaks)) {
            std::printf("%s\n", c.name);
            c.run();
            ran = true;
        }
    }
    if (!ran) std::fprintf(stderr, "no check named %s\n", wanted.c_str());
    std::printf("native paths: AES-NI %s, PCLMULQDQ %s\n", Cpu().aesni ? "yes" : "no", Cpu().pclmul ? "yes" : "no");
    return ran && failures == 0 ? 0 : 1;
}
