#include "crypto/CMAC.h"

#include <algorithm>
#include <cstring>

#include "crypto/AES.h"
#include "crypto/FileIO.h"
#include "crypto/SecureMemory.h"

namespace juv {
namespace {

// One bit left over the block as a 128-bit big-endian number, XOR Rb (0x87) when the top bit fell off.
void DoubleBlock(const uint8_t in[16], uint8_t out[16]) {
    const uint8_t carry = in[0] >> 7;
    for (int i = 0; i < 15; ++i) out[i] = static_cast<uint8_t>((in[i] << 1) | (in[i + 1] >> 7));
    out[15] = static_cast<uint8_t>((in[15] << 1) ^ (0x87 & (0 - carry)));
}

void Subkeys(const AESKeySchedule& ks, uint8_t k1[16], uint8_t k2[16]) {
    uint8_t l[16] = {};
    WipeOnExit wipeL(l);
    AESEncryptBlock(l, l, ks.words(), ks.nk());
    DoubleBlock(l, k1);
    DoubleBlock(k1, k2);
}

// CMAC over data given in pieces of any length. Every complete block is absorbed as soon as it is
// complete, so nothing is held back; when the data ends on a block boundary, one inverse cipher
// call takes the last block's absorption back to apply K1.
class CMACState {
public:
    CMACState() = default;
    ~CMACState() {
        SecureWipe(k1_, sizeof k1_);
        SecureWipe(k2_, sizeof k2_);
        SecureWipe(chain_, sizeof chain_);
        SecureWipe(partial_, sizeof partial_);
    }
    CMACState(const CMACState&) = delete;
    CMACState& operator=(const CMACState&) = delete;

    int Start(const uint8_t* key, uint32_t keyBits) {
        if (const int rc = ks_.Expand(key, keyBits); rc != 0) return rc;
        Subkeys(ks_, k1_, k2_);
        return 0;
    }

    void Absorb(const uint8_t* data, size_t n) {
        if (n == 0) return;
        empty_ = false;
        if (partialLength_ > 0) {
            const size_t take = std::min(n, 16 - partialLength_);
            std::memcpy(partial_ + partialLength_, data, take);
            partialLength_ += take;
            data += take;
            n -= take;
            if (partialLength_ < 16) return;
            AbsorbBlocks(partial_, 16);
            partialLength_ = 0;
        }
        const size_t whole = n & ~size_t{15};
        AbsorbBlocks(data, whole);
        partialLength_ = n - whole;
        std::memcpy(partial_, data + whole, partialLength_);
    }

    void Finish(uint8_t out[16]) {
        uint8_t block[16] = {};
        WipeOnExit wipeBlock(block);
        if (!empty_ && partialLength_ == 0) {
            // The chain is E(C ^ M) for the last block M: recover C ^ M and redo it with K1.
            AESDecryptBlock(chain_, block, ks_.words(), ks_.nk());
            XorBlock(block, k1_, block);
        } else {
            // A partial last block, or no data at all (the chain is still zero): pad with 0x80 0 .. 0.
            std::memcpy(block, partial_, partialLength_);
            block[partialLength_] = 0x80;
            XorBlock(block, k2_, block);
            XorBlock(block, chain_, block);
        }
        AESEncryptBlock(block, out, ks_.words(), ks_.nk());
    }

private:
    // CBC over whole blocks: the register ends as the chaining value. The cipher blocks land in a
    // scratch area, wiped after.
    void AbsorbBlocks(const uint8_t* data, size_t n) {
        uint8_t scratch[4096];
        size_t used = 0;
        for (size_t done = 0; done < n; done += used) {
            used = std::min(n - done, sizeof scratch);
            AESEncryptBlocks(data + done, static_cast<uint32_t>(used), scratch, ks_.words(), ks_.nk(), chain_,
                             kAESModeCBC);
        }
        SecureWipe(scratch, std::min(n, sizeof scratch));
    }

