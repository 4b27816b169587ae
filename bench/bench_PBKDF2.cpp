// PBKDF2-HMAC-SHA-256 with the program's parameters (32-byte salt, 10,000 iterations, 32-byte key),
// ours beside OpenSSL's PKCS5_PBKDF2_HMAC in the same run; the last line gives the speed ratio
// (OpenSSL's time per derivation / ours, best of the repetitions: above 1 means ours is faster).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <string>

#include "crypto/CpuFeatures.h"
#include "crypto/PBKDF2.h"

namespace {

constexpr uint32_t kIterations = 10000;
const char kPassword[] = "correct horse battery staple";
const uint8_t kSalt[32] = {0x5A, 0x17, 0x33, 0x9C, 0x01, 0xFE, 0x42, 0x88, 0x10, 0x20, 0x30,
                           0x40, 0x50, 0x60, 0x70, 0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6,
                           0xF7, 0x08, 0x19, 0x2A, 0x3B, 0x4C, 0x5D, 0x6E, 0x7F, 0x00};

void Ours(benchmark::State& state, bool portable) {
    juv::ForcePortableCrypto(portable);
    uint8_t key[32];
    for (auto _ : state) {
        juv::PBKDF2Derive(reinterpret_cast<const uint8_t*>(kPassword), sizeof kPassword - 1, kSalt, sizeof kSalt,
                          kIterations, juv::kHashFamilySHA2, 256, 256, key);
        benchmark::DoNotOptimize(key);
    }
    juv::ForcePortableCrypto(false);
}

void OpenSSL(benchmark::State& state) {
    uint8_t key[32];
    for (auto _ : state) {
        PKCS5_PBKDF2_HMAC(kPassword, sizeof kPassword - 1, kSalt, sizeof kSalt, kIterations, EVP_sha256(), sizeof key,
                          key);
        benchmark::DoNotOptimize(key);
    }
}

// Prints the usual table and keeps the best time of each benchmark for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            double& best = best_[run.run_name.function_name];
            if (best == 0 || seconds < best) best = seconds;
        }
    }

    void PrintRatio(const std::string& ours, const std::string& peer) const {
        const auto a = best_.find(ours), b = best_.find(peer);
        if (a == best_.end() || b == best_.end() || a->second <= 0) return;
        std::printf("%-22s ours %7.3f ms, OpenSSL %7.3f ms per derivation, speed ratio %.2f\n", ours.c_str(),
                    a->second * 1e3, b->second * 1e3, b->second / a->second);
    }

private:
    std::map<std::string, double> best_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("PBKDF2_SHA256", Ours, false)->Unit(benchmark::kMillisecond)->Repetitions(5);
    benchmark::RegisterBenchmark("PBKDF2_SHA256_portable", Ours, true)->Unit(benchmark::kMillisecond)->Repetitions(5);
    benchmark::RegisterBenchmark("OpenSSL_PBKDF2_SHA256", OpenSSL)->Unit(benchmark::kMillisecond)->Repetitions(5);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nFast path: SHA-NI for SHA-256 %s\n", juv::Cpu().sha ? "yes" : "no");
    reporter.PrintRatio("PBKDF2_SHA256", "OpenSSL_PBKDF2_SHA256");
    reporter.PrintRatio("PBKDF2_SHA256_portable", "OpenSSL_PBKDF2_SHA256");
    benchmark::Shutdown();
}
