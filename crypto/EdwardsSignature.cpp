#include "crypto/EdwardsSignature.h"

#include <cstring>

#include "crypto/Codecs.h"
#include "crypto/ConstantTime.h"
#include "crypto/EdwardsCurve.h"
#include "crypto/EdwardsField.h"
#include "crypto/Keccak.h"
#include "crypto/Random.h"
#include "crypto/SHA2.h"
#include "crypto/SHA3.h"
#include "crypto/SecureMemory.h"

namespace juv::edwards {
namespace {

constexpr uint32_t kShake128Rate = XofRateBytes(256);
constexpr uint32_t kShake256Rate = XofRateBytes(512);

// The pieces are absorbed one after the other, so no buffer ever holds the prefix and the message together.
void Shake(uint32_t rate, const HashPiece* pieces, size_t count, uint8_t* out, uint32_t outLength) {
    KeccakState sponge(rate);
    for (size_t i = 0; i < count; ++i) sponge.Absorb(pieces[i].data, pieces[i].length);
    sponge.Finish(kSHAKESuffix);
    sponge.Squeeze(out, outLength);
}

template <class Scheme>
struct Sizes {
    using Curve = typename Scheme::Curve;
    static constexpr uint32_t kKey = Curve::kWords;         // bytes of a seed, a public key, S' or R'
    static constexpr uint32_t kDigest = 2 * Curve::kWords;  // bytes of a digest read as a scalar
};

// The public key of a clamped scalar (left as it is).
template <class Scheme>
void PublicKeyOf(const ByteOrder& order, const uint16_t* scalar, uint8_t* publicKey) {
    using Curve = typename Scheme::Curve;
    uint16_t copy[Curve::kWords], encoding[Curve::kHalf];
    EdwardsPoint<Curve> point;
    WipeOnExit wipeCopy(copy);
    WipeOnExit wipePoint(point);
    FieldCopy<Curve>(scalar, copy);
    ScalarMultBase<Curve>(copy, point);
    EncodePoint<Curve>(point, encoding);
    order.toBytes(encoding, Curve::kHalf, publicKey);
}

// A digest read as a scalar of kWords words in the given byte order.
template <class Scheme>
void DigestScalar(const ByteOrder& order, const uint8_t* digest, uint16_t* scalar) {
    order.toWords(digest, Sizes<Scheme>::kDigest, scalar);
}

// A point of a verification: 0 to go on, or the code that ends the verification.
template <class Scheme>
int DecodeForVerify(const uint16_t* encoding, EdwardsPoint<typename Scheme::Curve>& point) {
    using Curve = typename Scheme::Curve;
    const int rc = DecodePoint<Curve>(encoding, point);
    if (rc == 0) return 0;
    if (rc == Curve::kNoRoot) return Scheme::kInvalid;
    if (!Scheme::kUndecodableFailsLate) return rc;
    memset(&point, 0, sizeof point);
    return 0;
}

}  // namespace

void Ed25519Scheme::HashSecret(const HashPiece* pieces, size_t count, uint8_t* out) {
    SHA512Context context;
    for (size_t i = 0; i < count; ++i) context.Update(pieces[i].data, pieces[i].length);
    context.Final(out);
}

void Ed25519Scheme::HashChallenge(const HashPiece* pieces, size_t count, uint8_t* out) {
    HashSecret(pieces, count, out);
}

void Ed511187Scheme::HashSecret(const HashPiece* pieces, size_t count, uint8_t* out) {
    Shake(kShake256Rate, pieces, count, out, Sizes<Ed511187Scheme>::kDigest);
}

void Ed511187Scheme::HashChallenge(const HashPiece* pieces, size_t count, uint8_t* out) {
    Shake(kShake128Rate, pieces, count, out, Sizes<Ed511187Scheme>::kDigest);
}

const ByteOrder kWordOrder = {WordsToBytesBE, BytesToWordsBE, true};
const ByteOrder kLittleEndianOrder = {WordsToBytesLE, BytesToWordsLE, false};

// The digest of the seed read little-endian; bits 0 to 2 and the top bit of the low half cleared, the
// bit below it set; the scalar is not reduced modulo L.
template <class Scheme>
int ExpandSecret(const uint8_t* seed, uint8_t* prefix, uint16_t* scalar) {
    using Curve = typename Scheme::Curve;
    constexpr uint32_t half = Curve::kHalf;
    if (seed == nullptr || scalar == nullptr) return Scheme::kNullPointer;
    uint8_t digest[Sizes<Scheme>::kDigest];
    WipeOnExit wipeDigest(digest);
    const HashPiece pieces[] = {{seed, Sizes<Scheme>::kKey}};
    Scheme::HashSecret(pieces, 1, digest);
    FieldZero<Curve>(scalar);
    BytesToWordsLE(digest, Sizes<Scheme>::kKey, scalar);
    scalar[0] &= 0xfff8;
    scalar[half - 1] = static_cast<uint16_t>((scalar[half - 1] & 0x3fff) | 0x4000);
    if (prefix != nullptr) memcpy(prefix, digest + Sizes<Scheme>::kKey, Sizes<Scheme>::kKey);
    return 0;
}

template <class Scheme>
int GenerateKeyPair(const ByteOrder& order, uint8_t* publicKey, uint8_t* privateKey) {
    using Curve = typename Scheme::Curve;
    if (publicKey == nullptr || privateKey == nullptr) return Scheme::kNullPointer;
    const int rc = RandomBytes(Sizes<Scheme>::kKey, privateKey);
    if (rc != 0) return rc;
    uint16_t scalar[Curve::kWords];
    WipeOnExit wipeScalar(scalar);
    ExpandSecret<Scheme>(privateKey, nullptr, scalar);
    PublicKeyOf<Scheme>(order, scalar, publicKey);
    return 0;
}

template <class Scheme>
int Sign(const ByteOrder& order, const uint8_t* message, uint32_t length, const uint8_t* seed, uint8_t* signature) {
    using Curve = typename Scheme::Curve;
    constexpr uint32_t keyBytes = Sizes<Scheme>::kKey;
    if (message == nullptr || seed == nullptr || signature == nullptr) return Scheme::kNullPointer;
    uint8_t prefix[keyBytes], digest[Sizes<Scheme>::kDigest], publicKey[keyBytes], rBytes[keyBytes];
    uint16_t a[Curve::kWords], r[Curve::kWords], k[Curve::kWords], s[Curve::kWords] = {}, encoding[Curve::kHalf];
    EdwardsPoint<Curve> R;
    WipeOnExit wipePrefix(prefix);
    WipeOnExit wipeDigest(digest);
    WipeOnExit wipeA(a);
    WipeOnExit wipeR(r);
    WipeOnExit wipeS(s);
    WipeOnExit wipePoint(R);
    ExpandSecret<Scheme>(seed, prefix, a);
    PublicKeyOf<Scheme>(order, a, publicKey);

    const HashPiece noncePieces[] = {{prefix, keyBytes}, {message, length}};
    Scheme::HashSecret(noncePieces, 2, digest);
    DigestScalar<Scheme>(order, digest, r);
    ScalarMultBase<Curve>(r, R);  // r comes back reduced modulo L
    EncodePoint<Curve>(R, encoding);
    order.toBytes(encoding, Curve::kHalf, rBytes);

    const HashPiece challengePieces[] = {{rBytes, keyBytes}, {publicKey, keyBytes}, {message, length}};
    Scheme::HashChallenge(challengePieces, 3, digest);
    DigestScalar<Scheme>(order, digest, k);
    ReduceScalar<Curve>(k);

    // S = a k + r mod L; the product refuses an a above p, as the multiplication does for any operand.
    // The refusal is acted on only once S is formed, and the code is all that it tells.
    const int rc = FieldMul<Curve>(a, k, s);
    ReduceScalar<Curve>(s);
    FieldAdd<Curve>(s, r, s);
    ReduceScalar<Curve>(s);
    if (Declassify(rc != 0)) return rc;
    uint8_t* sOut = order.sFirst ? signature : signature + keyBytes;
    uint8_t* rOut = order.sFirst ? signature + keyBytes : signature;
    order.toBytes(s, Curve::kHalf, sOut);
    memcpy(rOut, rBytes, keyBytes);
    return 0;
}

// Cofactored: [8][S]B = [8]R + [8][k]A. An S equal to L passes the range test; the equation decides.
template <class Scheme>
int Verify(const ByteOrder& order, const uint8_t* message, uint32_t length, const uint8_t* publicKey,
           const uint8_t* signature) {
    using Curve = typename Scheme::Curve;
    constexpr uint32_t keyBytes = Sizes<Scheme>::kKey;
    static constexpr auto kWideL = Wide<Curve>(Curve::kL);
    if (message == nullptr || publicKey == nullptr || signature == nullptr) return Scheme::kNullPointer;
    const uint8_t* sBytes = order.sFirst ? signature : signature + keyBytes;
    const uint8_t* rBytes = order.sFirst ? signature + keyBytes : signature;
    uint16_t s[Curve::kWords] = {}, rEncoding[Curve::kHalf], aEncoding[Curve::kHalf], k[Curve::kWords];
    uint8_t digest[Sizes<Scheme>::kDigest];
    EdwardsPoint<Curve> A, R;
    order.toWords(sBytes, keyBytes, s);
    order.toWords(rBytes, keyBytes, rEncoding);
    order.toWords(publicKey, keyBytes, aEncoding);

    int rc = DecodeForVerify<Scheme>(aEncoding, A);
    if (rc != 0) return rc;
    const bool inRange = FieldCmp<Curve>(s, kWideL.data()) <= 0;
    rc = DecodeForVerify<Scheme>(rEncoding, R);
    if (rc != 0) return rc;

    const HashPiece challengePieces[] = {{rBytes, keyBytes}, {publicKey, keyBytes}, {message, length}};
    Scheme::HashChallenge(challengePieces, 3, digest);
    DigestScalar<Scheme>(order, digest, k);
    rc = CofactoredEquation<Curve>(s, R, k, A);
    if (rc < 0) return rc;
    return inRange && rc == 1 ? 0 : Scheme::kInvalid;
}

#define JUV_EDWARDS_SIGNATURE(Scheme)                                                                \
    template int ExpandSecret<Scheme>(const uint8_t*, uint8_t*, uint16_t*);                          \
    template int GenerateKeyPair<Scheme>(const ByteOrder&, uint8_t*, uint8_t*);                      \
    template int Sign<Scheme>(const ByteOrder&, const uint8_t*, uint32_t, const uint8_t*, uint8_t*); \
    template int Verify<Scheme>(const ByteOrder&, const uint8_t*, uint32_t, const uint8_t*, const uint8_t*);

JUV_EDWARDS_SIGNATURE(Ed25519Scheme)
JUV_EDWARDS_SIGNATURE(Ed511187Scheme)

}  // namespace juv::edwards
