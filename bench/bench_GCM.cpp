// AES-256-GCM (12-byte IV, 16 bytes of additional data, 128-bit tag) beside OpenSSL's EVP doing the
// same job (key set-up, encryption or decryption with the tag check) in the same run, and AES-256-CMAC
// beside OpenSSL's EVP_MAC CMAC for information; the ratios are printed last.
#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "crypto/CMAC.h"
#include "crypto/CpuFeatures.h"
#include "crypto/GCM.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The same key, IV and additional data serve every call, so ours and OpenSSL's work on identical
// inputs: a 256-bit key, a 96-bit IV and 128 bits of AAD.
const uint8_t kKey[32] = {0x60, 0x3d, 0xeb, 0x10, 0x15, 0xca, 0x71, 0xbe, 0x2b, 0x73, 0xae,
                          0xf0, 0x85, 0x7d, 0x77, 0x81, 0x1f, 0x35, 0x2c, 0x07, 0x3b, 0x61,
                          0x08, 0xd7, 0x2d, 0x98, 0x10, 0xa3, 0x09, 0x14, 0xdf, 0xf4};
const uint8_t kIV[12] = {0xca, 0xfe, 0xba, 0xbe, 0xfa, 0xce, 0xdb, 0xad, 0xde, 0xca, 0xf8, 0x88};
const uint8_t kAAD[16] = {0xfe, 0xed, 0xfa, 0xce, 0xde, 0xad, 0xbe, 0xef,
                          0xfe, 0xed, 0xfa, 0xce, 0xde, 0xad, 0xbe, 0xef};

// Ciphertext and tag of n plain bytes, by our encryptor.
struct Sealed {
    Bytes cipher;
    uint8_t tag[16];
};

// Sealed with our encryptor before any timing, so both decryption benchmarks, ours and OpenSSL's,
// check the same ciphertext and tag; OpenSSL's run fails if it rejects our output.
Sealed Seal(size_t n) {
    const Bytes& plain = juvbench::Pattern(n);
    Sealed s{Bytes(n), {}};
    // Our API takes lengths in bits: 128 of AAD, a 256-bit key, a 96-bit IV and a 128-bit tag.
    juv::AESGCMEncryptBuffer(plain.data(), static_cast<uint32_t>(n), kAAD, 128, s.cipher.data(), kKey, 256, kIV, 96,
                             s.tag, 128);
    return s;
}

