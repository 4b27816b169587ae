// SHA-256 and SHA-512 throughput, ours beside OpenSSL's EVP digests in the same run, on 16 KiB and
// 16 MB buffers; the last lines give each ratio (ours / OpenSSL, best of the repetitions).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "crypto/CpuFeatures.h"
#include "crypto/SHA2.h"

namespace {

const std::vector<uint8_t>& Input(size_t n) {
    static std::map<size_t, std::vector<uint8_t>> inputs;
    auto& data = inputs[n];
    if (data.size() != n) {
        data.resize(n);
        for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i * 131 + 7);
    }
    return data;
}

void Ours(benchmark::State& state, uint32_t bits, bool portable) {
    const auto& data = Input(static_cast<size_t>(state.range(0)));
    uint8_t out[64];
    juv::ForcePortableCrypto(portable);
    for (auto _ : state) {
        juv::SHA2Hash(data.data(), static_cast<uint32_t>(data.size()), bits, out);
        benchmark::DoNotOptimize(out);
    }
    juv::ForcePortableCrypto(false);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void OpenSSL(benchmark::State& state, uint32_t bits) {
    const auto& data = Input(static_cast<size_t>(state.range(0)));
    const EVP_MD* md = bits == 256 ? EVP_sha256() : EVP_sha512();
    uint8_t out[64];
    unsigned len = 0;
    for (auto _ : state) {
        EVP_Digest(data.data(), data.size(), out, &len, md, nullptr);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// Prints the usual table and keeps the best throughput of each benchmark for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            auto found = run.counters.find("bytes_per_second");
            if (found == run.counters.end()) continue;
            double& best = best_[run.run_name.function_name + "/" + run.run_name.args];
            best = std::max(best, found->second.value);
        }
    }

    void PrintRatio(const std::string& ours, const std::string& peer, const std::string& size) const {
        const auto a = best_.find(ours + "/" + size), b = best_.find(peer + "/" + size);
        if (a == best_.end() || b == best_.end() || b->second <= 0) return;
        std::printf("%-16s %10s bytes: ours %8.1f MB/s, OpenSSL %8.1f MB/s, ratio %.2f\n", ours.c_str(),
                    size.c_str(), a->second / 1e6, b->second / 1e6, a->second / b->second);
    }

private:
    std::map<std::string, double> best_;
};

const char* const kSizes[] = {"16384", "16000000"};

}  // namespace

int main(int argc, char** argv) {
    struct Entry {
        const char* ours;
        const char* peer;
        uint32_t bits;
        bool portable;
    };
    const Entry entries[] = {{"SHA256", "OpenSSL_SHA256", 256, false},
                             {"SHA256_portable", "OpenSSL_SHA256", 256, true},
                             {"SHA512", "OpenSSL_SHA512", 512, false},
                             {"SHA512_portable", "OpenSSL_SHA512", 512, true}};
    for (const auto& e : entries) {
        benchmark::RegisterBenchmark(e.ours, Ours, e.bits, e.portable)->Arg(16384)->Arg(16000000)->Repetitions(5);
        if (!e.portable)
            benchmark::RegisterBenchmark(e.peer, OpenSSL, e.bits)->Arg(16384)->Arg(16000000)->Repetitions(5);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nFast paths: SHA-NI for SHA-256 %s, AVX2 with BMI2 for SHA-512 %s\n", juv::Cpu().sha ? "yes" : "no",
                juv::Cpu().avx2 && juv::Cpu().bmi2 ? "yes" : "no");
    for (const char* size : kSizes)
        for (const auto& e : entries) reporter.PrintRatio(e.ours, e.peer, size);
    benchmark::Shutdown();
}
