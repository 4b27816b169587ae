/*
 * Puts a session signer over the master store into the settings for this object's lifetime.
 */
#include "PasswordFormsFixture.h"

PasswordFormsFixture::PasswordFormsFixture(juv::TParameters& parameters, AccountFormsFixture& shared)
    : parameters_(parameters),
      shared_(shared),
      signer_(shared.MasterStore(), parameters),
      accounts_(shared.Accounts(), parameters) {
    parameters.SetSessionSigner(&signer_);
}
