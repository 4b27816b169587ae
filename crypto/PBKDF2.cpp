/*
 * Computes PBKDF2 output block by block through two pseudorandom-function adapters that share a
 * First/Chain interface. Sha2Prf keeps one keyed HMAC context and hands all chaining to it, while
 * Sha3Prf recomputes a whole HMAC for every tag. Derive picks the adapter from the family and
 * size, DeriveBlocks runs the block loop, and PBKDF2Derive checks the pointers and turns an
 * allocation failure into a code. TPBKDF2KeyDerivation stores the output size, salt, iterations
 * and hash between calls; each setter resets error_ first, and its Derive measures the password
 * and forwards everything to PBKDF2Derive.
 */
#include "crypto/PBKDF2.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "crypto/SHA2.h"
#include "crypto/SHA3.h"
#include "crypto/SHA3Hash.h"

namespace juv {
namespace {

// HMAC-SHA-2 with the password absorbed once; the chained tags take one compression per keyed state.
template <class Variant>
class Sha2Prf {
public:
    static constexpr uint32_t kTagSize = Variant::kDigestSize;
    Sha2Prf(const uint8_t* password, uint32_t length) : hmac_(password, length) {}
    // Gives U_1, the HMAC of the salt block under the password.
    int First(const uint8_t* message, size_t n, uint8_t* u) {
        hmac_.Update(message, n);
        hmac_.Final(u);
        return 0;
    }
    // Passes all count further steps to the HMAC context in one call, with no per-step loop here.
    int Chain(uint8_t* u, uint8_t* t, uint32_t count) {
        hmac_.ChainTags(u, t, count);
        return 0;
    }

private:
    HMACContext<Variant> hmac_;
};

// HMAC over SHA-3, or over SHAKE128 for the other sizes, computed whole for each tag.
class Sha3Prf {
public:
    Sha3Prf(const uint8_t* password, uint32_t length, uint32_t bits)
        : password_(password), length_(length), bits_(bits), tagSize_(bits / 8) {}
    // The salt-block length is narrowed to 32 bits for the HMAC calls.
    int First(const uint8_t* message, size_t n, uint8_t* u) { return Tag(message, static_cast<uint32_t>(n), u); }
    int Chain(uint8_t* u, uint8_t* t, uint32_t count) {
        for (uint32_t step = 0; step < count; ++step) {
            // Each step replaces u with the HMAC of the previous u and XORs it into t. Because the
            // message and the output are the same buffer, Tag builds its tag in a buffer of its
            // own.
            if (const int code = Tag(u, tagSize_, u)) return code;
            for (uint32_t k = 0; k < tagSize_; ++k) t[k] ^= u[k];
        }
        return 0;
    }

private:
    int Tag(const uint8_t* message, uint32_t n, uint8_t* u) {
        // The tag may overwrite its own message, so it is made apart.
        SecureBytes tag(tagSize_);
        // Sizes accepted by IsSHA3Size use HMAC-SHA3; every other size uses HMACSHAKE. The code is
        // returned only after the copy, so u is overwritten even when the HMAC failed.
        const int code = IsSHA3Size(bits_) ? HMACSHA3(message, n, password_, length_, bits_, tag.data())
                                           : HMACSHAKE(message, n, password_, length_, bits_, 256, tag.data());
        std::memcpy(u, tag.data(), tagSize_);
        return code;
    }

