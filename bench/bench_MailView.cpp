// Opening a received mail offline beside the decryptions it cannot do without: a click on its row in
// the INBOX list until its body is shown ("Ours/Open": the inbox store's row read, the body's container
// decrypted, the reading pane filled) beside that body container decrypted alone ("Alone/Open"); and a
// click on its 10 MB attachment until the save-or-open dialog would show ("Ours/Attachment": the
// container copied into the private folder and decrypted there) beside the same container decrypted
// alone where it lies ("Alone/Attachment"). The alone sides decrypt with the reader's key pair opened
// once beforehand, so they hold no key derivation. The mail is a real one, encrypted for three people
// and kept in the inbox store through Insert; a password session opened with the master identity's key
// gives the view its password, as in the program. Each side is its fastest of ten repetitions; the
// ratio's excess over 1 is the view's own share.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchCertificates.h"
#include "bench/BenchSupport.h"
#include "mail/AccountManagement.h"
#include "mail/AddressBook.h"
#include "mail/Email.h"
#include "mail/EmailStores.h"
#include "mail/MailFiles.h"
#include "pki/MasterSessionSigner.h"
#include "platform/MimeMessage.h"
#include "platform/PrivateTemp.h"
#include "services/Parameters.h"
#include "testing/RecordingMailView.h"
#include "ui/presenters/MailViewPresenter.h"

namespace {

namespace fs = std::filesystem;
const size_t kAttachmentBytes = juvbench::Size(10u << 20, 64u << 10);
const std::string kPassword = "bench password";
const std::string kMaster = "master@example.org";
const std::string kSender = "sender@example.org";
const std::string kReader = "reader@example.org";
const std::vector<std::string> kPeople = {kSender, kReader, "other@example.org"};

// The data root with its settings, session, certificate stores, the inbox store holding the mail, the
// reader's account and the view listing its INBOX offline; removed at the end.
class World {
public:
    World() {
        char made[] = "/tmp/juv-bench-mailview.XXXXXX";
        if (mkdtemp(made) == nullptr) throw std::runtime_error("no temporary folder");
        folder_ = made;
        setenv("XDG_DATA_HOME", folder_.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (folder_ + "/runtime").c_str(), 1);
        settings_ = std::make_unique<juv::TParameters>();
        settings_->EnsureSalt();
        salt_ = settings_->GetSalt();
        OpenSession();
        mails_ = juvbench::OpenCertificateStore(folder_ + "/JUV", "MailsCert", *settings_, *settings_);
        juvbench::TrustAuthorityOfOurOwn(*mails_, folder_);
        for (const std::string& address : kPeople)
            juvbench::Check(mails_->CreateOwnCertificate("Bench", "Person", address, 0, 2, 0, 0, kPassword, salt_),
                            "certificate of " + address);
        accounts_ = std::make_unique<juv::AccountManagement>(settings_->GetParametersDir(), *master_, *settings_);
        juvbench::Check(accounts_->AddAccount(std::make_unique<juv::Account>(kReader, "secret", 0, "127.0.0.1", 1,
                                                                             "127.0.0.1", 1, juv::DateTime::Now(), 0)),
                        "account");
        book_ = std::make_unique<juv::TAddressBook>(*settings_);
        inbox_ = std::make_unique<juv::TInboxEmailMan>(*settings_, *mails_);
        sent_ = std::make_unique<juv::TSentEmailMan>(*settings_, *mails_);
        drafts_ = std::make_unique<juv::TDraftsEmailMan>(*settings_, *mails_);
        context_ = std::make_unique<juv::MailContext>(
            juv::MailContext{*settings_, *accounts_, *mails_, *book_, *inbox_, *sent_, *drafts_, {}, {}});
        StoreTheMail();
        presenter_ = std::make_unique<juv::MailViewPresenter>(view_, *context_, dialogs_, [] { return false; });
        presenter_->TreeViewAccountsClick(juv::TreeNode{kReader, juv::MailFolder::Inbox});
        if (presenter_->Rows().rows.size() != 1) throw std::runtime_error("the mail is not listed");
    }
    ~World() {
        presenter_.reset();
        context_.reset();
        drafts_.reset();
        sent_.reset();
        inbox_.reset();
        book_.reset();
        accounts_.reset();
        mails_.reset();
        settings_.reset();
        master_.reset();
        juv::EmptyPrivateFolders();
        fs::remove_all(folder_);
    }

    juv::MailViewPresenter& View() { return *presenter_; }
    juvtest::RecordingMailView& Window() { return view_; }
    juv::TCertManager& Mails() { return *mails_; }
    juv::TParameters& Settings() { return *settings_; }
    const std::string& Salt() const { return salt_; }
    const std::string& Body() const { return body_; }
    const std::string& Attachment() const { return attachment_; }
    const juv::DateTime& Date() const { return date_; }

private:
    class NoDialogs : public juv::UserDialogs {
    public:
        void ShowMessage(const std::string& text) override { throw std::runtime_error(text); }
        juv::Answer Ask(const std::string&, bool) override { return juv::Answer::Cancel; }
        std::optional<std::string> PickSaveFile(const std::string&) override { return std::nullopt; }
        std::optional<std::string> PickOpenFile() override { return std::nullopt; }
        std::optional<std::string> PickFolder() override { return std::nullopt; }
    };

