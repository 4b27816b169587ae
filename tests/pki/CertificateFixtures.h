// Shared by the certificate and key-pair suites: the reference key pairs and certificates of
// tests/pki/fixtures/ (one per algorithm, written once by make_fixtures; rsa2048_2047bits from
// tests/gen/gen_rsa_short_modulus.py) and the python reader of their texts (tests/tools/certificate_oracle.py).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "pki/Certificate.h"
#include "pki/KeyPairCert.h"
#include "platform/LineFile.h"
#include "support/TestSupport.h"

namespace certtest {

struct Algorithm {
    int32_t code;
    std::string name;
    uint32_t keyBytes;        // the Edwards key or the RSA modulus
    uint32_t signatureBytes;  // of a signature made with it
    uint32_t wrappedBytes;    // of a wrapped 32-byte key
};

inline const std::vector<Algorithm>& Algorithms() {
    static const std::vector<Algorithm> kAll = {
        {juv::kAlgoEd25519, "ed25519", 32, 64, 96},    {juv::kAlgoEd511187, "ed511187", 64, 128, 128},
        {juv::kAlgoRsa2048, "rsa2048", 256, 256, 256}, {juv::kAlgoRsa3072, "rsa3072", 384, 384, 384},
        {juv::kAlgoRsa4096, "rsa4096", 512, 512, 512},
    };
    return kAll;
}

inline std::string FixturePath(const std::string& file) { return juvtest::TestPath("pki/fixtures/" + file); }

// Line 0 of a fixture file, as UTF-8 text.
inline std::string FixtureLine(const std::string& file) {
    std::vector<std::string> lines;
    EXPECT_FALSE(juv::ReadLineFile(FixturePath(file), lines)) << file;
    return lines.empty() ? std::string() : lines[0];
}

// Byte offset of the first character after the three names of a certificate or key-pair text (the
// marker and the two dates take 31 bytes; what follows the names is ASCII).
inline size_t AfterNames(const std::string& text) {
    size_t at = 31;
    for (int i = 0; i < 3; ++i) at = text.find('~', at) + 1;
    return at;
}

inline std::unique_ptr<juv::TKeyPairCert> FixtureKeyPair(const Algorithm& a) {
    auto pair = std::make_unique<juv::TKeyPairCert>();
    EXPECT_EQ(pair->FromFileBytes(juvtest::ReadFile(FixturePath(a.name + ".prv"))), 0) << a.name;
    return pair;
}

inline std::unique_ptr<juv::TCertificate> FixtureCertificate(const Algorithm& a) {
    auto certificate = std::make_unique<juv::TCertificate>(FixturePath(a.name + ".pub"));
    EXPECT_EQ(certificate->GetError(), 0) << a.name;
    return certificate;
}

// The python reader's fields of each text ("pub" or "prv"), in one run.
inline std::vector<nlohmann::json> ReadWithOracle(const std::string& kind, const std::vector<std::string>& texts) {
    std::vector<std::string> commands;
    for (const std::string& text : texts) commands.push_back(kind + " " + juvtest::Hex(juvtest::AsBytes(text)));
    std::vector<nlohmann::json> fields;
    for (const std::string& line : juvtest::AskOracle("tools/certificate_oracle.py", commands))
        fields.push_back(line.empty() ? nlohmann::json::object() : nlohmann::json::parse(line));
    return fields;
}

// The identity fields the python reader found are those of the record.
inline void ExpectSameIdentity(const nlohmann::json& f, const juv::TInfoCert& info) {
    EXPECT_EQ(f["notBefore"], info.GetValidFromText());
    EXPECT_EQ(f["notAfter"], info.GetValidToText());
    EXPECT_EQ(f["firstName"], info.GetFirstName());
    EXPECT_EQ(f["lastName"], info.GetLastName());
    EXPECT_EQ(f["email"], info.GetEmail());
    EXPECT_EQ(f["UID"], info.GetId());
    EXPECT_EQ(f["type"], info.GetType());
    EXPECT_EQ(f["rights"], info.GetRights());
    EXPECT_EQ(f["algoCert"], info.GetAlgorithm());
    EXPECT_EQ(f["signingAuth"], info.GetAuthorityType());
    EXPECT_EQ(f["SUID"], info.GetAuthorityId());
    EXPECT_EQ(f["algoAuth"], info.GetAuthorityAlgorithm());
}

}  // namespace certtest
