// AES-256-CBC with a random IV in front and PKCS#7 padding (the system's form), ours beside OpenSSL's
// EVP doing the same job (a fresh IV, key set-up, padding) in the same run; the ratios are printed last.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "crypto/AES.h"
#include "crypto/CpuFeatures.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The 256-bit key used by both sides, so each encrypts and decrypts under the same key.
const uint8_t kKey[32] = {0x60, 0x3d, 0xeb, 0x10, 0x15, 0xca, 0x71, 0xbe, 0x2b, 0x73, 0xae,
                          0xf0, 0x85, 0x7d, 0x77, 0x81, 0x1f, 0x35, 0x2c, 0x07, 0x3b, 0x61,
                          0x08, 0xd7, 0x2d, 0x98, 0x10, 0xa3, 0x09, 0x14, 0xdf, 0xf4};

// IV + ciphertext of n plain bytes, by our encryptor.
Bytes Cipher(size_t n) {
    const Bytes& plain = juvbench::Pattern(n);
    // The 32 spare bytes hold the 16-byte IV in front and up to one 16-byte padding block; for n =
    // 16384 that is 16 + 16384 + 16 = 16416.
    Bytes out(n + 32);
    uint32_t length = 0;
    juv::AESEncryptBuffer(plain.data(), static_cast<uint32_t>(n), out.data(), &length, kKey, 256, 1, nullptr, 1,
                          juv::kAESModeCBC);
    // Trimmed to the IV and ciphertext the encryptor reports, so decryption gets exactly one
    // message.
    out.resize(length);
    return out;
}

// Ours, on the fast path (AES-NI where present) or forced onto the portable one.
void Ours(benchmark::State& state, bool encrypt, bool portable) {
    // Set before the input is made, so that for the portable cases Cipher also encrypts on the
    // portable path.
    juv::ForcePortableCrypto(portable);
    const auto n = static_cast<size_t>(state.range(0));
    // The ciphertext is made before the loop, so only decryption is timed.
    const Bytes in = encrypt ? juvbench::Pattern(n) : Cipher(n);
    Bytes out(n + 32);
    uint32_t length = 0;
    for (auto _ : state) {
        const int rc = encrypt ? juv::AESEncryptBuffer(in.data(), static_cast<uint32_t>(in.size()), out.data(), &length,
                                                       kKey, 256, 1, nullptr, 1, juv::kAESModeCBC)
                               : juv::AESDecryptBuffer(in.data(), static_cast<uint32_t>(in.size()), out.data(), &length,
                                                       kKey, 256, 1, nullptr, 1, juv::kAESModeCBC);
        if (rc != 0) state.SkipWithError("AES failed");
        benchmark::DoNotOptimize(out.data());
    }
    // Reset so that benchmarks run after this one in the same process go back to the fast path.
    juv::ForcePortableCrypto(false);
    // Counts plain bytes only, leaving out the IV and padding, so both sides' throughputs measure
    // the same work.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

void OpenSSL(benchmark::State& state, bool encrypt) {
    const auto n = static_cast<size_t>(state.range(0));
    const Bytes in = encrypt ? juvbench::Pattern(n) : Cipher(n);
    Bytes out(n + 32);
    // One context serves every iteration; each Init call sets it up again, and the unique_ptr
    // frees it.
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    for (auto _ : state) {
        int n1 = 0, n2 = 0, ok = 0;
        if (encrypt) {
            // A fresh random IV for each message, as our encryptor makes one on each call.
            uint8_t iv[16];
            ok = RAND_bytes(iv, 16) == 1 && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, kKey, iv) == 1 &&
                 EVP_EncryptUpdate(ctx.get(), out.data(), &n1, in.data(), static_cast<int>(n)) == 1 &&
                 EVP_EncryptFinal_ex(ctx.get(), out.data() + n1, &n2) == 1;
        } else {
            // Decrypts the ciphertext from our encryptor: its first 16 bytes are the IV, and the
            // ciphertext follows them.
            ok = EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, kKey, in.data()) == 1 &&
                 EVP_DecryptUpdate(ctx.get(), out.data(), &n1, in.data() + 16, static_cast<int>(in.size() - 16)) == 1 &&
                 EVP_DecryptFinal_ex(ctx.get(), out.data() + n1, &n2) == 1;
        }
        if (!ok) state.SkipWithError("OpenSSL failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

void Sizes(benchmark::internal::Benchmark* b) {
    // The two plaintext lengths: 16 KiB and 16,000,000 bytes.
    juvbench::Args(b, {16 * 1024, 16000000});
    b->Unit(benchmark::kMicrosecond);
}

// Each of our cases carries the same case name as its OpenSSL peer, so the two can be paired in
// the closing ratios.
BENCHMARK_CAPTURE(Ours, Encrypt, true, false)->Apply(Sizes);
BENCHMARK_CAPTURE(OpenSSL, Encrypt, true)->Apply(Sizes);
BENCHMARK_CAPTURE(Ours, Decrypt, false, false)->Apply(Sizes);
BENCHMARK_CAPTURE(OpenSSL, Decrypt, false)->Apply(Sizes);
BENCHMARK_CAPTURE(Ours, Encrypt.portable, true, true)->Apply(Sizes);
BENCHMARK_CAPTURE(Ours, Decrypt.portable, false, true)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
    return juvbench::RunWithRatios(argc, argv, {"AES-256-CBC, random IV, padding", "OpenSSL"});
}
