/*
 * Opens the objects the account dialogs run over, each store in its own folder under the
 * application data root, and adds two IMAP accounts so the lists have rows.
 */
#include "AccountFormsFixture.h"

#include "platform/DataRoot.h"

namespace {

std::string StoreFolder(const char* name) { return juv::GetAppDataRoot() + "/JUV/" + name + "/"; }

}  // namespace

// Both stores take client_ and accounts_ takes masterStore_, so these members must stay declared
// after what they use.
AccountFormsFixture::AccountFormsFixture(juv::TParameters& parameters)
    : parameters_(parameters),
      masterStore_("JUVCert", client_, StoreFolder("JUVCert"), StoreFolder("JUVArchives"), parameters, parameters),
      store_("MailsCert", client_, StoreFolder("MailsCert"), StoreFolder("MailsArchives"), parameters, parameters),
      accounts_(parameters.GetParametersDir(), masterStore_, parameters),
      book_(parameters),
      mailClient_(parameters) {
    for (const char* address : {"alice@example.test", "bob.martin@example.org"})
        accounts_.AddAccount(std::make_unique<juv::Account>(address, "", juv::kServerTypeImap, "imap.example.test", 993,
                                                            "smtp.example.test", 465, juv::DateTime::Now(), 0));
}
