// The worlds the mail-layer benchmarks run in, made once before the timings: a throw-away folder, the
// program's data root in one (settings, certificate stores trusting an authority of our own, the
// accounts, the address book and the mail stores), and the people and files they are filled with.
// Each benchmark adds what is its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mail/AccountManagement.h"
#include "mail/AddressBook.h"
#include "mail/EmailStores.h"
#include "mail/LaterQueue.h"
#include "pki/CertManagement.h"
#include "pki/MasterSessionSigner.h"
#include "platform/RunLock.h"
#include "services/Parameters.h"

namespace juvbench {

// The master password of every world, and the one of its key files.
inline const std::string kPassword = "bench password";

// A fresh folder under /tmp, named after the benchmark; removed with its content at the end.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A scratch folder that is the program's data root (XDG_DATA_HOME), its private temporaries under it
// (XDG_RUNTIME_DIR), removed with it.
class DataRoot : public ScratchFolder {
public:
    explicit DataRoot(const std::string& name);
    DataRoot(const DataRoot&) = delete;
    DataRoot& operator=(const DataRoot&) = delete;

    // The program's data folder in it.
    std::string Data() const { return Path() + "/JUV"; }
    // Makes it the data root again, where a program keeps several.
    void Select() const;
};

// n bytes of mixed content (BenchSupport.h) written into a new file.
void WriteMixedFile(const std::string& path, size_t n);

// An own certificate, with its key file under kPassword, for each of the people.
void AddPeople(juv::TCertManager& store, const std::vector<std::string>& people, const std::string& salt);

// The objects of the program over a data root, as its run holding the root's lock: the settings object
// with its settings file for the master address, "JUVCert" and "MailsCert" (this one trusting an
// authority of our own made in the root's folder), the accounts, the address book, the mail stores and
// their mail context. Nothing is reached on a server unless an account names one.
class MailWorld {
public:
    MailWorld(const DataRoot& root, const std::string& master, int32_t language = 0);
    ~MailWorld();
    MailWorld(const MailWorld&) = delete;
    MailWorld& operator=(const MailWorld&) = delete;

    // The master identity's certificate and the password session it signs, as the password prompt
    // leaves them: the decryptions take their password from it.
    void OpenSession();
    // An account whose IMAP and SMTP servers are on the host.
    void AddAccount(const std::string& address, const std::string& password, const std::string& host, int32_t imapPort,
                    int32_t smtpPort);

    const std::string& Salt() const { return salt_; }
    juv::TParameters& Settings() { return *settings_; }
    juv::TCertManager& Master() { return *master_; }
    juv::TCertManager& Mails() { return *mails_; }
    juv::AccountManagement& Accounts() { return *accounts_; }
    juv::TAddressBook& Book() { return *book_; }
    juv::TInboxEmailMan& Inbox() { return *inbox_; }
    juv::TSentEmailMan& Sent() { return *sent_; }
    juv::TLaterEmailMan& Later() { return *later_; }
    juv::MailContext& Context() { return *context_; }

private:
    // First: the objects below open the root's stores.
    std::unique_ptr<juv::RunLock> run_;
    std::string masterAddress_;
    std::string salt_;
    // Declared first, so that it outlives the settings object that signs with it.
    std::unique_ptr<juv::MasterSessionSigner> signer_;
    std::unique_ptr<juv::TParameters> settings_;
    std::unique_ptr<juv::TCertManager> master_, mails_;
    std::unique_ptr<juv::AccountManagement> accounts_;
    std::unique_ptr<juv::TAddressBook> book_;
    std::unique_ptr<juv::TInboxEmailMan> inbox_;
    std::unique_ptr<juv::TSentEmailMan> sent_;
    std::unique_ptr<juv::TDraftsEmailMan> drafts_;
    std::unique_ptr<juv::TLaterEmailMan> later_;
    std::unique_ptr<juv::MailContext> context_;
};

}  // namespace juvbench
