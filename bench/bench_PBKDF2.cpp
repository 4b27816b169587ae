// PBKDF2-HMAC-SHA-256 with the program's parameters (32-byte salt, 10,000 iterations, 32-byte key),
// ours beside OpenSSL's PKCS5_PBKDF2_HMAC in the same run; the last line gives the speed ratio
// (OpenSSL's time per derivation / ours, best of the repetitions: above 1 means ours is faster).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <string>

#include "bench/BenchSupport.h"
#include "crypto/CpuFeatures.h"
#include "crypto/PBKDF2.h"

namespace {

constexpr uint32_t kIterations = 10000;
const char kPassword[] = "correct horse battery staple";
const uint8_t kSalt[32] = {0x5A, 0x17, 0x33, 0x9C, 0x01, 0xFE, 0x42, 0x88, 0x10, 0x20, 0x30,
                           0x40, 0x50, 0x60, 0x70, 0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6,
                           0xF7, 0x08, 0x19, 0x2A, 0x3B, 0x4C, 0x5D, 0x6E, 0x7F, 0x00};

void Ours(benchmark::State& state, bool portable) {
    // The choice of path holds for this whole run and is turned back off after the loop, so the
    // OpenSSL case and the other capture of Ours start on the detected path.
    juv::ForcePortableCrypto(portable);
    uint8_t key[32];
    for (auto _ : state) {
        // The password length leaves out the terminating NUL: sizeof gives 29 for these 28
        // characters, so both sides hash exactly 28 bytes, and OpenSSL's call below uses the same
        // length.
        juv::PBKDF2Derive(reinterpret_cast<const uint8_t*>(kPassword), sizeof kPassword - 1, kSalt, sizeof kSalt,
                          kIterations, juv::kHashFamilySHA2, 256, 256, key);
        // Keeps the derived key observable, so the compiler cannot drop the derivation as unused.
        benchmark::DoNotOptimize(key);
    }
    juv::ForcePortableCrypto(false);
}

void OpenSSL(benchmark::State& state) {
    uint8_t key[32];
    for (auto _ : state) {
        // The same password, salt and iteration count as ours; sizeof key asks for 32 output
        // bytes, the size ours fills.
        PKCS5_PBKDF2_HMAC(kPassword, sizeof kPassword - 1, kSalt, sizeof kSalt, kIterations, EVP_sha256(), sizeof key,
                          key);
        benchmark::DoNotOptimize(key);
    }
}

// The captured false or true becomes Ours' portable argument; the ".portable" name keeps the two
// captures apart in the report.
BENCHMARK_CAPTURE(Ours, PBKDF2_SHA256, false)->Unit(benchmark::kMillisecond)->Repetitions(juvbench::Repeats(5));
BENCHMARK_CAPTURE(Ours, PBKDF2_SHA256.portable, true)->Unit(benchmark::kMillisecond)->Repetitions(juvbench::Repeats(5));
BENCHMARK(OpenSSL)->Name("OpenSSL/PBKDF2_SHA256")->Unit(benchmark::kMillisecond)->Repetitions(juvbench::Repeats(5));

}  // namespace

int main(int argc, char** argv) {
    // The title records whether the CPU reports the SHA instructions, so a reader knows which of
    // our paths the unforced case took.
    const std::string title = std::string("PBKDF2-HMAC-SHA-256, 10,000 iterations (fast path: SHA-NI ") +
                              (juv::Cpu().sha ? "yes" : "no") + ")";
    return juvbench::RunWithRatios(argc, argv,
                                   {title, "OpenSSL", juvbench::Measure::Time, juvbench::Statistic::Best, true});
}