    void OpenSession() {
        settings_->CreateSettingsFile(kPassword, 0, kMaster, kMaster);
        master_ = juvbench::OpenCertificateStore(folder_ + "/JUV", "JUVCert", *settings_, *settings_);
        juvbench::Check(master_->CreateOwnCertificate("Bench", "Master", kMaster, 0, 2, 0, 0, kPassword, salt_),
                        "master certificate");
        signer_ = std::make_unique<juv::MasterSessionSigner>(*master_, *settings_);
        settings_->SetSessionSigner(signer_.get());
        settings_->CreateSession(kPassword, 0);
        juvbench::Check(settings_->GetError(), "password session");
    }

    void StoreTheMail() {
        const std::string plain = folder_ + "/figures.bin";
        {
            const std::vector<uint8_t> bytes = juvbench::MixedContent(kAttachmentBytes);
            std::ofstream(plain, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        juv::TEmail mail(*settings_, *settings_);
        mail.SetFrom(kSender);
        mail.SetTo({kReader, kPeople[2]});
        mail.SetDate(juv::DateTime::Now());
        const std::string tag = juv::SubjectTag(1, mail.GetDate());
        mail.SetSubject(tag);
        mail.SetBody({tag + "Quarterly figures", "The figures are attached.", "", "Regards"});
        mail.AddAttachment(plain);
        juvbench::Check(mail.Encrypt(*mails_, settings_->GetParametersDir()), "mail");
        juv::MimeMessage message;
        mail.ToIdMessage(message);
        inbox_->Insert(message);
        juvbench::Check(inbox_->GetError(), "insert");
        for (const std::string& container : mail.GetAttachments()) juv::RemoveEntry(container);
        const std::string folder = juvbench::ReceivedFolder(*inbox_, mail, message);
        body_ = folder + message.parts.front().fileName;
        attachment_ = folder + message.parts.back().fileName;
        date_ = mail.GetDate();
    }

    std::string folder_;
    std::string salt_;
    std::unique_ptr<juv::TParameters> settings_;
    std::unique_ptr<juv::TCertManager> master_, mails_;
    std::unique_ptr<juv::MasterSessionSigner> signer_;
    std::unique_ptr<juv::AccountManagement> accounts_;
    std::unique_ptr<juv::TAddressBook> book_;
    std::unique_ptr<juv::TInboxEmailMan> inbox_;
    std::unique_ptr<juv::TSentEmailMan> sent_;
    std::unique_ptr<juv::TDraftsEmailMan> drafts_;
    std::unique_ptr<juv::MailContext> context_;
    juvtest::RecordingMailView view_;
    NoDialogs dialogs_;
    std::unique_ptr<juv::MailViewPresenter> presenter_;
    std::string body_, attachment_;
    juv::DateTime date_;
};

World& TheWorld() {
    static World world;
    return world;
}

void OursOpen() {
    TheWorld().Window().body.clear();
    TheWorld().View().ListViewEmailClick(0);
    if (TheWorld().Window().body.size() != 3) throw std::runtime_error("the body is not shown");
}

void OursAttachment() {
    TheWorld().View().ListViewAttachmentsClick(0);
    const std::string plain = juv::SaveOrOpenPresenter::PlainPath(TheWorld().Window().opened.back());
    TheWorld().Window().opened.clear();
    if (fs::file_size(plain) != kAttachmentBytes) throw std::runtime_error("the attachment is not decrypted");
    juv::RemoveEntry(plain);
}

// The reader's key pair, opened once before the timings.
juv::TKeyPairCert& ReaderKey() {
    static const std::unique_ptr<juv::TKeyPairCert> pair =
        juvbench::OpenedKeyPair(TheWorld().Mails(), kReader, kPassword, TheWorld().Salt());
    return *pair;
}

void DecryptAlone(const std::string& container) {
    juvbench::DecryptWithOpenedKey(container, ReaderKey(), TheWorld().Settings());
}

void AloneOpen() { DecryptAlone(TheWorld().Body()); }
void AloneAttachment() { DecryptAlone(TheWorld().Attachment()); }

template <class Operation>
void Timed(benchmark::State& state, Operation operation) {
    for (auto _ : state) operation();
}

void BM_OursOpen(benchmark::State& state) { Timed(state, OursOpen); }
void BM_AloneOpen(benchmark::State& state) { Timed(state, AloneOpen); }
void BM_OursAttachment(benchmark::State& state) { Timed(state, OursAttachment); }
void BM_AloneAttachment(benchmark::State& state) { Timed(state, AloneAttachment); }

void Repeated(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(juvbench::Repeats(10));
}

BENCHMARK(BM_OursOpen)->Name("Ours/Open")->Apply(Repeated);
BENCHMARK(BM_AloneOpen)->Name("Alone/Open")->Apply(Repeated);
BENCHMARK(BM_OursAttachment)->Name("Ours/Attachment")->Apply(Repeated);
BENCHMARK(BM_AloneAttachment)->Name("Alone/Attachment")->Apply(Repeated);

}  // namespace

int main(int argc, char** argv) {
    OursOpen();
    AloneOpen();
    OursAttachment();
    AloneAttachment();
    return juvbench::RunWithRatios(argc, argv,
                                   {"A received mail with a 10 MB attachment opened offline (its body shown, then "
                                    "its attachment decrypted) beside its containers decrypted alone",
                                    "Alone", juvbench::Measure::Time, juvbench::Statistic::Best});
}
