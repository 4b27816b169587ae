// What the installation and password dialogs are built over for the pictures: the account dialogs'
// certificate stores and account manager, with no maker's server behind them. No picture presses a
// button, so there is no main window to cover.
#pragma once

#include "AccountFormsFixture.h"
#include "pki/MasterSessionSigner.h"
#include "services/Parameters.h"
#include "ui/presenters/CoverPanel.h"
#include "ui/presenters/ManagedAccountsFile.h"
#include "ui/presenters/PasswordServices.h"

class NoWindowToCover : public juv::CoverPanel {
public:
    void SetCovered(bool) override {}
};

class PasswordFormsFixture {
public:
    // Both must outlive the object; the master identity, when there is one, signs the sessions.
    PasswordFormsFixture(juv::TParameters& parameters, AccountFormsFixture& shared);
    ~PasswordFormsFixture() { parameters_.SetSessionSigner(nullptr); }
    PasswordFormsFixture(const PasswordFormsFixture&) = delete;
    PasswordFormsFixture& operator=(const PasswordFormsFixture&) = delete;

    juv::PasswordServices Services() {
        return {parameters_, shared_.MasterStore(), shared_.AccountStore(), shared_.Client(), accounts_};
    }
    juv::CoverPanel& Cover() { return cover_; }

private:
    juv::TParameters& parameters_;
    AccountFormsFixture& shared_;
    juv::MasterSessionSigner signer_;
    juv::ManagedAccountsFile accounts_;
    NoWindowToCover cover_;
};
