/*
 * Implements the SP 800-185 functions on one Keccak sponge. RunCShake checks the capacity and,
 * when the name or customization is non-empty, absorbs both bytepadded. A per-function callback
 * then absorbs the main input, and RunCShake pads with the chosen suffix and squeezes. KMAC and
 * TupleHash reuse that path with fixed names and absorb right_encode of the output length after
 * their input. The encoding helpers return how many bytes they absorbed, so bytepad knows how many
 * zeros reach the next rate boundary.
 */
#include "crypto/CSHAKE.h"

#include <algorithm>
#include <bit>
#include <initializer_list>

#include "crypto/Keccak.h"
#include "crypto/SHA3.h"

namespace juv {
namespace {

constexpr uint8_t kCShakeSuffix = 0x04;
constexpr uint8_t kKmacName[] = {'K', 'M', 'A', 'C'};
constexpr uint8_t kTupleHashName[] = {'T', 'u', 'p', 'l', 'e', 'H', 'a', 's', 'h'};

struct ByteString {
    const uint8_t* data;
    uint64_t length;
};

// left_encode / right_encode of a 64-bit value: the byte count n and the n bytes, most significant first.
struct Encoding {
    // Room for up to eight value bytes plus the count byte; size is that count plus one.
    uint8_t bytes[9];
    uint32_t size;
};

Encoding Encode(uint64_t x, bool countFirst) {
    // At least one byte even for zero, so 0 gives left_encode 01 00. 256 has bit width 9, so n is
    // 2: left_encode is 02 01 00 and right_encode is 01 00 02.
    const uint32_t n = std::max(1u, static_cast<uint32_t>(std::bit_width(x) + 7) / 8);
    Encoding e{};
    const uint32_t first = countFirst ? 1 : 0;
    for (uint32_t i = 0; i < n; ++i) e.bytes[first + i] = static_cast<uint8_t>(x >> (8 * (n - 1 - i)));
    e.bytes[countFirst ? 0 : n] = static_cast<uint8_t>(n);
    e.size = n + 1;
    return e;
}

Encoding LeftEncode(uint64_t x) { return Encode(x, true); }
Encoding RightEncode(uint64_t x) { return Encode(x, false); }

uint64_t AbsorbEncoding(KeccakState& sponge, const Encoding& e) {
    sponge.Absorb(e.bytes, e.size);
    return e.size;
}

// encode_string: the bit length, left-encoded, then the bytes. Returns the count absorbed.
uint64_t AbsorbEncodedString(KeccakState& sponge, ByteString x) {
    // The length is announced in bits, not bytes: a 4-byte string is preceded by left_encode(32),
    // that is 01 20.
    const uint64_t count = AbsorbEncoding(sponge, LeftEncode(8 * x.length));
    sponge.Absorb(x.data, x.length);
    return count + x.length;
}

// bytepad(encode_string(x1) || encode_string(x2) ..., rate): zero bytes up to a whole number of blocks.
void AbsorbBytePadded(KeccakState& sponge, std::initializer_list<ByteString> strings) {
    const uint32_t w = sponge.RateBytes();
    uint64_t count = AbsorbEncoding(sponge, LeftEncode(w));
    for (const ByteString& x : strings) count += AbsorbEncodedString(sponge, x);
    // count includes the rate's own encoding, and the outer modulus makes the padding zero when
    // count is already a multiple. With a 168-byte rate, a 4-byte N and an empty S, the count is 2
    // + 6 + 2 = 10, so 158 zeros follow.
    sponge.AbsorbZeros((w - count % w) % w);
}

// A cSHAKE whose main input is written by feed; plain SHAKE when N and S are both empty.
template <class Feed>
int RunCShake(uint32_t version, ByteString name, ByteString custom, uint64_t outBits, uint8_t* out, Feed feed) {
    if (!IsXofVersion(version)) return kSHA3BadOutputSize;
    KeccakState sponge(XofRateBytes(version));
    uint8_t suffix = kSHAKESuffix;
    // With both empty, bytepad is skipped and the SHAKE suffix is kept, so the result equals plain
    // SHAKE at this capacity.
    if (name.length != 0 || custom.length != 0) {
        AbsorbBytePadded(sponge, {name, custom});
        suffix = kCShakeSuffix;
    }
    feed(sponge);
    sponge.Finish(suffix);
    // Only whole bytes are produced: an outBits of 100 writes 12 bytes.
    sponge.Squeeze(out, outBits / 8);
    return 0;
}

}  // namespace

int CSHAKE(const uint8_t* data, uint64_t dataLength, uint64_t outBits, const uint8_t* S, uint64_t sLength,
           const uint8_t* N, uint64_t nLength, uint8_t* out, uint32_t version) {
    return RunCShake(version, {N, nLength}, {S, sLength}, outBits, out,
                     [&](KeccakState& sponge) { sponge.Absorb(data, dataLength); });
}

int CSHAKECustom(const uint8_t* data, uint64_t dataLength, uint64_t outBits, const uint8_t* S, uint64_t sLength,
                 uint8_t* out, uint32_t version) {
    return CSHAKE(data, dataLength, outBits, S, sLength, nullptr, 0, out, version);
}

int KMAC(const uint8_t* key, uint64_t keyLength, const uint8_t* data, uint64_t dataLength, uint64_t outBits,
         const uint8_t* S, uint64_t sLength, uint8_t* out, uint32_t version) {
    return RunCShake(version, {kKmacName, sizeof kKmacName}, {S, sLength}, outBits, out, [&](KeccakState& sponge) {
        AbsorbBytePadded(sponge, {{key, keyLength}});
        sponge.Absorb(data, dataLength);
        // The requested output length is absorbed after the data, so KMAC outputs for different
        // outBits are not prefixes of one another.
        AbsorbEncoding(sponge, RightEncode(outBits));
    });
}

int TupleHash(const uint8_t* const* strings, const uint64_t* lengths, uint64_t count, uint64_t outBits,
              const uint8_t* S, uint64_t sLength, uint8_t* out, uint32_t version) {
    return RunCShake(version, {kTupleHashName, sizeof kTupleHashName}, {S, sLength}, outBits, out,
                     [&](KeccakState& sponge) {
                         // Each element carries its own length prefix, so splitting the same bytes
                         // differently into strings changes the hash.
                         for (uint64_t i = 0; i < count; ++i) AbsorbEncodedString(sponge, {strings[i], lengths[i]});
                         AbsorbEncoding(sponge, RightEncode(outBits));
                     });
}

}  // namespace juv