    const uint8_t* password_;
    uint32_t length_;
    uint32_t bits_;
    uint32_t tagSize_;
};

// T_i = U_1 ^ ... ^ U_c for each block i, laid end to end and cut to outLength bytes. Every work buffer
// holds key material and is wiped on the way out.
template <class Prf>
int DeriveBlocks(Prf& prf, uint32_t tagSize, const uint8_t* salt, uint32_t saltLength, uint32_t iterations,
                 uint8_t* out, uint32_t outLength) {
    // saltBlock is the salt followed by a 4-byte block index. The size_t sum cannot wrap even when
    // saltLength is near the 32-bit limit.
    SecureBytes saltBlock(size_t{saltLength} + 4), u(tagSize), t(tagSize);
    if (saltLength > 0) std::memcpy(saltBlock.data(), salt, saltLength);
    // done advances one tag per block, and an outLength of 0 runs no block. With tagSize 32 and
    // outLength 40, blocks 1 and 2 run.
    for (uint32_t done = 0, index = 1; done < outLength; done += tagSize, ++index) {
        // The index is written big-endian: k = 0 takes bits 24 to 31, so index 1 becomes 00 00 00
        // 01.
        for (int k = 0; k < 4; ++k) saltBlock[saltLength + k] = static_cast<uint8_t>(index >> (24 - 8 * k));
        if (const int code = prf.First(saltBlock.data(), saltBlock.size(), u.data())) return code;
        std::memcpy(t.data(), u.data(), tagSize);
        // Iterations 0 and 1 both skip chaining and leave T equal to U_1.
        if (iterations > 1)
            if (const int code = prf.Chain(u.data(), t.data(), iterations - 1)) return code;
        // min cuts the last block: for outLength 40 and tagSize 32, the pass at done = 32 copies 8
        // bytes.
        std::memcpy(out + done, t.data(), std::min(tagSize, outLength - done));
    }
    return 0;
}

int Derive(const uint8_t* password, uint32_t passwordLength, const uint8_t* salt, uint32_t saltLength,
           uint32_t iterations, uint32_t hashFamily, uint32_t hashBits, uint8_t* out, uint32_t outLength) {
    if (hashFamily == kHashFamilySHA2) {
        if (hashBits == 256) {
            Sha2Prf<SHA256Variant> prf(password, passwordLength);
            return DeriveBlocks(prf, prf.kTagSize, salt, saltLength, iterations, out, outLength);
        }
        if (hashBits == 512) {
            Sha2Prf<SHA512Variant> prf(password, passwordLength);
            return DeriveBlocks(prf, prf.kTagSize, salt, saltLength, iterations, out, outLength);
        }
        return kSHA2BadSize;
    }
    if (hashFamily != kHashFamilySHA3) return kPBKDF2BadFamily;
    // Refused before DeriveBlocks, where a tag size of 0 would never advance done.
    if (hashBits == 0 || hashBits % 8 != 0) return kSHA3BadOutputSize;
    Sha3Prf prf(password, passwordLength, hashBits);
    return DeriveBlocks(prf, hashBits / 8, salt, saltLength, iterations, out, outLength);
}

}  // namespace

int PBKDF2Derive(const uint8_t* password, uint32_t passwordLength, const uint8_t* salt, uint32_t saltLength,
                 uint32_t iterations, uint32_t hashFamily, uint32_t hashBits, uint32_t outputBits, uint8_t* out) {
    // A null salt is accepted only when its length is zero.
    if (password == nullptr || out == nullptr || (salt == nullptr && saltLength > 0)) return kPBKDF2NullPointer;
    try {
        // The division drops any remainder bits; the object refuses such sizes in SetOutputBits.
        return Derive(password, passwordLength, salt, saltLength, iterations, hashFamily, hashBits, out,
                      outputBits / 8);
    } catch (const std::bad_alloc&) {
        return kPBKDF2NoMemory;
    }
}

TPBKDF2KeyDerivation::TPBKDF2KeyDerivation(uint32_t outputBits, const uint8_t* salt, uint32_t saltLength,
                                           uint32_t iterations, uint32_t hashFamily, uint32_t hashBits)
    : iterations_(iterations) {
    SetOutputBits(outputBits);
    // Each setter clears error_, so the code is saved after each call to keep the first refusal.
    // SetHash's own code survives only when the first two passed.
    const int32_t outputError = error_;
    SetSalt(salt, saltLength);
    const int32_t saltError = error_;
    SetHash(hashFamily, hashBits);
    if (outputError != 0)
        error_ = outputError;
    else if (saltError != 0)
        error_ = saltError;
}

void TPBKDF2KeyDerivation::SetOutputBits(uint32_t bits) {
    error_ = 0;
    if (bits % 8 == 0)
        outputBits_ = bits;
    else
        error_ = kPBKDF2BadOutputSize;
}

void TPBKDF2KeyDerivation::SetSalt(const uint8_t* salt, uint32_t length) {
    error_ = 0;
    if (salt == nullptr && length > 0) {
        error_ = kPBKDF2NullPointer;
        return;
    }
    try {
        // A null salt of length 0 copies nothing.
        salt_.assign(salt, salt + length);
    } catch (const std::bad_alloc&) {
        error_ = kPBKDF2NoMemory;
    }
}

void TPBKDF2KeyDerivation::SetHash(uint32_t family, uint32_t bits) {
    error_ = 0;
    // The family is not checked here; a family other than the two known ones is refused later by
    // Derive with kPBKDF2BadFamily.
    const bool accepted = family == kHashFamilySHA2 ? bits == 256 || bits == 512 : bits != 0 && bits % 8 == 0;
    if (!accepted) {
        error_ = family == kHashFamilySHA2 ? kSHA2BadSize : kSHA3BadOutputSize;
        return;
    }
    hashFamily_ = family;
    hashBits_ = bits;
}

int32_t TPBKDF2KeyDerivation::Derive(const char* password, uint8_t* out) {
    error_ = 0;
    if (password == nullptr) return error_ = kPBKDF2NullPointer;
    // Reading at most one byte past the maximum is enough to tell a long password apart without
    // scanning all of it.
    const size_t length = strnlen(password, kMaxPasswordLength + 1);
    if (length > kMaxPasswordLength) return error_ = kPBKDF2PasswordTooLong;
    static const uint8_t kNoSalt = 0;  // the salt's data() may be null when it is empty
    error_ = PBKDF2Derive(reinterpret_cast<const uint8_t*>(password), static_cast<uint32_t>(length),
                          salt_.empty() ? &kNoSalt : salt_.data(), static_cast<uint32_t>(salt_.size()), iterations_,
                          hashFamily_, hashBits_, outputBits_, out);
    return error_;
}

}  // namespace juv