    AESKeySchedule ks_;
    uint8_t k1_[16] = {}, k2_[16] = {}, chain_[16] = {}, partial_[16] = {};
    size_t partialLength_ = 0;
    bool empty_ = true;
};

int MacBuffer(const uint8_t* data, size_t length, const uint8_t* key, uint32_t keyBits, uint8_t full[16]) {
    CMACState state;
    if (const int rc = state.Start(key, keyBits); rc != 0) return rc;
    state.Absorb(data, length);
    state.Finish(full);
    return 0;
}

// The file streamed through one chunk buffer.
int MacFile(const char* path, const uint8_t* key, uint32_t keyBits, uint8_t full[16]) {
    CFile in(path, "rb");
    if (!in) return kAESFileFailed;
    CMACState state;
    if (const int rc = state.Start(key, keyBits); rc != 0) return rc;
    ChunkBuffer chunk(kAESFileChunk);
    if (chunk.p == nullptr) return kAESNoMemory;
    const bool read = ReadChunks(in, chunk, [&](const uint8_t* bytes, size_t n) {
        state.Absorb(bytes, n);
        return true;
    });
    if (!read) return kAESFileFailed;
    state.Finish(full);
    return 0;
}

// The leading bits of two tags agree; whole bytes in constant time, then the partial byte's top bits.
bool TagsAgree(const uint8_t* computed, const uint8_t* expected, uint32_t bits) {
    const uint32_t whole = bits / 8;
    bool same = ConstantTimeEqual(computed, expected, whole);
    if (bits % 8 != 0) {
        const auto mask = static_cast<uint8_t>(0xFF << (8 - bits % 8));
        same &= ((computed[whole] ^ expected[whole]) & mask) == 0;
    }
    return same;
}

// A full 128-bit CMAC computed by `mac`, then written or compared over tagBits.
template <class Mac>
int Tag(uint8_t* tag, uint32_t tagBits, Mac mac) {
    uint8_t full[16];
    WipeOnExit wipeFull(full);
    if (const int rc = mac(full); rc != 0) return rc;
    return TruncateBits(tagBits, full, tag);
}

template <class Mac>
int Verify(const uint8_t* expected, uint32_t tagBits, Mac mac) {
    uint8_t full[16];
    WipeOnExit wipeFull(full);
    if (const int rc = mac(full); rc != 0) return rc;
    return TagsAgree(full, expected, tagBits) ? 0 : kAESMacMismatch;
}

int CheckArguments(const void* input, const uint8_t* key, const uint8_t* tag, uint32_t tagBits) {
    if (input == nullptr || key == nullptr || tag == nullptr) return kAESNullPointer;
    return tagBits > kAESMaxTagBits ? kAESTagLength : 0;
}

}  // namespace

int AESCMAC(const uint8_t* data, uint32_t length, const uint8_t* key, uint32_t keyBits, uint8_t* tag,
            uint32_t tagBits) {
    if (const int rc = CheckArguments(data, key, tag, tagBits); rc != 0) return rc;
    return Tag(tag, tagBits, [&](uint8_t* full) { return MacBuffer(data, length, key, keyBits, full); });
}

int AESCMACString(const char* text, const uint8_t* key, uint32_t keyBits, uint8_t* tag, uint32_t tagBits) {
    if (const int rc = CheckArguments(text, key, tag, tagBits); rc != 0) return rc;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    return Tag(tag, tagBits, [&](uint8_t* full) { return MacBuffer(bytes, std::strlen(text), key, keyBits, full); });
}

int AESCMACFile(const char* path, const uint8_t* key, uint32_t keyBits, uint8_t* tag, uint32_t tagBits) {
    if (const int rc = CheckArguments(path, key, tag, tagBits); rc != 0) return rc;
    return Tag(tag, tagBits, [&](uint8_t* full) { return MacFile(path, key, keyBits, full); });
}

int AESCMACVerify(const uint8_t* data, uint32_t length, const uint8_t* key, uint32_t keyBits,
                  const uint8_t* expectedTag, uint32_t tagBits) {
    if (const int rc = CheckArguments(data, key, expectedTag, tagBits); rc != 0) return rc;
    return Verify(expectedTag, tagBits, [&](uint8_t* full) { return MacBuffer(data, length, key, keyBits, full); });
}

int AESCMACVerifyString(const char* text, const uint8_t* key, uint32_t keyBits, const uint8_t* expectedTag,
                        uint32_t tagBits) {
    if (const int rc = CheckArguments(text, key, expectedTag, tagBits); rc != 0) return rc;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    return Verify(expectedTag, tagBits,
                  [&](uint8_t* full) { return MacBuffer(bytes, std::strlen(text), key, keyBits, full); });
}

int AESCMACVerifyFile(const char* path, const uint8_t* key, uint32_t keyBits, const uint8_t* expectedTag,
                      uint32_t tagBits) {
    if (const int rc = CheckArguments(path, key, expectedTag, tagBits); rc != 0) return rc;
    return Verify(expectedTag, tagBits, [&](uint8_t* full) { return MacFile(path, key, keyBits, full); });
}

int CMACSubkeys(const uint8_t* key, uint32_t nk, uint8_t k1[16], uint8_t k2[16]) {
    if (key == nullptr || k1 == nullptr || k2 == nullptr) return kAESNullPointer;
    AESKeySchedule ks;
    if (const int rc = ks.Expand(key, 32 * nk); rc != 0) return rc;
    Subkeys(ks, k1, k2);
    return 0;
}

int TruncateBits(uint32_t t, const uint8_t source[16], uint8_t* destination) {
    if (source == nullptr || destination == nullptr) return kAESNullPointer;
    if (t > kAESMaxTagBits) return kAESTagLength;
    const uint32_t whole = t / 8;
    std::memcpy(destination, source, whole);
    if (t % 8 != 0) destination[whole] = static_cast<uint8_t>(source[whole] & (0xFF << (8 - t % 8)));
    return 0;
}

}  // namespace juv
