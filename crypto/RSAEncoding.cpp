/*
 * Builds and checks the OAEP and PSS encodings over SHA-256. MaskGeneration is the one mask
 * function used in both directions. OAEPEncode masks DB with the seed and then the seed with the
 * masked DB, and OAEPDecode undoes these in reverse order. OAEPDecode folds every check into one
 * 32-bit mask using branch-free helpers, and PSSVerify folds its checks into one bool, so each
 * gives its verdict at the end. OAEPEncode, OAEPDecode and PSSEncode wipe their seed, DB and mask
 * buffers through WipeOnExit.
 */
#include "crypto/RSAEncoding.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "crypto/BigInt.h"
#include "crypto/RSA.h"
#include "crypto/RSAPrimes.h"
#include "crypto/SHA2.h"
#include "crypto/SecureMemory.h"

namespace juv {
namespace {

constexpr uint32_t kHashBytes = 32;
constexpr uint32_t kMaxLabel = 32;
constexpr uint8_t kPSSTrailer = 0xBC;

using Block = std::array<uint8_t, kRSAMaxBytes>;

// All ones when x (below 2^31) is not zero, else zero; without a branch.
uint32_t MaskNonZero(uint32_t x) { return 0u - ((x | (0u - x)) >> 31); }

uint32_t MaskEqual(uint32_t a, uint32_t b) { return ~MaskNonZero(a ^ b); }

// All ones when a <= b (both below 2^31).
uint32_t MaskAtMost(uint32_t a, uint32_t b) { return ((b - a) >> 31) - 1u; }

void XorInto(uint8_t* dst, const uint8_t* src, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) dst[i] ^= src[i];
}

// out (32 bytes) = 256 random bits with the top one set, least significant byte first.
int RandomSeed(uint8_t* out) {
    BigInt r;
    const int rc = RandomBits(&r, 8 * kHashBytes);
    if (rc != 0) return rc;
    memset(out, 0, kHashBytes);
    return BigInt_ToBytes(r, out, kHashBytes);
}

int LabelHash(const char* label, uint8_t* out) {
    // The label length is not limited here; OAEPDecode applies its own 32-character cap.
    return SHA256Hash(reinterpret_cast<const uint8_t*>(label), static_cast<uint32_t>(strlen(label)), out);
}

// H = SHA-256(salt | mHash).
void PSSHash(const uint8_t* salt, const uint8_t* mHash, uint8_t* out) {
    SHA256Context ctx;
    ctx.Update(salt, kHashBytes);
    ctx.Update(mHash, kHashBytes);
    ctx.Final(out);
}

// The bits of a PSS maskedDB (len bytes) that stand at emBits and above in the encoded number:
// from bit emBits - 264 of maskedDB upward. Returns whether any was set; clears them.
bool ClearHighBits(uint8_t* db, uint32_t len, uint32_t emBits) {
    // maskedDB begins at byte 33 of em, which is bit 264. With emBits 2047, first is 1783, so byte
    // 222 keeps its low 7 bits. With emLen 256 and dbLen 223, that byte is the last one.
    const uint32_t first = emBits - 8 * (1 + kHashBytes);
    uint8_t any = 0;
    for (uint32_t i = first / 8; i < len; ++i) {
        const uint8_t keep = i == first / 8 ? static_cast<uint8_t>((1u << (first % 8)) - 1) : 0;
        any |= db[i] & static_cast<uint8_t>(~keep);
        db[i] &= keep;
    }
    return any != 0;
}

}  // namespace

void MaskGeneration(const uint8_t* s, uint32_t sLen, uint32_t L, uint8_t* mask) {
    mask[L - 1] = 0;
    uint8_t digest[kHashBytes];
    // The loop runs ceil((L - 1) / 32) times. With L = 223, digest 6 starts at -2 and its two
    // lowest bytes are dropped. With L = 32 only digest 0 runs, from -1, and byte 31 stays zero.
    for (uint32_t c = 0; 32 * c < L - 1; ++c) {
        // The counter is two bytes, low byte first.
        const uint8_t counter[2] = {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)};
        SHA256Context ctx;
        ctx.Update(counter, sizeof counter);
        ctx.Update(s, sLen);
        ctx.Final(digest);
        // Digest c covers L - 33 - 32c .. L - 2 - 32c; what falls below byte 0 is dropped.
        const int64_t base = int64_t{L} - 33 - 32 * int64_t{c};
        for (uint32_t j = 0; j < kHashBytes; ++j) {
            if (base + j >= 0) mask[base + j] = digest[j];
        }
    }
    SecureWipe(digest, sizeof digest);
}

int OAEPEncode(const uint8_t* m, uint32_t mLen, const char* label, uint32_t k, uint8_t* em) {
    // For k = 256, at most 190 message bytes fit.
    if (mLen > k - 2 * (kHashBytes + 1)) return kRSAMessageTooLong;
    const uint32_t dbLen = k - kHashBytes - 1;
    Block seed{}, mask{};
    WipeOnExit wipeSeed(seed), wipeMask(mask);
    // DB is built in place at the front of em. Byte k - 1 stays zero from the memset, which keeps
    // the number below a full-size modulus.
    uint8_t* db = em;
    memset(em, 0, k);
    if (mLen > 0) memcpy(db, m, mLen);
    // The 0x01 separator sits at index mLen, followed by zeros up to the label hash.
    db[mLen] = 0x01;
    int rc = LabelHash(label, db + dbLen - kHashBytes);
    if (rc == 0) rc = RandomSeed(seed.data());
    if (rc != 0) return rc;
    MaskGeneration(seed.data(), kHashBytes, dbLen, mask.data());
    XorInto(db, mask.data(), dbLen);
    MaskGeneration(db, dbLen, kHashBytes, mask.data());
    XorInto(seed.data(), mask.data(), kHashBytes);
    memcpy(em + dbLen, seed.data(), kHashBytes);
    return 0;
}