// Ours, on the fast path (AES-NI and PCLMULQDQ where present) or forced onto the portable one.
void Ours(benchmark::State& state, bool encrypt, bool portable) {
    // Set before Seal, so with portable true the sealed input is also made on the portable path.
    juv::ForcePortableCrypto(portable);
    const auto n = static_cast<size_t>(state.range(0));
    const Sealed sealed = Seal(n);
    const Bytes& plain = juvbench::Pattern(n);
    Bytes out(n);
    uint8_t tag[16];
    for (auto _ : state) {
        const auto length = static_cast<uint32_t>(n);
        // Decryption recomputes the tag and checks it against sealed.tag; a nonzero return in
        // either direction fails the run.
        const int rc = encrypt ? juv::AESGCMEncryptBuffer(plain.data(), length, kAAD, 128, out.data(), kKey, 256, kIV,
                                                          96, tag, 128)
                               : juv::AESGCMDecryptBuffer(sealed.cipher.data(), length, kAAD, 128, out.data(), kKey,
                                                          256, kIV, 96, sealed.tag, 128);
        if (rc != 0) state.SkipWithError("GCM failed");
        benchmark::DoNotOptimize(out.data());
    }
    // Restored so that the benchmarks registered after this one run on the fast path again.
    juv::ForcePortableCrypto(false);
    // n bytes per iteration, so the report shows throughput.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

void OpenSSL(benchmark::State& state, bool encrypt) {
    const auto n = static_cast<size_t>(state.range(0));
    const Sealed sealed = Seal(n);
    const Bytes& plain = juvbench::Pattern(n);
    Bytes out(n);
    uint8_t tag[16];
    // One context is reused across iterations and freed by the unique_ptr when the function
    // returns.
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    for (auto _ : state) {
        int n1 = 0, n2 = 0, ok = 0;
        if (encrypt) {
            // The key and IV are set again on each iteration, so key set-up is timed, as it is for
            // our calls, which take the key every time. The first update, with a null output,
            // feeds the 16 bytes of AAD. For GCM the final call writes no more bytes, and the tag
            // is read after it.
            ok = EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, kKey, kIV) == 1 &&
                 EVP_EncryptUpdate(ctx.get(), nullptr, &n1, kAAD, 16) == 1 &&
                 EVP_EncryptUpdate(ctx.get(), out.data(), &n1, plain.data(), static_cast<int>(n)) == 1 &&
                 EVP_EncryptFinal_ex(ctx.get(), out.data() + n1, &n2) == 1 &&
                 EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, tag) == 1;
        } else {
            ok = EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, kKey, kIV) == 1 &&
                 EVP_DecryptUpdate(ctx.get(), nullptr, &n1, kAAD, 16) == 1 &&
                 EVP_DecryptUpdate(ctx.get(), out.data(), &n1, sealed.cipher.data(), static_cast<int>(n)) == 1 &&
                 EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, const_cast<uint8_t*>(sealed.tag)) == 1 &&
                 EVP_DecryptFinal_ex(ctx.get(), out.data() + n1, &n2) == 1;
        }
        if (!ok) state.SkipWithError("OpenSSL failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

void OursCMAC(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    const Bytes& data = juvbench::Pattern(n);
    uint8_t tag[16];
    for (auto _ : state) {
        if (juv::AESCMAC(data.data(), static_cast<uint32_t>(n), kKey, 256, tag, 128) != 0)
            state.SkipWithError("CMAC failed");
        benchmark::DoNotOptimize(tag);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

void OpenSSLCMAC(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    const Bytes& data = juvbench::Pattern(n);
    // The MAC and its context are made once, outside the timing; each iteration initializes the
    // context again with the key.
    std::unique_ptr<EVP_MAC, decltype(&EVP_MAC_free)> mac(EVP_MAC_fetch(nullptr, "CMAC", nullptr), EVP_MAC_free);
    std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> ctx(EVP_MAC_CTX_new(mac.get()), EVP_MAC_CTX_free);
    // "AES-256-CBC" selects AES-256 as CMAC's cipher, to match the 32-byte key. The array is
    // writable because OSSL_PARAM_construct_utf8_string takes a non-const pointer.
    char cipher[] = "AES-256-CBC";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_CIPHER, cipher, 0),
                                 OSSL_PARAM_construct_end()};
    uint8_t tag[16];
    for (auto _ : state) {
        size_t length = 0;
        const bool ok = EVP_MAC_init(ctx.get(), kKey, 32, params) == 1 &&
                        EVP_MAC_update(ctx.get(), data.data(), n) == 1 &&
                        EVP_MAC_final(ctx.get(), tag, &length, sizeof tag) == 1;
        if (!ok) state.SkipWithError("OpenSSL failed");
        benchmark::DoNotOptimize(tag);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

void Sizes(benchmark::internal::Benchmark* b) {
    // Two input sizes, 16 KiB and 16,000,000 bytes, are handed to juvbench::Args, and times are
    // shown in microseconds.
    juvbench::Args(b, {16 * 1024, 16000000});
    b->Unit(benchmark::kMicrosecond);
}

// BENCHMARK_CAPTURE names these "Ours/GCMEncrypt" and so on, sharing each suffix with an OpenSSL
// entry. The .portable runs have no OpenSSL partner.
BENCHMARK_CAPTURE(Ours, GCMEncrypt, true, false)->Apply(Sizes);
BENCHMARK_CAPTURE(OpenSSL, GCMEncrypt, true)->Apply(Sizes);
BENCHMARK_CAPTURE(Ours, GCMDecrypt, false, false)->Apply(Sizes);
BENCHMARK_CAPTURE(OpenSSL, GCMDecrypt, false)->Apply(Sizes);
BENCHMARK_CAPTURE(Ours, GCMEncrypt.portable, true, true)->Apply(Sizes);
BENCHMARK_CAPTURE(Ours, GCMDecrypt.portable, false, true)->Apply(Sizes);
BENCHMARK(OursCMAC)->Name("Ours/CMAC")->Apply(Sizes);
BENCHMARK(OpenSSLCMAC)->Name("OpenSSL/CMAC")->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
    return juvbench::RunWithRatios(argc, argv, {"AES-256-GCM and AES-256-CMAC", "OpenSSL"});
}
