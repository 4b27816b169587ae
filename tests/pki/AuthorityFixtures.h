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

// The certificate as the signer issues it: signed by the authority (signingAuth 0), SUID and algoAuth
// of the signer, the signer's signature over the signed form.
inline void SignAs(juv::TCertificate& certificate, juv::TKeyPairCert& signer) {
    juv::TInfoCert& info = certificate.GetInfoCert();
    info.SetAuthorityType(juv::kSignedByRoot);
    ASSERT_EQ(info.SetAuthorityId(signer.GetInfo().GetId()), 0);
    info.SetAuthorityAlgorithm(signer.GetInfo().GetAlgorithm());
    juv::CertSignature signature{};
    ASSERT_EQ(signer.Sign(certificate.SignedForm(), signature, false), 0);
    certificate.SetSignature(signature);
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
