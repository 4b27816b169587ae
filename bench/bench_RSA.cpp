// RSA-2048 private operations and key generation: ours (the key-pair object: blinded CRT with the
// factors recovered once from n, e and d, each result checked; provable primes, one built on a worker
// thread) beside OpenSSL's EVP_PKEY (PSS and OAEP over SHA-256, CRT, blinding; its own key
// generation) in the same run. The last lines give the medians, the spread of the key generations and the ratios.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/BenchSupport.h"
#include "crypto/RSAKeyPair.h"
#include "crypto/RSAPubKey.h"

using namespace juv;

namespace {

constexpr uint32_t kBytes = 256;

// One key of ours for every benchmark, with a ciphertext of a 32-byte key and a digest to sign.
struct OurKey {
    TRSAKeyPair pair{0};
    uint8_t digest[32] = {1, 2, 3};
    uint8_t ciphertext[kBytes] = {};

    OurKey() {
        pair.Generate();
        uint8_t n[kBytes], e[32];
        pair.GetPublic(n, e);
        TRSAPubKey pub(0);
        pub.SetKey(n, e);
        pub.Encrypt(digest, sizeof digest, "", ciphertext);
    }
};

OurKey& Ours() {
    static OurKey key;
    return key;
}

struct PkeyDeleter {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct CtxDeleter {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;
using Ctx = std::unique_ptr<EVP_PKEY_CTX, CtxDeleter>;

Pkey OpenSSLKey() { return Pkey(EVP_RSA_gen(2048)); }

Ctx SignContext(EVP_PKEY* key) {
    Ctx ctx(EVP_PKEY_CTX_new(key, nullptr));
    EVP_PKEY_sign_init(ctx.get());
    EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PSS_PADDING);
    EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256());
    return ctx;
}

Ctx OaepContext(EVP_PKEY* key, bool decrypt) {
    Ctx ctx(EVP_PKEY_CTX_new(key, nullptr));
    if (decrypt) {
        EVP_PKEY_decrypt_init(ctx.get());
    } else {
        EVP_PKEY_encrypt_init(ctx.get());
    }
    EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING);
    EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha256());
    return ctx;
}

void BM_OursSign(benchmark::State& state) {
    OurKey& key = Ours();
    uint8_t signature[kBytes];
    for (auto _ : state) {
        key.pair.Sign(key.digest, sizeof key.digest, signature);
        benchmark::DoNotOptimize(signature);
    }
    if (key.pair.GetError() != 0) state.SkipWithError("sign failed");
}

void BM_OursDecrypt(benchmark::State& state) {
    OurKey& key = Ours();
    uint8_t out[32];
    uint32_t length = 0;
    for (auto _ : state) {
        key.pair.Decrypt(key.ciphertext, "", out, sizeof out, &length);
        benchmark::DoNotOptimize(out);
    }
    if (key.pair.GetError() != 0) state.SkipWithError("decrypt failed");
}

void BM_OursKeyGen(benchmark::State& state) {
    for (auto _ : state) {
        TRSAKeyPair pair(0);
        pair.Generate();
        if (pair.GetError() != 0) state.SkipWithError("generation failed");
    }
}

void BM_OpenSSLSign(benchmark::State& state) {
    const Pkey key = OpenSSLKey();
    const Ctx ctx = SignContext(key.get());
    const uint8_t digest[32] = {1, 2, 3};
    uint8_t signature[kBytes];
    for (auto _ : state) {
        size_t length = sizeof signature;
        if (EVP_PKEY_sign(ctx.get(), signature, &length, digest, sizeof digest) != 1)
            state.SkipWithError("sign failed");
        benchmark::DoNotOptimize(signature);
    }
}

void BM_OpenSSLDecrypt(benchmark::State& state) {
    const Pkey key = OpenSSLKey();
    const Ctx enc = OaepContext(key.get(), false), dec = OaepContext(key.get(), true);
    const uint8_t secret[32] = {1, 2, 3};
    uint8_t ciphertext[kBytes], out[kBytes];
    size_t cLength = sizeof ciphertext;
    EVP_PKEY_encrypt(enc.get(), ciphertext, &cLength, secret, sizeof secret);
    for (auto _ : state) {
        size_t length = sizeof out;
        if (EVP_PKEY_decrypt(dec.get(), out, &length, ciphertext, cLength) != 1) state.SkipWithError("decrypt failed");
        benchmark::DoNotOptimize(out);
    }
}

void BM_OpenSSLKeyGen(benchmark::State& state) {
    for (auto _ : state) {
        const Pkey key = OpenSSLKey();
        if (!key) state.SkipWithError("generation failed");
    }
}

// Key generation times vary with the luck of the prime search: one key per repetition, many of them.
constexpr int kKeyGenRuns = 31;

void Repeated(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->Repetitions(juvbench::Repeats(5))->UseRealTime();
}
void OneKeyEach(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(juvbench::Repeats(kKeyGenRuns))->UseRealTime();
}

BENCHMARK(BM_OursSign)->Name("Ours/Sign")->Apply(Repeated);
BENCHMARK(BM_OpenSSLSign)->Name("OpenSSL/Sign")->Apply(Repeated);
BENCHMARK(BM_OursDecrypt)->Name("Ours/Decrypt")->Apply(Repeated);
BENCHMARK(BM_OpenSSLDecrypt)->Name("OpenSSL/Decrypt")->Apply(Repeated);
BENCHMARK(BM_OursKeyGen)->Name("Ours/KeyGen")->Apply(OneKeyEach);
BENCHMARK(BM_OpenSSLKeyGen)->Name("OpenSSL/KeyGen")->Apply(OneKeyEach);

// The value at fraction f of the sorted times.
double At(const std::vector<double>& sorted, double f) {
    return sorted[static_cast<size_t>(f * static_cast<double>(sorted.size() - 1) + 0.5)];
}

// Key generation times spread widely: the quartiles of each side.
void PrintKeyGenSpread(const juvbench::RatioReporter& reporter) {
    const char* const sides[][2] = {{"Ours/KeyGen", "ours"}, {"OpenSSL/KeyGen", "OpenSSL"}};
    for (const auto& [name, side] : sides) {
        std::vector<double> ms = reporter.Repetitions(name);
        if (ms.empty()) continue;
        std::sort(ms.begin(), ms.end());
        for (double& t : ms) t *= 1e3;
        std::printf("  KeyGen %s over %zu keys: min %.1f, quartiles %.1f / %.1f / %.1f, max %.1f ms\n", side, ms.size(),
                    ms.front(), At(ms, 0.25), At(ms, 0.5), At(ms, 0.75), ms.back());
    }
}

}  // namespace

int main(int argc, char** argv) {
    return juvbench::RunWithRatios(
        argc, argv,
        {"RSA-2048 (sign: PSS, decrypt: OAEP)", "OpenSSL", juvbench::Measure::Time, juvbench::Statistic::Median},
        PrintKeyGenSpread);
}
