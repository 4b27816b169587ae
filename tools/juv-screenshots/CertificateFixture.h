// What the certificate dialogs and the address list are drawn over: the account dialogs' shared objects,
// with the first account's own certificate and a few correspondents' (one unsigned for months, so its
// row is red) in the accounts' store, and their contacts. No picture sends a mail.
#pragma once

#include "ui/presenters/AccountServices.h"
#include "ui/presenters/CertificateServices.h"
#include "ui/presenters/ImportCertificateBoxPresenter.h"

class CertificateFixture {
public:
    // The objects must outlive the fixture.
    explicit CertificateFixture(const juv::AccountServices& shared);

    juv::CertificateServices Services();
    // The import box's presenter the address list opens.
    juv::ImportCertBoxPresenter& ImportBox() { return importBox_; }

private:
    // Stands in for the SMTP server.
    class NoMailer : public juv::CertificateMailer {
        void SendCertificate(const std::string&, const std::string&, const std::string&) override {}
    };

    juv::AccountServices shared_;
    NoMailer mailer_;
    juv::ImportCertBoxPresenter importBox_;
};
