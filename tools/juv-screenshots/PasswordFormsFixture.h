// What the installation and password dialogs are built over for the pictures: both certificate stores
// and the account manager on the scratch data folder, with no maker's server behind them. No picture
// presses a button, so there is no main window to cover.
#pragma once

#include "mail/AccountManagement.h"
#include "pki/CertManagement.h"
#include "pki/MasterSessionSigner.h"
#include "platform/HttpClient.h"
#include "services/Parameters.h"
#include "ui/CoverPanel.h"
#include "ui/ManagedAccountsFile.h"
#include "ui/PasswordServices.h"

class NoWindowToCover : public juv::CoverPanel {
public:
    void SetCovered(bool) override {}
};

class PasswordFormsFixture {
public:
    // The settings object's data folder holds the stores; the master identity, when there is one,
    // signs its sessions.
    explicit PasswordFormsFixture(juv::TParameters& parameters);
    ~PasswordFormsFixture() { parameters_.SetSessionSigner(nullptr); }
    PasswordFormsFixture(const PasswordFormsFixture&) = delete;
    PasswordFormsFixture& operator=(const PasswordFormsFixture&) = delete;

    juv::PasswordServices Services() { return {parameters_, masterStore_, accountStore_, client_, accounts_}; }
    juv::CoverPanel& Cover() { return cover_; }

private:
    juv::TParameters& parameters_;
    juv::HttpClient client_;
    juv::TCertManager masterStore_;
    juv::TCertManager accountStore_;
    juv::MasterSessionSigner signer_;
    juv::AccountManagement accountManager_;
    juv::ManagedAccountsFile accounts_;
    NoWindowToCover cover_;
};
