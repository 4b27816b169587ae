// SHA3-256 throughput of our sponge (detected and portable permutation) beside OpenSSL's EVP in one run,
// on 16 KiB and 16 MB messages; the closing lines give our throughput over OpenSSL's.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include "bench/BenchSupport.h"
#include "crypto/CpuFeatures.h"
#include "crypto/SHA3.h"

namespace {

void Ours(benchmark::State& state, bool portable) {
    juv::ForcePortableCrypto(portable);
    const auto& msg = juvbench::Pattern(static_cast<size_t>(state.range(0)));
    uint8_t digest[32];
    for (auto _ : state) {
        juv::SHA3_256(msg.data(), static_cast<uint32_t>(msg.size()), digest);
        benchmark::DoNotOptimize(digest);
    }
    juv::ForcePortableCrypto(false);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void OpenSSL(benchmark::State& state) {
    const auto& msg = juvbench::Pattern(static_cast<size_t>(state.range(0)));
    EVP_MD* md = EVP_MD_fetch(nullptr, "SHA3-256", nullptr);
    uint8_t digest[32];
    for (auto _ : state) {
        EVP_Digest(msg.data(), msg.size(), digest, nullptr, md, nullptr);
        benchmark::DoNotOptimize(digest);
    }
    EVP_MD_free(md);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// Medians of five repetitions, so a busy machine sways the ratio less.
void Sizes(benchmark::internal::Benchmark* b) {
    juvbench::Args(b, {16384, 16000000});
    b->Repetitions(juvbench::Repeats(5))->ReportAggregatesOnly(true);
}

BENCHMARK_CAPTURE(Ours, SHA3_256, false)->Apply(Sizes);
BENCHMARK_CAPTURE(Ours, SHA3_256.portable, true)->Apply(Sizes);
BENCHMARK(OpenSSL)->Name("OpenSSL/SHA3_256")->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
    return juvbench::RunWithRatios(argc, argv,
                                   {"SHA3-256", "OpenSSL", juvbench::Measure::Throughput, juvbench::Statistic::Median});
}
