// A fixture whose tests run twice: on the portable code ("Portable") and on the fast paths the
// processor offers ("Native"), which must give identical results.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "crypto/CpuFeatures.h"

namespace juvtest {

class CryptoPaths : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { juv::ForcePortableCrypto(GetParam()); }
    void TearDown() override { juv::ForcePortableCrypto(false); }
};

inline std::string CryptoPathName(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "Portable" : "Native";
}

}  // namespace juvtest

#define JUV_INSTANTIATE_CRYPTO_PATHS(Fixture) \
    INSTANTIATE_TEST_SUITE_P(Paths, Fixture, ::testing::Values(true, false), juvtest::CryptoPathName)
