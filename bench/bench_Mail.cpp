// The mail layer beside the one part of its work that should dominate it (bench/BenchSupport.h):
// TEmail::Encrypt of a mail for three recipients with a 10 MB attachment of mixed content beside the
// container alone on the same file for the same people ("Alone/Encrypt"), and the accounts file of 100
// accounts written and read beside one PBKDF2 key derivation ("Alone/Accounts"). The certificates are
// Ed25519 ones made at start in a throw-away store, beside an authority root and an empty revocation
// list made here too (no server is reached); everything is checked once before the timings. The last lines give the
// ratios: the mail layer's own share is what exceeds 1.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchCertificates.h"
#include "bench/BenchSupport.h"
#include "bench/BenchWorld.h"
#include "mail/AccountManagement.h"
#include "mail/Email.h"
#include "mail/MailFiles.h"
#include "pki/Encrypt.h"
#include "services/MachineIdSource.h"
#include "services/SessionPasswordSource.h"
#include "testing/ProgramMail.h"
#include "tests/support/QuietLog.h"

namespace {

namespace fs = std::filesystem;
const size_t kAttachmentSize = juvbench::Size(10u << 20, 64u << 10);
constexpr int kAccounts = 100;
const std::string kSalt = "00112233445566778899AABBCCDDEEFF0123456789ABCDEF0F1E2D3C4B5A6978";
const std::string kSender = "sender@example.org";
const std::vector<std::string> kRecipients = {"one@example.org", "two@example.org", "three@example.org"};

// What the program's settings object gives the layers, here empty: no log is written, no session is
// open (encryption needs none) and no machine identifier is sent.
class NoSettings : public juvtest::QuietLog, public juv::SessionPasswordSource, public juv::MachineIdSource {
public:
    juv::Wiped<std::string> GetSessionPassword() override { return std::string(); }
    std::string GetMachineId() override { return ""; }
};

// The folder with its stores, people, attached file and accounts; removed at the end.
class World {
public:
    World() : folder_("mail") {
        mails_ = juvbench::OpenCertificateStore(folder_.Path(), "MailsCert", settings_, settings_);
        juvbench::TrustAuthorityOfOurOwn(*mails_, folder_.Path());
        master_ = juvbench::OpenCertificateStore(folder_.Path(), "JUVCert", settings_, settings_);
        std::vector<std::string> people = kRecipients;
        people.push_back(kSender);
        juvbench::AddPeople(*mails_, people, kSalt);
        juvbench::WriteMixedFile(Attachment(), kAttachmentSize);
        fs::create_directory(Parameters());
        accounts_ = Accounts();
        for (int i = 0; i < kAccounts; ++i)
            if (accounts_->AddAccount(std::make_unique<juv::Account>(
                    "user" + std::to_string(i) + "@example.org", "password " + std::to_string(i), 0, "imap.example.org",
                    993, "smtp.example.org", 465, juv::DateTime::Now(), 0)) != 0)
                throw std::runtime_error("account: " + accounts_->GetErrorMessage());
    }

    std::string Attachment() const { return folder_.File("attachment.bin"); }
    std::string Parameters() const { return folder_.File("Parameters/"); }
    juv::TCertManager& Mails() { return *mails_; }
    juv::TCertManager& Master() { return *master_; }
    NoSettings& Settings() { return settings_; }
    juv::AccountManagement& Full() { return *accounts_; }
    std::unique_ptr<juv::AccountManagement> Accounts() {
        return std::make_unique<juv::AccountManagement>(Parameters(), *master_, settings_);
    }

private:
    juvbench::ScratchFolder folder_;
    NoSettings settings_;
    std::unique_ptr<juv::TCertManager> mails_, master_;
    std::unique_ptr<juv::AccountManagement> accounts_;
};

World& TheWorld() {
    static World world;
    return world;
}

juv::TEmail Mail() {
    juv::TEmail mail(TheWorld().Settings(), TheWorld().Settings());
    juvtest::ComposeProgramMail(mail,
                                {.from = kSender,
                                 .to = {kRecipients[0], kRecipients[1]},
                                 .subject = "Quarterly figures",
                                 .text = {"Here are the figures.", "", "Regards"},
                                 .cc = {kRecipients[2]},
                                 .attached = {TheWorld().Attachment()}},
                                TheWorld().Parameters());
    return mail;
}

void OursEncrypt() {
    juv::TEmail mail = Mail();
    if (mail.Encrypt(TheWorld().Mails(), TheWorld().Parameters()) != 0)
        throw std::runtime_error("mail: " + mail.GetErrorMessage());
    for (const std::string& container : mail.GetAttachments()) juv::RemoveEntry(container);
}

void ContainerAlone() {
    juv::TEncrypt encrypt(TheWorld().Mails(), TheWorld().Settings(), TheWorld().Settings());
    const std::string comment = "attachment.bin";
    if (encrypt.EncryptFile(kRecipients, TheWorld().Attachment(), false, kSender, {},
                            {reinterpret_cast<const uint8_t*>(comment.data()), comment.size()}) != 0)
        throw std::runtime_error("container: " + encrypt.GetErrorText());
    juv::RemoveEntry(TheWorld().Attachment() + ".jvf");
}

void SaveAccounts() {
    if (TheWorld().Full().SaveAccounts(juvbench::kPassword, kSalt) != 0)
        throw std::runtime_error("save: " + TheWorld().Full().GetErrorMessage());
}

void LoadAccounts() {
    const auto accounts = TheWorld().Accounts();
    if (accounts->LoadAccounts(true, "", juvbench::kPassword, kSalt) != 0 || accounts->GetCount() != kAccounts)
        throw std::runtime_error("load: " + accounts->GetErrorMessage());
}

void DeriveKey() {
    if (TheWorld().Master().DeriveKey(juvbench::kPassword, kSalt).empty()) throw std::runtime_error("key derivation");
}

template <class Operation>
void Timed(benchmark::State& state, Operation operation) {
    for (auto _ : state) operation();
}

void BM_OursEncrypt(benchmark::State& state) { Timed(state, OursEncrypt); }
void BM_AloneEncrypt(benchmark::State& state) { Timed(state, ContainerAlone); }
void BM_OursSave(benchmark::State& state) { Timed(state, SaveAccounts); }
void BM_OursLoad(benchmark::State& state) { Timed(state, LoadAccounts); }
void BM_AloneAccounts(benchmark::State& state) { Timed(state, DeriveKey); }

void Repeated(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(juvbench::Repeats(5));
}

BENCHMARK(BM_OursEncrypt)->Name("Ours/Encrypt")->Apply(Repeated);
BENCHMARK(BM_AloneEncrypt)->Name("Alone/Encrypt")->Apply(Repeated);
BENCHMARK(BM_OursSave)->Name("Ours/Accounts.Save")->Apply(Repeated);
BENCHMARK(BM_OursLoad)->Name("Ours/Accounts.Load")->Apply(Repeated);
BENCHMARK(BM_AloneAccounts)->Name("Alone/Accounts")->Apply(Repeated);

}  // namespace

int main(int argc, char** argv) {
    OursEncrypt();
    ContainerAlone();
    SaveAccounts();
    LoadAccounts();
    return juvbench::RunWithRatios(
        argc, argv,
        {"The mail layer beside its dominant part alone: a mail with a 10 MB attachment for 3 recipients beside "
         "the container of the attachment alone; 100 accounts written and read beside one PBKDF2 derivation",
         "Alone", juvbench::Measure::Time, juvbench::Statistic::Median});
}
