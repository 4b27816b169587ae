// Shared by the RSA suites: the python oracle (tests/tools/rsa_oracle.py) and GMP views of our numbers.
#pragma once

#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "crypto/BigInt.h"
#include "support/TestSupport.h"

namespace rsatest {

using juvtest::Bytes;
using json = nlohmann::json;

// A key as the system stores it: bits / 8 bytes of n and d, 32 of e, least significant first.
struct KeyBytes {
    uint32_t bits = 0;
    Bytes n, e, d;
};

// Sends every request to the oracle in one run; the answers come back in the same order.
inline std::vector<json> AskOracle(const std::vector<json>& requests) {
    std::string input;
    for (const auto& r : requests) input += r.dump() + "\n";
    std::istringstream out(juvtest::RunPython("tools/rsa_oracle.py", {}, input));
    std::vector<json> answers;
    for (std::string line; std::getline(out, line);) answers.push_back(json::parse(line));
    EXPECT_EQ(answers.size(), requests.size());
    answers.resize(requests.size());
    return answers;
}

inline std::string HexOf(const Bytes& b) { return juvtest::Hex(b); }

inline Bytes BytesOf(const json& hex) { return juvtest::FromHex(hex.get<std::string>()); }

// Keys made by python3-cryptography (e = 65537), one per size, in one run.
inline std::vector<KeyBytes> OracleKeys(const std::vector<uint32_t>& sizes) {
    std::vector<json> requests;
    for (const uint32_t bits : sizes) requests.push_back({{"op", "keygen"}, {"bits", bits}});
    const auto answers = AskOracle(requests);
    std::vector<KeyBytes> keys;
    for (size_t i = 0; i < sizes.size(); ++i) {
        keys.push_back({sizes[i], BytesOf(answers[i]["n"]), BytesOf(answers[i]["e"]), BytesOf(answers[i]["d"])});
    }
    return keys;
}

// An mpz_t that clears itself.
struct Mpz {
    mpz_t v;
    Mpz() { mpz_init(v); }
    ~Mpz() { mpz_clear(v); }
    Mpz(const Mpz&) = delete;
    Mpz& operator=(const Mpz&) = delete;
    operator mpz_ptr() { return v; }
    operator mpz_srcptr() const { return v; }
};

inline void ToMpz(const Bytes& littleEndian, mpz_ptr out) {
    mpz_import(out, littleEndian.size(), -1, 1, 0, 0, littleEndian.data());
}

inline void ToMpz(const juv::BigInt& a, mpz_ptr out) { mpz_import(out, a.count, -1, sizeof(uint16_t), 0, 0, a.words); }

inline void HexToMpz(const json& hex, mpz_ptr out) { mpz_set_str(out, hex.get<std::string>().c_str(), 16); }

// What python3-cryptography recovers from n, e and d, checked with GMP: two primes whose product is
// n, of exactly the requested size, far enough apart, and e d = 1 modulo (p - 1)(q - 1).
inline void ExpectSoundKey(const KeyBytes& key, const json& factors) {
    SCOPED_TRACE(std::to_string(key.bits) + " bits");
    Mpz n, e, d, p, q, t, phi;
    ToMpz(key.n, n);
    ToMpz(key.e, e);
    ToMpz(key.d, d);
    HexToMpz(factors["p"], p);
    HexToMpz(factors["q"], q);
    EXPECT_EQ(mpz_sizeinbase(n, 2), key.bits);
    mpz_mul(t, p, q);
    EXPECT_EQ(mpz_cmp(t, n), 0);
    EXPECT_GT(mpz_probab_prime_p(p, 30), 0);
    EXPECT_GT(mpz_probab_prime_p(q, 30), 0);
    mpz_sub(t, p, q);
    mpz_abs(t, t);
    EXPECT_GT(mpz_sizeinbase(t, 2), key.bits / 2 - 100);
    EXPECT_TRUE(mpz_odd_p(e.v));
    EXPECT_GE(mpz_sizeinbase(e, 2), 17u) << "e > 2^16 (e is odd)";
    EXPECT_LE(mpz_sizeinbase(e, 2), 256u) << "e < 2^256";
    EXPECT_GT(mpz_probab_prime_p(e, 30), 0);
    mpz_sub_ui(p, p, 1);
    mpz_sub_ui(q, q, 1);
    mpz_mul(phi, p, q);
    mpz_mul(t, e, d);
    mpz_mod(t, t, phi);
    EXPECT_EQ(mpz_cmp_ui(t.v, 1), 0) << "d is the inverse of e modulo (p - 1)(q - 1)";
}

}  // namespace rsatest
