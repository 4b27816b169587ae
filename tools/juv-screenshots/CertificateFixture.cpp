/*
 * Fills the shared account store and address book with what the certificate dialogs show: the
 * first account's own certificate, created with the settings' salt, and four correspondents'
 * certificates made in memory and imported as text, each with a contact. Construction stops with
 * std::runtime_error at the first failure. Services() hands on the shared objects with a mailer
 * that sends nothing.
 */
#include "CertificateFixture.h"

#include <stdexcept>
#include <string>

#include "pki/InfoCert.h"
#include "pki/KeyPairCert.h"

namespace {

constexpr const char* kAccount = "alice@example.test";

// A correspondent's certificate, not signed, begun the given number of months ago.
std::string CorrespondentText(const char* firstName, const char* lastName, const char* email, int monthsAgo) {
    juv::TInfoCert info;
    // NewIdentity answers 0 on success; any other value throws.
    if (info.NewIdentity(firstName, lastName, email, juv::kHuman, juv::kRightsBoth, juv::kAlgoEd25519) != 0)
        throw std::runtime_error("cannot make an identity");
    // Backdating the start makes the unsigned certificate look old: with 3, it begins three months
    // before now.
    info.SetValidFrom(juv::DateTime::Now().AddMonths(-monthsAgo));
    juv::TKeyPairCert pair(info, true);
    return pair.MakeCertificate(false)->ToString(true);
}

}  // namespace

CertificateFixture::CertificateFixture(const juv::AccountServices& shared)
    : shared_(shared), importBox_(shared.accountStore, shared.addressBook, shared.parameters) {
    juv::TCertManager& store = shared.accountStore;
    // The salt must exist before GetSalt() is read for the own certificate.
    shared.parameters.EnsureSalt();
    if (store.CreateOwnCertificate("Martin", "Alice", kAccount, juv::kHuman, juv::kRightsBoth, juv::kAlgoEd25519, 0,
                                   "demo", shared.parameters.GetSalt()) != 0)
        throw std::runtime_error(store.GetErrorMessage());
    shared.addressBook.AddContact(juv::TContact(kAccount, "Alice Martin", true));
    const struct {
        const char *first, *last, *email;
        int monthsAgo;
    } people[] = {{"Bob", "Durand", "bob@example.test", 0},
                  {"Carol", "Lefebvre", "carol@example.test", 0},
                  {"Dave", "Moreau", "dave@example.test", 3},
                  {"Erin", "Petit", "erin@example.test", 0}};
    for (const auto& p : people) {
        if (store.ImportCertificateText(CorrespondentText(p.first, p.last, p.email, p.monthsAgo)) != 0)
            throw std::runtime_error(store.GetErrorMessage());
        shared.addressBook.AddContact(juv::TContact(p.email, std::string(p.first) + " " + p.last, true));
    }
}

juv::CertificateServices CertificateFixture::Services() {
    return {shared_.parameters, shared_.accountStore, shared_.addressBook, shared_.accounts, shared_.client, mailer_,
            shared_.mailClient};
}
