// Shared by the mail suites: the certificate store suites' fixture (a data root of its own, the local
// authority server, a settings object whose log can be read), with a "MailsCert" store, an open
// password session and own certificates for the people a test names, so the store reads as each.
#pragma once

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "mail/Email.h"
#include "mail/EmailStores.h"
#include "mail/LaterQueue.h"
#include "pki/StoreFixture.h"
#include "support/SessionFakes.h"
#include "testing/ProgramMail.h"

namespace mailtest {

using namespace juv;
using namespace storetest;

class MailTest : public StoreTest {
protected:
    MailTest() : store_(Open()) {
        parameters_->GetLanguage();  // English, the texts compared here
        parameters_->SetSessionSigner(&signer_);
        parameters_->CreateSession(kPassword, 0);
    }

    // An own certificate with its key file for the address; its identifier.
    std::string Person(const std::string& address) {
        Identity id = MakeIdentity(address);
        AddOwn(*store_, id);
        return id.Uid();
    }
    std::string Folder() const { return parameters_->GetParametersDir(); }
    // A mail that logs to the settings object and opens key pairs with its session.
    TEmail NewMail() const { return TEmail(*parameters_, *parameters_); }
    // The composed program mail as it travels, encrypted through the test's store; its plain files are
    // written into the test's folder. The mail is left as encrypted, its date and subject settled.
    MimeMessage ProgramMail(TEmail& mail, const juvtest::ComposedMail& composed) {
        return juvtest::EncryptProgramMail(mail, composed, *store_, Folder(), dir_.path().string());
    }
    MimeMessage ProgramMail(const juvtest::ComposedMail& composed) {
        TEmail mail = NewMail();
        return ProgramMail(mail, composed);
    }
    // The log lines since the mark.
    std::vector<std::string> LogFrom(size_t mark) const {
        const auto lines = parameters_->GetLogLines();
        return {lines.begin() + static_cast<std::ptrdiff_t>(mark), lines.end()};
    }

    juvtest::FakeSessionSigner signer_{kPassword};
    std::unique_ptr<TCertManager> store_;
};

// The regular files under the folder whose bytes hold the text.
inline std::set<std::string> FilesHolding(const std::filesystem::path& folder, const std::string& text) {
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && juvtest::ReadText(entry.path().string()).find(text) != std::string::npos)
            found.insert(entry.path().string());
    return found;
}

// The local mail stores that the listings and the workers use, in the test's data root.
struct LocalStores {
    LocalStores(TParameters& settings, TCertManager& mailsStore)
        : inbox(settings, mailsStore), sent(settings, mailsStore), drafts(settings, mailsStore), later(settings) {}
    TInboxEmailMan inbox;
    TSentEmailMan sent;
    TDraftsEmailMan drafts;
    TLaterEmailMan later;
};

}  // namespace mailtest