int OAEPDecode(const uint8_t* em, uint32_t k, const char* label, uint8_t* m, uint32_t capacity, uint32_t* mLen) {
    const uint32_t dbLen = k - kHashBytes - 1;
    const uint32_t room = std::min(capacity, k);
    Block seed{}, db{}, mask{};
    uint8_t lHash[kHashBytes];
    WipeOnExit wipeSeed(seed), wipeDb(db), wipeMask(mask);
    if (LabelHash(label, lHash) != 0) return kRSADecryptFailed;
    // Every test runs to the end and only adds to one verdict, whatever the earlier ones found.
    uint32_t valid = MaskEqual(em[k - 1], 0) &
                     MaskAtMost(static_cast<uint32_t>(strnlen(label, kMaxLabel + 1)), kMaxLabel);
    memcpy(db.data(), em, dbLen);
    memcpy(seed.data(), em + dbLen, kHashBytes);
    MaskGeneration(db.data(), dbLen, kHashBytes, mask.data());
    XorInto(seed.data(), mask.data(), kHashBytes);
    MaskGeneration(seed.data(), kHashBytes, dbLen, mask.data());
    XorInto(db.data(), mask.data(), dbLen);
    // 0u - turns a result of 1 into all ones and 0 into zero.
    valid &= 0u - static_cast<uint32_t>(ConstantTimeEqual(db.data() + dbLen - kHashBytes, lHash, kHashBytes));
    // The separator: the first non-zero byte below the label hash must be 0x01; its index is mLen.
    uint32_t found = 0, isOne = 0, length = 0;
    // The scan runs downward, so take marks only the highest non-zero byte below the hash. For
    // mLen 3 this is db[3] = 0x01, giving length 3; message bytes below it are ignored.
    for (uint32_t i = dbLen - kHashBytes; i-- > 0;) {
        const uint32_t take = MaskNonZero(db[i]) & ~found;
        length = (i & take) | (length & ~take);
        isOne |= take & MaskEqual(db[i], 1);
        found |= take;
    }
    // A missing separator or a message longer than room fails here.
    valid &= found & isOne & MaskAtMost(length, room);
    if (valid == 0) return kRSADecryptFailed;
    if (length > 0) memcpy(m, db.data(), length);
    *mLen = length;
    return 0;
}

int PSSEncode(const uint8_t* m, uint32_t mLen, uint32_t emBits, uint8_t* em) {
    // For emBits 2047 this gives 256.
    const uint32_t emLen = CeilDiv(emBits, 8);
    if (mLen > emLen) return kRSAMessageTooLong;
    uint8_t mHash[kHashBytes];
    int rc = SHA256Hash(m, mLen, mHash);
    if (rc != 0) return rc;
    // The encoding needs 66 bytes for H, the salt, the 0x01 and the trailer.
    if (emLen < 2 * (kHashBytes + 1)) return kRSAEncodeFailed;
    const uint32_t dbLen = emLen - kHashBytes - 1;
    Block mask{};
    WipeOnExit wipeMask(mask);
    // em[0] holds the trailer, H fills bytes 1 to 32, and DB starts at byte 33.
    uint8_t* h = em + 1;
    uint8_t* db = h + kHashBytes;
    memset(em, 0, emLen);
    // The salt is written straight into the front of DB.
    if ((rc = RandomSeed(db)) != 0) return rc;
    db[kHashBytes] = 0x01;
    PSSHash(db, mHash, h);
    MaskGeneration(h, kHashBytes, dbLen, mask.data());
    XorInto(db, mask.data(), dbLen);
    // Clearing these bits keeps the encoded number below 2^emBits.
    ClearHighBits(db, dbLen, emBits);
    em[0] = kPSSTrailer;
    return 0;
}

int PSSVerify(const uint8_t* m, uint32_t mLen, const uint8_t* em, uint32_t emBits) {
    const uint32_t emLen = CeilDiv(emBits, 8);
    if (emLen < 2 * (kHashBytes + 1)) return kRSABadSignature;
    bool valid = mLen <= emLen;
    uint8_t mHash[kHashBytes], h[kHashBytes];
    if (SHA256Hash(m, mLen, mHash) != 0) return kRSABadSignature;
    valid &= em[0] == kPSSTrailer;
    const uint32_t dbLen = emLen - kHashBytes - 1;
    Block db{}, mask{};
    memcpy(db.data(), em + 1 + kHashBytes, dbLen);
    // Bits at emBits and above must already be clear in the received maskedDB.
    valid &= !ClearHighBits(db.data(), dbLen, emBits);
    MaskGeneration(em + 1, kHashBytes, dbLen, mask.data());
    XorInto(db.data(), mask.data(), dbLen);
    // The mask set these bits during unmasking, so they are cleared again to recover the encoder's
    // DB.
    ClearHighBits(db.data(), dbLen, emBits);
    valid &= db[kHashBytes] == 0x01;
    for (uint32_t i = kHashBytes + 1; i < dbLen; ++i) valid &= db[i] == 0;
    // H is recomputed from the recovered salt and compared with the H carried in em.
    PSSHash(db.data(), mHash, h);
    valid &= ConstantTimeEqual(h, em + 1, kHashBytes);
    return valid ? 0 : kRSABadSignature;
}

}  // namespace juv
