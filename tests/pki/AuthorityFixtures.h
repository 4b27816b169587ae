// Shared by the revocation-list and authority suites: certificates signed by another key pair, lists
// signed by an authority, and the python reader of lists (tests/tools/certificate_oracle.py). The
// reference key pairs of tests/pki/fixtures/ play the authority's root, issuers and forgers, so no
// test generates a key.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CertificateFixtures.h"
#include "pki/CRLText.h"
#include "platform/DateTime.h"
#include "support/TestSupport.h"

namespace certtest {

inline const Algorithm& AlgorithmNamed(const std::string& name) {
    for (const Algorithm& a : Algorithms())
        if (a.name == name) return a;
    throw std::invalid_argument(name);
}

// Signs the certificate with the key pair under the signer fields given (signingAuth, SUID; algoAuth
// from the key), whoever these name.
inline void SignNamed(juv::TCertificate& certificate, juv::TKeyPairCert& key, int32_t signingAuth,
                      const std::string& suid) {
    juv::TInfoCert& info = certificate.GetInfoCert();
    info.SetAuthorityType(signingAuth);
    ASSERT_EQ(info.SetAuthorityId(suid), 0);
    info.SetAuthorityAlgorithm(key.GetInfo().GetAlgorithm());
    juv::CertSignature signature{};
    ASSERT_EQ(key.Sign(certificate.SignedForm(), signature, false), 0);
    certificate.SetSignature(signature);
}

// The certificate as the signer issues it: signed by the authority, in the signer's name.
inline void SignAs(juv::TCertificate& certificate, juv::TKeyPairCert& signer) {
    SignNamed(certificate, signer, juv::kSignedByRoot, signer.GetInfo().GetId());
}

// The lines of a list of these entries and date, signed by the authority.
inline std::vector<std::string> SignedList(const std::vector<std::string>& entries, const juv::DateTime& date,
                                           juv::TKeyPairCert& authority) {
    juv::CRLContents list;
    list.entries = entries;
    list.date = date;
    EXPECT_EQ(juv::SignCRL(list, authority), 0);
    return juv::CRLLines(list, authority.GetInfo().GetAlgorithm());
}

inline juv::DateTime Day(int year, int month, int day) { return *juv::DateTime::FromParts(year, month, day, 12, 0, 0); }

// The python reader's view of a list (its lines) signed, it says, by the certificate.
inline nlohmann::json ReadListWithOracle(const std::vector<std::string>& lines, juv::TCertificate& authority) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    const auto answers = juvtest::AskOracle("tools/certificate_oracle.py",
                                            {"crl " + juvtest::Hex(juvtest::AsBytes(text)) + " " +
                                             juvtest::Hex(juvtest::AsBytes(authority.ToString(true)))});
    return answers[0].empty() ? nlohmann::json::object() : nlohmann::json::parse(answers[0]);
}

}  // namespace certtest
