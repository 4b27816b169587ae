// Runtime detection of the instructions behind the fast paths (AES-NI, PCLMULQDQ, SHA-NI, AVX2, BMI1/BMI2/ADX).
// Every fast path has a portable twin that gives identical results; tests run both.
#pragma once

namespace juv {

struct CpuFeatures {
    bool aesni = false;
    bool pclmul = false;
    bool sha = false;
    bool avx2 = false;
    bool bmi1 = false;
    bool bmi2 = false;
    bool adx = false;
};

// What this processor offers, unless the portable paths are forced.
const CpuFeatures& Cpu();

// Tests turn every fast path off (true) and on again (false) to compare both paths.
void ForcePortableCrypto(bool portable);

}  // namespace juv
