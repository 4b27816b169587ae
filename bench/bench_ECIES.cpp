// ECIES wrap and unwrap of a 32-byte container key on both curves, times per operation. No peer
// speaks the system's ECIES; beside ECIES 255-19 stands the same construction made of OpenSSL parts:
// an ephemeral X25519 key, X25519, SHA-256, AES-128-ECB with padding and AES-CMAC. (Ours also checks
// that every received point has prime order, which X25519 has no need of.) The last lines give the
// ratios, best of the repetitions.
#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "crypto/ECIES.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The plaintext sealed by every wrap in this file, by ours and by the OpenSSL construction alike
// (PeerWrap reads it directly); its 32 bytes are why each Encrypt call passes 32 and each unwrap
// expects 32 back.
const Bytes kContainerKey(32, 0x5a);

// Key is the curve's key size in bytes: 32 picks the 25519 blob length, and any other value (64 in
// main) picks the 511187 one. The buffer is sized before Encrypt writes into it.
template <uint32_t Key>
constexpr uint32_t kBlobLength = Key == 32 ? juv::ECIES25519BlobLength(32) : juv::ECIES511187BlobLength(32);

// A recipient key pair made once per benchmark, outside the timed loop. Generate fills the public
// key and the seed, each Key bytes long; Encrypt takes the public key and Decrypt takes the seed.
template <uint32_t Key, auto Generate>
struct Recipient {
    Bytes publicKey = Bytes(Key), seed = Bytes(Key);
    Recipient() { Generate(publicKey.data(), seed.data()); }
};

template <uint32_t Key, auto Generate, auto Encrypt>
void OursWrap(benchmark::State& state) {
    Recipient<Key, Generate> r;
    Bytes blob(kBlobLength<Key>);
    uint32_t length = 0;
    for (auto _ : state) {
        // A nonzero return marks the run as failed instead of timing a broken wrap.
        if (Encrypt(kContainerKey.data(), 32, r.publicKey.data(), blob.data(), &length) != 0)
            state.SkipWithError("wrap failed");
        benchmark::DoNotOptimize(blob.data());
    }
}

// With Wrap false, the blob made before the loop is unwrapped again on each iteration, so only the
// unwrap is timed. With Wrap true, each iteration first wraps afresh, so the round trip is timed.
template <uint32_t Key, auto Generate, auto Encrypt, auto Decrypt, bool Wrap>
void OursUnwrap(benchmark::State& state) {
    Recipient<Key, Generate> r;
    Bytes blob(kBlobLength<Key>), key(32);
    uint32_t length = 0, keyLength = 0;
    // Made before the loop so that the first unwrap has a valid blob and length even when Wrap is
    // false; length is what Encrypt reports and what Decrypt is handed.
    Encrypt(kContainerKey.data(), 32, r.publicKey.data(), blob.data(), &length);
    for (auto _ : state) {
        if (Wrap) Encrypt(kContainerKey.data(), 32, r.publicKey.data(), blob.data(), &length);
        if (Decrypt(blob.data(), length, r.seed.data(), key.data(), 32, &keyLength) != 0)
            state.SkipWithError("unwrap failed");
        benchmark::DoNotOptimize(key.data());
    }
}

// ---- The OpenSSL construction ----

struct PeerRecipient {
    // The X25519 key pair is made in the constructor and freed in the destructor. The CMAC
    // algorithm is fetched once per recipient, so no wrap or unwrap pays for the fetch.
    EVP_PKEY* key = nullptr;
    uint8_t publicKey[32];
    size_t publicLength = sizeof publicKey;
    EVP_MAC* cmac = EVP_MAC_fetch(nullptr, "CMAC", nullptr);
    PeerRecipient() {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_X25519, nullptr);
        EVP_PKEY_keygen_init(ctx);
        EVP_PKEY_keygen(ctx, &key);
        EVP_PKEY_CTX_free(ctx);
        // publicLength goes in as the buffer size and comes back as the written length, 32 for
        // X25519.
        EVP_PKEY_get_raw_public_key(key, publicKey, &publicLength);
    }
    ~PeerRecipient() {
        EVP_MAC_free(cmac);
        EVP_PKEY_free(key);
    }
};

// K = SHA-256(X25519(own, peer)).
void PeerKeys(EVP_PKEY* own, EVP_PKEY* peer, uint8_t k[32]) {
    uint8_t shared[32];
    size_t n = sizeof shared;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(own, nullptr);
    EVP_PKEY_derive_init(ctx);
    EVP_PKEY_derive_set_peer(ctx, peer);
    // n comes back as the shared secret's length, and SHA-256 hashes that many bytes. Both
    // directions reach the same K: the wrap passes the ephemeral private key and the recipient's
    // public key, and the unwrap passes the recipient's private key and the ephemeral public key.
    EVP_PKEY_derive(ctx, shared, &n);
    EVP_PKEY_CTX_free(ctx);
    SHA256(shared, n, k);
}

// The CMAC key is 16 bytes (callers pass the upper half of K). The name "AES-128-CBC" selects
// AES-128 as CMAC's block cipher, and the array is writable because
// OSSL_PARAM_construct_utf8_string takes a non-const pointer.
void PeerTag(EVP_MAC* cmac, const uint8_t* key, const uint8_t* data, size_t n, uint8_t tag[16]) {
    char cipher[] = "AES-128-CBC";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_CIPHER, cipher, 0),
                                 OSSL_PARAM_construct_end()};
    EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(cmac);
    size_t out = 0;
    EVP_MAC_init(ctx, key, 16, params);
    EVP_MAC_update(ctx, data, n);
    EVP_MAC_final(ctx, tag, &out, 16);
    EVP_MAC_CTX_free(ctx);
}

