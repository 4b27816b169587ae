// Signature fixtures ("seed:public key:message:signature" in hexadecimal, one case a line, "#" comments),
// a random source that hands out a chosen seed for the key generation tests, and the checks that the
// Edwards-curve signature suites share.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "crypto/Random.h"
#include "support/TestSupport.h"

namespace juvtest {

struct SignatureCase {
    Bytes seed, publicKey, message, signature;
};

inline std::vector<SignatureCase> ReadSignatureCases(const std::string& relative) {
    std::ifstream in(TestPath(relative));
    std::vector<SignatureCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream parts(line);
        std::string field;
        while (std::getline(parts, field, ':')) fields.push_back(field);
        if (fields.size() != 4) throw std::runtime_error("bad case line in " + relative);
        cases.push_back({FromHex(fields[0]), FromHex(fields[1]), FromHex(fields[2]), FromHex(fields[3])});
    }
    if (cases.empty()) throw std::runtime_error("no cases in " + relative);
    return cases;
}

// While alive, RandomBytes hands out the given bytes (repeated as needed), or fails when failing is set.
class FixedRandom {
public:
    explicit FixedRandom(const Bytes& bytes, bool failing = false) {
        bytes_ = bytes;
        failing_ = failing;
        previous_ = juv::SetRandomSource(&Source);
    }
    ~FixedRandom() { juv::SetRandomSource(previous_); }
    FixedRandom(const FixedRandom&) = delete;
    FixedRandom& operator=(const FixedRandom&) = delete;

private:
    static bool Source(uint8_t* out, size_t n) {
        if (failing_ || bytes_.empty()) return false;
        for (size_t i = 0; i < n; ++i) out[i] = bytes_[i % bytes_.size()];
        return true;
    }
    static inline Bytes bytes_;
    static inline bool failing_ = false;
    juv::RandomSource previous_;
};

// The named functions of one signature scheme over byte vectors.
struct SignatureScheme {
    uint32_t keySize;
    int (*generate)(uint8_t* publicKey, uint8_t* privateKey);
    int (*sign)(const uint8_t* message, uint32_t length, const uint8_t* seed, const uint8_t* publicKey,
                uint8_t* signature);
    int (*verify)(const uint8_t* message, uint32_t length, const uint8_t* publicKey, const uint8_t* signature);

    Bytes PublicKeyOf(const Bytes& seed) const {
        FixedRandom source(seed);
        Bytes publicKey(keySize), privateKey(keySize);
        EXPECT_EQ(generate(publicKey.data(), privateKey.data()), 0);
        EXPECT_EQ(privateKey, seed);
        return publicKey;
    }

    Bytes Sign(const Bytes& seed, const Bytes& publicKey, const Bytes& message) const {
        Bytes signature(2 * keySize);
        EXPECT_EQ(sign(NonNull(message), static_cast<uint32_t>(message.size()), seed.data(), publicKey.data(),
                       signature.data()),
                  0);
        return signature;
    }

    int Verify(const Bytes& publicKey, const Bytes& message, const Bytes& signature) const {
        return verify(NonNull(message), static_cast<uint32_t>(message.size()), publicKey.data(), signature.data());
    }

    // Keys, signatures and verification of the fixtures, and signing twice gives the same bytes.
    void ExpectFixtures(const std::vector<SignatureCase>& cases) const {
        for (const auto& c : cases) {
            SCOPED_TRACE(Hex(c.seed) + " / " + std::to_string(c.message.size()) + " bytes");
            EXPECT_EQ(Hex(PublicKeyOf(c.seed)), Hex(c.publicKey));
            EXPECT_EQ(Hex(Sign(c.seed, c.publicKey, c.message)), Hex(c.signature));
            EXPECT_EQ(Hex(Sign(c.seed, c.publicKey, c.message)), Hex(c.signature));
            EXPECT_EQ(Verify(c.publicKey, c.message, c.signature), 0);
        }
    }

    struct VerifyCase {
        const char* name;
        Bytes key, signature;
        int expected;
    };

    void ExpectCodes(const Bytes& message, const std::vector<VerifyCase>& cases) const {
        for (const auto& c : cases) EXPECT_EQ(Verify(c.key, message, c.signature), c.expected) << c.name;
    }

    // Every one-byte change of the message, the key or the signature: never valid; a changed message
    // gives exactly the scheme's invalid-signature code.
    void ExpectEveryOneByteChangeRefused(const SignatureCase& c, int invalid) const {
        for (int part = 0; part < 3; ++part) {
            const size_t size = part == 0 ? c.message.size() : part == 1 ? keySize : 2 * keySize;
            for (size_t at = 0; at < size; ++at) {
                for (uint8_t flip : {0x01, 0x80, 0xff}) {
                    Bytes message = c.message, key = c.publicKey, signature = c.signature;
                    Bytes& changed = part == 0 ? message : part == 1 ? key : signature;
                    changed[at] ^= flip;
                    const int rc = Verify(key, message, signature);
                    EXPECT_NE(rc, 0) << "part " << part << " byte " << at << " ^ " << int(flip);
                    if (part == 0) {
                        EXPECT_EQ(rc, invalid);
                    }
                }
            }
        }
    }
};

}  // namespace juvtest
