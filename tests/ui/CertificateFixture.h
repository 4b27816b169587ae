// Shared by the suites of the certificate dialogs and the address list: the mail suites' fixture (a data
// root of its own, the local authority server, a "MailsCert" store, an open password session) with the
// salt, an address book, the accounts over the master store, and a mailer that records the certificate
// mails instead of sending them (the end-to-end test uses the real one through the mail peers).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "UiFakes.h"
#include "mail/AccountManagement.h"
#include "mail/AddressBook.h"
#include "mail/EmailBoxManagement.h"
#include "mail/MailFixture.h"
#include "platform/Exception.h"
#include "support/RaisedText.h"
#include "ui/presenters/CertificateServices.h"

namespace certdialogs {

using namespace mailtest;
using juvtest::RaisedText;

struct SentCertificate {
    std::string account, contact, text;
    bool operator==(const SentCertificate&) const = default;
};

// Records each certificate mail; throws "Could not send message" once `failing` is set.
class RecordingMailer : public CertificateMailer {
public:
    void SendCertificate(const std::string& accountAddress, const std::string& contactAddress,
                         const std::string& certificateText) override {
        if (failing) throw MailError("Could not send message");
        sent.push_back({accountAddress, contactAddress, certificateText});
    }

    std::vector<SentCertificate> sent;
    bool failing = false;
};

class CertificateDialogTest : public MailTest {
protected:
    CertificateDialogTest()
        : master_(Open("JUVCert")),
          book_(*parameters_),
          accounts_(parameters_->GetParametersDir(), *master_, *parameters_),
          mailClient_(*parameters_) {
        parameters_->EnsureSalt();
    }

    std::string Salt() const { return parameters_->GetSalt(); }
    CertificateServices Services(CertificateMailer& mailer) {
        return {*parameters_, *store_, book_, accounts_, client_, mailer, mailClient_};
    }

    // An account of the address (servers unused here) with its own certificate under the session's
    // password and the salt, and its contact, as adding an account leaves them.
    Identity AddAccount(const std::string& address) {
        Identity id = MakeIdentity(address, "Account");
        AddOwn(*store_, id, Salt());
        EXPECT_EQ(accounts_.AddAccount(std::make_unique<Account>(address, "pw", 0, "imap.example.test", 993,
                                                                 "smtp.example.test", 465, DateTime::Now(), 0)),
                  0);
        book_.AddContact(TContact(address, "Jeanne Account", true));
        return id;
    }
    // A correspondent's certificate in the store with its contact.
    Identity AddCorrespondentWithContact(const std::string& address, const std::string& lastName = "Martin") {
        Identity id = MakeIdentity(address, lastName);
        EXPECT_EQ(AddCorrespondent(*store_, id), 0) << store_->GetErrorMessage();
        book_.AddContact(TContact(address, "Jeanne " + lastName, true));
        return id;
    }
    std::vector<std::string> ContactAddresses() {
        std::vector<std::string> addresses;
        for (int32_t i = 0; i < book_.GetCount(); ++i) addresses.push_back(book_.GetContact(i)->GetEmailAddress());
        return addresses;
    }

    std::unique_ptr<TCertManager> master_;
    TAddressBook book_;
    AccountManagement accounts_;
    HttpClient client_;
    TEmailBoxManager mailClient_;
    juvtest::ScriptedDialogs dialogs_;
    RecordingMailer mailer_;
};

}  // namespace certdialogs
