/*
 * Builds the benchmarks' worlds: a unique folder under /tmp, removed with its content, and a data
 * root that points the XDG variables at it. Over that root, a MailWorld takes the run lock, then
 * makes the settings, the two certificate stores, the accounts, the address book and the mail
 * stores. OpenSession and AddAccount build on what the constructor made. Every failure throws
 * runtime_error, through Check when a call returns a nonzero code.
 */
#include "BenchWorld.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "bench/BenchCertificates.h"
#include "bench/BenchSupport.h"
#include "mail/MailFiles.h"
#include "platform/DataRoot.h"
#include "ui/presenters/SharedObjects.h"

namespace juvbench {

ScratchFolder::ScratchFolder(const std::string& name) {
    // mkdtemp writes the unique characters into pattern in place of the six X, so path_ gets the
    // created folder's real name.
    std::string pattern = "/tmp/juv-bench-" + name + ".XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() { std::filesystem::remove_all(path_); }

DataRoot::DataRoot(const std::string& name) : ScratchFolder(name) { Select(); }

void DataRoot::Select() const {
    // Both variables are overwritten, so objects made afterwards see the root that called Select
    // last.
    setenv("XDG_DATA_HOME", Path().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", File("runtime").c_str(), 1);
}

void WriteMixedFile(const std::string& path, size_t n) {
    const std::vector<uint8_t> content = MixedContent(n);
    // A nonzero result from WriteNewFile is taken as failure.
    if (juv::WriteNewFile(path, std::string_view(reinterpret_cast<const char*>(content.data()), content.size())))
        throw std::runtime_error("cannot write " + path);
}

void AddPeople(juv::TCertManager& store, const std::vector<std::string>& people, const std::string& salt) {
    // Check throws at the first nonzero code, so the people after a failing address get no
    // certificate.
    for (const std::string& address : people)
        Check(store.CreateOwnCertificate("Bench", "Person", address, 0, 2, 0, 0, kPassword, salt),
              "certificate of " + address);
}

MailWorld::MailWorld(const DataRoot& root, const std::string& master, int32_t language)
    : run_(juv::TakeRunLock()), masterAddress_(master) {
    settings_ = std::make_unique<juv::TParameters>();
    // The salt must exist before GetSalt copies it for the certificates made later.
    settings_->EnsureSalt();
    salt_ = settings_->GetSalt();
    settings_->CreateSettingsFile(kPassword, language, master, master);
    master_ = OpenCertificateStore(root.Data(), "JUVCert", *settings_, *settings_);
    mails_ = OpenCertificateStore(root.Data(), "MailsCert", *settings_, *settings_);
    // Only the mail store trusts the authority; its root and list files go in the scratch folder,
    // beside the data folder.
    TrustAuthorityOfOurOwn(*mails_, root.Path());
    accounts_ = std::make_unique<juv::AccountManagement>(settings_->GetParametersDir(), *master_, *settings_);
    book_ = std::make_unique<juv::TAddressBook>(*settings_);
    inbox_ = std::make_unique<juv::TInboxEmailMan>(*settings_, *mails_);
    sent_ = std::make_unique<juv::TSentEmailMan>(*settings_, *mails_);
    drafts_ = std::make_unique<juv::TDraftsEmailMan>(*settings_, *mails_);
    later_ = std::make_unique<juv::TLaterEmailMan>(*settings_);
    context_ = std::make_unique<juv::MailContext>(
        juv::MailContext{*settings_, *accounts_, *mails_, *book_, *inbox_, *sent_, *drafts_, {}, {}});
}

MailWorld::~MailWorld() = default;

void MailWorld::OpenSession() {
    // The master certificate comes before the signer and the session, which signs with it.
    Check(master_->CreateOwnCertificate("Bench", "Master", masterAddress_, 0, 2, 0, 0, kPassword, salt_),
          "master certificate");
    signer_ = std::make_unique<juv::MasterSessionSigner>(*master_, *settings_);
    settings_->SetSessionSigner(signer_.get());
    // CreateSession reports failure through GetError, checked next.
    settings_->CreateSession(kPassword, 0);
    Check(settings_->GetError(), "password session");
}

void MailWorld::AddAccount(const std::string& address, const std::string& password, const std::string& host,
                           int32_t imapPort, int32_t smtpPort) {
    Check(accounts_->AddAccount(std::make_unique<juv::Account>(address, password, 0, host, imapPort, host, smtpPort,
                                                               juv::DateTime::Now(), 0)),
          "account " + address);
}

}  // namespace juvbench
