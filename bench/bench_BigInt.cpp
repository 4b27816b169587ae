// Modular exponentiation with full-size odd moduli and exponents: ours (BigInt_ModExp2, the
// private-key path, as "ModExp.constant_time", and BigInt_ModExp) beside GMP's mpz_powm_sec in the
// same run; the last lines give each time ratio.
#include <benchmark/benchmark.h>
#include <gmp.h>

#include "bench/BenchSupport.h"
#include "crypto/BigInt.h"
#include "crypto/BigIntModExp.h"

using namespace juv;

namespace {

// x, e and m of `bits` bits each (m odd with its top bit set, x below m), the same for every run.
struct Operands {
    mpz_t x, e, m;
    explicit Operands(int bits) {
        gmp_randstate_t state;
        gmp_randinit_default(state);
        gmp_randseed_ui(state, static_cast<unsigned long>(bits));
        mpz_inits(x, e, m, nullptr);
        mpz_urandomb(m, state, bits);
        mpz_setbit(m, bits - 1);
        mpz_setbit(m, 0);
        mpz_urandomb(e, state, bits);
        mpz_setbit(e, bits - 1);
        mpz_urandomb(x, state, bits);
        mpz_mod(x, x, m);
        gmp_randclear(state);
    }
    ~Operands() { mpz_clears(x, e, m, nullptr); }
};

BigInt ToBigInt(mpz_srcptr v, int bits) {
    BigInt r;
    BigInt_Init(&r, static_cast<uint32_t>(bits / 16));
    size_t written = 0;
    mpz_export(r.words, &written, -1, sizeof(uint16_t), 0, 0, v);
    return r;
}

void Ours(benchmark::State& state, int (*power)(const BigInt&, const BigInt&, const BigInt&, BigInt*)) {
    const int bits = static_cast<int>(state.range(0));
    Operands ops(bits);
    const BigInt x = ToBigInt(ops.x, bits), e = ToBigInt(ops.e, bits), m = ToBigInt(ops.m, bits);
    BigInt r;
    mpz_t check, want;
    mpz_inits(check, want, nullptr);
    power(x, e, m, &r);
    mpz_import(check, r.count, -1, sizeof(uint16_t), 0, 0, r.words);
    mpz_powm_sec(want, ops.x, ops.e, ops.m);
    if (mpz_cmp(check, want) != 0) state.SkipWithError("result differs from GMP");
    mpz_clears(check, want, nullptr);
    for (auto _ : state) {
        power(x, e, m, &r);
        benchmark::DoNotOptimize(r.words);
    }
}

void GmpPowmSec(benchmark::State& state) {
    Operands ops(static_cast<int>(state.range(0)));
    mpz_t r;
    mpz_init(r);
    for (auto _ : state) {
        mpz_powm_sec(r, ops.x, ops.e, ops.m);
        benchmark::DoNotOptimize(r);
    }
    mpz_clear(r);
}

void Sizes(benchmark::internal::Benchmark* b) {
    juvbench::Args(b, {2048, 4096});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(Ours, ModExp.constant_time, BigInt_ModExp2)->Apply(Sizes);
BENCHMARK_CAPTURE(Ours, ModExp, BigInt_ModExp)->Apply(Sizes);
BENCHMARK(GmpPowmSec)->Name("GMP/ModExp")->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
    return juvbench::RunWithRatios(argc, argv,
                                   {"Modular exponentiation (GMP: mpz_powm_sec)", "GMP", juvbench::Measure::Time});
}
