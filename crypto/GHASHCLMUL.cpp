// GHASH with PCLMULQDQ: eight blocks are multiplied by H^8 .. H^1 and summed before one reduction.
#include "crypto/GHASHCLMUL.h"

#include "crypto/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)

#include "crypto/GHASHCLMULField.h"

namespace juv {
namespace {

using namespace clmul;

// H^(k + 1) and its fold into the table.
JUV_CLMUL_INLINE void Keep(GHASHPowers* powers, size_t k, __m128i power) {
    _mm_store_si128(reinterpret_cast<__m128i*>(powers->h[k]), power);
    _mm_store_si128(reinterpret_cast<__m128i*>(powers->folded[k]), Fold(power));
}

JUV_CLMUL void Init(const uint8_t h[16], GHASHPowers* powers) {
    // H is primed once; each later power is the last one times that primed H, and since Reduce
    // takes one primed factor off, every power stays primed, for example h[1] holds H^2 primed.
    const __m128i h1 = Prime(LoadReversed(h)), folded1 = Fold(h1);
    __m128i power = h1;
    Keep(powers, 0, power);
    for (size_t k = 1; k < kGHASHPowers; ++k) {
        Wide w = Zero();
        MultiplyAdd(w, power, h1, folded1);
        power = Reduce(w);
        Keep(powers, k, power);
    }
}

JUV_CLMUL void Blocks(const GHASHPowers& powers, uint8_t y[16], const uint8_t* data, size_t n) {
    // y is byte-reversed for the carry-less instructions, and it is stored back in the same order.
    __m128i acc = LoadReversed(y);
    size_t i = 0;
    // Each full group of eight uses H^8 .. H^1 and one reduction; with n = 19, two groups.
    for (; i + kGHASHPowers <= n; i += kGHASHPowers) acc = HashBlocks(powers, acc, data + 16 * i, kGHASHPowers);
    // The rest, 1 to 7 blocks, uses the lower powers: 3 blocks use H^3 .. H^1.
    if (i < n) acc = HashBlocks(powers, acc, data + 16 * i, n - i);
    StoreReversed(y, acc);
}

constexpr GHASHCLMULEngine kCLMUL{Init, Blocks};

}  // namespace

// When this is null, GHASHKey uses the bitwise multiplier.
const GHASHCLMULEngine* GHASHCLMULEngineIfAvailable() { return Cpu().pclmul ? &kCLMUL : nullptr; }

}  // namespace juv

#else

namespace juv {

const GHASHCLMULEngine* GHASHCLMULEngineIfAvailable() { return nullptr; }

}  // namespace juv

#endif
