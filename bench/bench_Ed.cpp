// Ed25519 key generation, signing and verification, ours beside OpenSSL's in the same run, and
// Ed511187 signing and verification alone (no peer implements it); times per operation, and the last
// lines give each Ed25519 ratio (ours / OpenSSL, best of the repetitions).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <vector>

#include "bench/BenchSupport.h"
#include "crypto/Ed25519.h"
#include "crypto/Ed511187.h"

namespace {

// The 256 bytes signed and verified by every benchmark, ours and OpenSSL's.
const std::vector<uint8_t> kMessage(256, 0x5a);

// Room for our key pair, generated afresh by each benchmark: the operations take the same time whatever the key.
template <uint32_t KeySize>
struct Keys {
    // signature holds 2 * KeySize bytes: 64 for Ed25519 and 128 for Ed511187.
    std::vector<uint8_t> seed = std::vector<uint8_t>(KeySize), publicKey = std::vector<uint8_t>(KeySize),
                         signature = std::vector<uint8_t>(2 * KeySize);
};

// Writes into stack buffers only; DoNotOptimize keeps the generation from being dropped.
void OursKeyGen(benchmark::State& state) {
    uint8_t publicKey[32], privateKey[32];
    for (auto _ : state) {
        juv::Ed25519_GenerateKeyPair(publicKey, privateKey);
        benchmark::DoNotOptimize(publicKey);
    }
}

template <uint32_t KeySize, auto Generate, auto Sign>
void OursSign(benchmark::State& state) {
    Keys<KeySize> k;
    // The key pair is made once, before the loop; Generate writes the public key first, then the
    // seed.
    Generate(k.publicKey.data(), k.seed.data());
    for (auto _ : state) {
        Sign(kMessage.data(), static_cast<uint32_t>(kMessage.size()), k.seed.data(), k.publicKey.data(),
             k.signature.data());
        benchmark::DoNotOptimize(k.signature.data());
    }
}

template <uint32_t KeySize, auto Generate, auto Sign, auto Verify>
void OursVerify(benchmark::State& state) {
    Keys<KeySize> k;
    Generate(k.publicKey.data(), k.seed.data());
    // One signature is made outside the timing and verified again on each iteration.
    Sign(kMessage.data(), static_cast<uint32_t>(kMessage.size()), k.seed.data(), k.publicKey.data(),
         k.signature.data());
    for (auto _ : state) {
        const int rc = Verify(kMessage.data(), static_cast<uint32_t>(kMessage.size()), k.publicKey.data(),
                              k.signature.data());
        // Any return other than 0 fails the run.
        if (rc != 0) state.SkipWithError("verification failed");
    }
}

// OpenSSL's key from a fixed seed.
EVP_PKEY* PeerKey() {
    uint8_t seed[32];
    // A deterministic seed, so the OpenSSL key is the same on every run.
    for (size_t i = 0; i < sizeof seed; ++i) seed[i] = static_cast<uint8_t>(i * 29 + 3);
    return EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed, sizeof seed);
}

void PeerKeyGen(benchmark::State& state) {
    // Each iteration creates and frees both the context and the key, so those allocations fall
    // inside the timing.
    for (auto _ : state) {
        EVP_PKEY* key = nullptr;
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(ctx);
        EVP_PKEY_keygen(ctx, &key);
        EVP_PKEY_free(key);
        EVP_PKEY_CTX_free(ctx);
    }
}

void PeerSign(benchmark::State& state) {
    EVP_PKEY* key = PeerKey();
    uint8_t signature[64];
    for (auto _ : state) {
        // A fresh context is made for each signature and initialized with no digest, since Ed25519
        // signs the whole message in one call. n is reset on each pass because EVP_DigestSign
        // writes the length back.
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        size_t n = sizeof signature;
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
        EVP_DigestSign(ctx, signature, &n, kMessage.data(), kMessage.size());
        EVP_MD_CTX_free(ctx);
        benchmark::DoNotOptimize(signature);
    }
    EVP_PKEY_free(key);
}

void PeerVerify(benchmark::State& state) {
    EVP_PKEY* key = PeerKey();
    uint8_t signature[64];
    // After the signing below, n holds the signature's real length, and the verifications pass
    // that length.
    size_t n = sizeof signature;
    EVP_MD_CTX* signer = EVP_MD_CTX_new();
    EVP_DigestSignInit(signer, nullptr, nullptr, nullptr, key);
    EVP_DigestSign(signer, signature, &n, kMessage.data(), kMessage.size());
    EVP_MD_CTX_free(signer);
    for (auto _ : state) {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key);
        // EVP_DigestVerify returns 1 only for a valid signature.
        if (EVP_DigestVerify(ctx, signature, n, kMessage.data(), kMessage.size()) != 1)
            state.SkipWithError("verification failed");
        EVP_MD_CTX_free(ctx);
    }
    EVP_PKEY_free(key);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace juv;
    const auto add = [](const char* name, void (*run)(benchmark::State&)) {
        benchmark::RegisterBenchmark(name, run)->Repetitions(juvbench::Repeats(5));
    };
    add("Ours/Ed25519_KeyGen", OursKeyGen);
    add("OpenSSL/Ed25519_KeyGen", PeerKeyGen);
    add("Ours/Ed25519_Sign", OursSign<32, Ed25519_GenerateKeyPair, Ed25519_Sign>);
    add("OpenSSL/Ed25519_Sign", PeerSign);
    add("Ours/Ed25519_Verify", OursVerify<32, Ed25519_GenerateKeyPair, Ed25519_Sign, Ed25519_Verify>);
    add("OpenSSL/Ed25519_Verify", PeerVerify);
    // KeySize 64 serves Ed511187: 64-byte keys and 128-byte signatures.
    add("Ours/Ed511187_Sign", OursSign<64, Ed511187_GenerateKeyPair, Ed511187_Sign>);
    add("Ours/Ed511187_Verify", OursVerify<64, Ed511187_GenerateKeyPair, Ed511187_Sign, Ed511187_Verify>);
    return juvbench::RunWithRatios(argc, argv,
                                   {"Ed25519 and Ed511187, 256-byte message", "OpenSSL", juvbench::Measure::Time});
}
