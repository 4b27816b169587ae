// Signature fixtures ("seed:public key:message:signature" in hexadecimal, one case a line, "#" comments)
// and a random source that hands out a chosen seed, for the key generation tests.
#pragma once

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

}  // namespace juvtest
