// SHA-256 and SHA-512 throughput, ours beside OpenSSL's EVP digests in the same run, on 16 KiB and
// 16 MB buffers; the last lines give each ratio (ours / OpenSSL, best of the repetitions).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <string>

#include "bench/BenchSupport.h"
#include "crypto/CpuFeatures.h"
#include "crypto/SHA2.h"

namespace {

void Ours(benchmark::State& state, uint32_t bits, bool portable) {
    // The buffer is fetched before the loop, so making it is never timed; state.range(0) is one of
    // the two sizes given in Sizes.
    const auto& data = juvbench::Pattern(static_cast<size_t>(state.range(0)));
    // 64 bytes hold the longer SHA-512 digest, so one buffer serves both widths.
    uint8_t out[64];
    juv::ForcePortableCrypto(portable);
    for (auto _ : state) {
        juv::SHA2Hash(data.data(), static_cast<uint32_t>(data.size()), bits, out);
        benchmark::DoNotOptimize(out);
    }
    juv::ForcePortableCrypto(false);
    // Throughput comes from iterations times buffer size: for example, 100 iterations over 16384
    // bytes count 1,638,400 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void OpenSSL(benchmark::State& state, uint32_t bits) {
    const auto& data = juvbench::Pattern(static_cast<size_t>(state.range(0)));
    // Any width other than 256 selects SHA-512.
    const EVP_MD* md = bits == 256 ? EVP_sha256() : EVP_sha512();
    uint8_t out[64];
    unsigned len = 0;
    for (auto _ : state) {
        EVP_Digest(data.data(), data.size(), out, &len, md, nullptr);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void Sizes(benchmark::internal::Benchmark* b) {
    // Each case runs once on a 16 KiB buffer and once on a 16,000,000-byte one, so per-call
    // overhead and sustained speed both show.
    juvbench::Args(b, {16384, 16000000});
    b->Repetitions(juvbench::Repeats(5));
}

BENCHMARK_CAPTURE(Ours, SHA256, 256, false)->Apply(Sizes);
BENCHMARK_CAPTURE(OpenSSL, SHA256, 256)->Apply(Sizes);
BENCHMARK_CAPTURE(Ours, SHA256.portable, 256, true)->Apply(Sizes);
BENCHMARK_CAPTURE(Ours, SHA512, 512, false)->Apply(Sizes);
BENCHMARK_CAPTURE(OpenSSL, SHA512, 512)->Apply(Sizes);
BENCHMARK_CAPTURE(Ours, SHA512.portable, 512, true)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
    // SHA-512's fast path is reported only when both AVX2 and BMI2 are present.
    const std::string paths = std::string("fast paths: SHA-NI for SHA-256 ") + (juv::Cpu().sha ? "yes" : "no") +
                              ", AVX2 with BMI2 for SHA-512 " + (juv::Cpu().avx2 && juv::Cpu().bmi2 ? "yes" : "no");
    return juvbench::RunWithRatios(argc, argv, {"SHA-256 and SHA-512 (" + paths + ")", "OpenSSL"});
}