// One AES-128-ECB pass with padding; returns the output length.
int PeerAES(bool encrypt, const uint8_t* key, const uint8_t* in, int n, uint8_t* out) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int a = 0, b = 0;
    // ECB takes no IV. Padding is OpenSSL's default, so 32 bytes encrypt to 48 and those 48
    // decrypt back to 32.
    EVP_CipherInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key, nullptr, encrypt ? 1 : 0);
    EVP_CipherUpdate(ctx, out, &a, in, n);
    const int ok = EVP_CipherFinal_ex(ctx, out + a, &b);
    EVP_CIPHER_CTX_free(ctx);
    return ok == 1 ? a + b : -1;
}

// The blob ephemeral key | ciphertext | tag, as ours lays it out; returns its length.
size_t PeerWrap(const PeerRecipient& r, EVP_PKEY* peerKey, uint8_t* blob) {
    EVP_PKEY* ephemeral = nullptr;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_X25519, nullptr);
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_keygen(ctx, &ephemeral);
    EVP_PKEY_CTX_free(ctx);
    size_t n = 32;
    // The ephemeral public key is written straight into the blob's first 32 bytes.
    EVP_PKEY_get_raw_public_key(ephemeral, blob, &n);
    uint8_t k[32];
    PeerKeys(ephemeral, peerKey, k);
    EVP_PKEY_free(ephemeral);
    // The first 16 bytes of K key AES and the last 16 key CMAC. The 32-byte container key comes
    // out as c = 48 bytes at offset 32.
    const int c = PeerAES(true, k, kContainerKey.data(), 32, blob + 32);
    // Encrypt-then-MAC: the tag covers the ciphertext only and lands right after it, at 32 + 48 =
    // 80.
    PeerTag(r.cmac, k + 16, blob + 32, c, blob + 32 + c);
    OPENSSL_cleanse(k, sizeof k);
    // 32 + 48 + 16 = 96, the size of the blob buffers below.
    return 32 + c + 16;
}

void PeerWrapOnly(benchmark::State& state) {
    PeerRecipient r;
    // The sender side holds only the recipient's public key, rebuilt from its raw bytes.
    EVP_PKEY* peerKey = EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, r.publicKey, r.publicLength);
    uint8_t blob[96];
    for (auto _ : state) {
        PeerWrap(r, peerKey, blob);
        benchmark::DoNotOptimize(blob);
    }
    EVP_PKEY_free(peerKey);
}

template <bool Wrap>
void PeerUnwrap(benchmark::State& state) {
    PeerRecipient r;
    EVP_PKEY* peerKey = EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, r.publicKey, r.publicLength);
    uint8_t blob[96], tag[16], key[48];
    size_t length = PeerWrap(r, peerKey, blob);
    for (auto _ : state) {
        if (Wrap) length = PeerWrap(r, peerKey, blob);
        EVP_PKEY* ephemeral = EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, blob, 32);
        uint8_t k[32];
        PeerKeys(r.key, ephemeral, k);
        EVP_PKEY_free(ephemeral);
        // c = 96 - 32 - 16 = 48, the ciphertext between the ephemeral key and the tag.
        const int c = static_cast<int>(length) - 48;
        PeerTag(r.cmac, k + 16, blob + 32, c, tag);
        // The tag is compared in constant time before the decryption, and the plaintext must be
        // exactly 32 bytes long.
        if (CRYPTO_memcmp(tag, blob + 32 + c, 16) != 0 || PeerAES(false, k, blob + 32, c, key) != 32)
            state.SkipWithError("unwrap failed");
        OPENSSL_cleanse(k, sizeof k);
        benchmark::DoNotOptimize(key);
    }
    EVP_PKEY_free(peerKey);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace juv;
    constexpr auto G25519 = ECIES25519_GenerateEphemeralKey;
    constexpr auto G511187 = ECIES511187_GenerateEphemeralKey;
    // Every benchmark gets the same repetition count from juvbench::Repeats. Each OpenSSL/ name
    // shares its suffix with an Ours/ name; the 511187 entries have no OpenSSL partner.
    const auto add = [](const char* name, void (*run)(benchmark::State&)) {
        benchmark::RegisterBenchmark(name, run)->Repetitions(juvbench::Repeats(5));
    };
    add("Ours/ECIES25519_Wrap", OursWrap<32, G25519, ECIES25519_Encrypt>);
    add("OpenSSL/ECIES25519_Wrap", PeerWrapOnly);
    add("Ours/ECIES25519_Unwrap", OursUnwrap<32, G25519, ECIES25519_Encrypt, ECIES25519_Decrypt, false>);
    add("OpenSSL/ECIES25519_Unwrap", PeerUnwrap<false>);
    add("Ours/ECIES25519_WrapUnwrap", OursUnwrap<32, G25519, ECIES25519_Encrypt, ECIES25519_Decrypt, true>);
    add("OpenSSL/ECIES25519_WrapUnwrap", PeerUnwrap<true>);
    // Key size 64 selects the 511187 blob length in kBlobLength.
    add("Ours/ECIES511187_Wrap", OursWrap<64, G511187, ECIES511187_Encrypt>);
    add("Ours/ECIES511187_Unwrap", OursUnwrap<64, G511187, ECIES511187_Encrypt, ECIES511187_Decrypt, false>);
    add("Ours/ECIES511187_WrapUnwrap", OursUnwrap<64, G511187, ECIES511187_Encrypt, ECIES511187_Decrypt, true>);
    return juvbench::RunWithRatios(argc, argv,
                                   {"ECIES of a 32-byte key; the peer is the same construction over OpenSSL X25519",
                                    "OpenSSL", juvbench::Measure::Time});
}
