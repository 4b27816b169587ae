#include "PasswordFormsFixture.h"

#include "platform/DataRoot.h"

namespace {

std::string StoreFolder(const char* name) { return juv::GetAppDataRoot() + "/JUV/" + name + "/"; }

}  // namespace

PasswordFormsFixture::PasswordFormsFixture(juv::TParameters& parameters)
    : parameters_(parameters),
      masterStore_("JUVCert", client_, StoreFolder("JUVCert"), StoreFolder("JUVArchives")),
      accountStore_("MailsCert", client_, StoreFolder("MailsCert"), StoreFolder("MailsArchives")),
      signer_(masterStore_, parameters),
      accountManager_(parameters.GetParametersDir(), masterStore_),
      accounts_(accountManager_, parameters) {
    parameters.SetSessionSigner(&signer_);
}
