// SHA3-256 throughput of our sponge (detected and portable permutation) beside OpenSSL's EVP in one run,
// on 16 KiB and 16 MB messages; the closing lines give our throughput over OpenSSL's.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "crypto/CpuFeatures.h"
#include "crypto/SHA3.h"

namespace {

const std::vector<uint8_t>& Message(size_t n) {
    static std::map<size_t, std::vector<uint8_t>> messages;
    auto& m = messages[n];
    if (m.size() != n) {
        m.resize(n);
        for (size_t i = 0; i < n; ++i) m[i] = static_cast<uint8_t>(i * 131 + 7);
    }
    return m;
}

void Ours(benchmark::State& state, bool portable) {
    juv::ForcePortableCrypto(portable);
    const auto& msg = Message(static_cast<size_t>(state.range(0)));
    uint8_t digest[32];
    for (auto _ : state) {
        juv::SHA3_256(msg.data(), static_cast<uint32_t>(msg.size()), digest);
        benchmark::DoNotOptimize(digest);
    }
    juv::ForcePortableCrypto(false);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Ours(benchmark::State& state) { Ours(state, false); }
void BM_OursPortable(benchmark::State& state) { Ours(state, true); }

void BM_OpenSSL(benchmark::State& state) {
    const auto& msg = Message(static_cast<size_t>(state.range(0)));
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
BENCHMARK(BM_Ours)->Arg(16384)->Arg(16000000)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_OursPortable)->Arg(16384)->Arg(16000000)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_OpenSSL)->Arg(16384)->Arg(16000000)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps each run's throughput so the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            const auto it = run.counters.find("bytes_per_second");
            if (run.aggregate_name != "median" || it == run.counters.end()) continue;
            rates_[run.run_name.function_name + "/" + run.run_name.args] = it->second.value;
        }
    }

    void PrintRatios() const {
        for (const char* size : {"16384", "16000000"}) {
            const double openssl = Rate("BM_OpenSSL/", size);
            if (openssl <= 0) continue;
            std::printf("SHA3-256 of %s bytes: ours %.1f MB/s (%.2fx OpenSSL), portable %.1f MB/s (%.2fx), "
                        "OpenSSL %.1f MB/s\n",
                        size, Rate("BM_Ours/", size) / 1e6, Rate("BM_Ours/", size) / openssl,
                        Rate("BM_OursPortable/", size) / 1e6, Rate("BM_OursPortable/", size) / openssl,
                        openssl / 1e6);
        }
    }

private:
    double Rate(const std::string& name, const char* size) const {
        const auto it = rates_.find(name + size);
        return it == rates_.end() ? 0 : it->second;
    }

    std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
