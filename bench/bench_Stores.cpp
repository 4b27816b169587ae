// A page of the sent store beside the one part of its work that should dominate it
// (bench/BenchSupport.h): the newest 10 mails of an account loaded from a store of 10,000 rows, all
// the account's ("Ours/Page"), beside the same 10 body containers decrypted alone with the sender's key
// pair opened once beforehand, so without any key derivation ("Alone/Page"). The 10 mails are real
// ones, encrypted for three people and stored through Insert; the 9,990 older rows are written straight
// into the table. A password session opened with the master identity's key gives the store its
// password, as in the program; everything is checked once before the timings. Each side is its fastest
// of ten repetitions, the one least slowed by a busy machine; the ratio's excess over 1 is the store's
// own share.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchCertificates.h"
#include "bench/BenchSupport.h"
#include "mail/Email.h"
#include "mail/EmailStores.h"
#include "mail/MailFiles.h"
#include "pki/MasterSessionSigner.h"
#include "platform/MimeMessage.h"
#include "platform/SqliteDatabase.h"
#include "services/Parameters.h"

namespace {

namespace fs = std::filesystem;
constexpr int kRows = 10000;
constexpr int kPage = 10;
const std::string kPassword = "bench password";
const std::string kMaster = "master@example.org";
const std::string kSender = "sender@example.org";
const std::vector<std::string> kRecipients = {"one@example.org", "two@example.org"};

// The data root with its settings, session, certificate stores and the sent store; removed at the end.
class World {
public:
    World() {
        char made[] = "/tmp/juv-bench-stores.XXXXXX";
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
        std::vector<std::string> people = kRecipients;
        people.push_back(kSender);
        for (const std::string& address : people)
            juvbench::Check(mails_->CreateOwnCertificate("Bench", "Person", address, 0, 2, 0, 0, kPassword, salt_),
                            "certificate of " + address);
        sent_ = std::make_unique<juv::TSentEmailMan>(*settings_, *mails_);
        FillStore();
    }
    ~World() {
        sent_.reset();
        mails_.reset();
        settings_.reset();
        master_.reset();
        fs::remove_all(folder_);
    }

    juv::TSentEmailMan& Sent() { return *sent_; }
    juv::TCertManager& Mails() { return *mails_; }
    juv::TParameters& Settings() { return *settings_; }
    const std::string& Salt() const { return salt_; }
    // The containers of the page's bodies in the store's folder.
    const std::vector<std::string>& Bodies() const { return bodies_; }

private:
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

    // The older rows of the account, then the page's mails through the store.
    void FillStore() {
        {
            juv::SqliteDatabase db(folder_ + "/JUV/SentMails/sentmails.db");
            juv::SqliteTransaction transaction(db);
            for (int i = 0; i < kRows - kPage; ++i)
                db.Execute("INSERT INTO sentmails VALUES(NULL, ?, ?, '', '', '', ?, ?, '01012020000000');",
                           {kSender, kRecipients[0] + ";", "[JUV_00_old " + std::to_string(i) + "]",
                            "__juv__000000000000000000000000" + std::to_string(i) + ".txt.jvf"});
            transaction.Commit();
        }
        for (int i = 0; i < kPage; ++i) {
            juv::TEmail mail(*settings_, *settings_);
            mail.SetFrom(kSender);
            mail.SetTo(kRecipients);
            mail.SetDate(juv::DateTime::Now());
            const std::string tag = juv::SubjectTag(0, mail.GetDate());
            mail.SetSubject(tag);
            mail.SetBody({tag + "Weekly report " + std::to_string(i), "Figures as agreed.", "", "Regards"});
            juvbench::Check(mail.Encrypt(*mails_, settings_->GetParametersDir()), "mail " + std::to_string(i));
            juv::MimeMessage message;
            mail.ToIdMessage(message);
            sent_->Insert(message);
            juvbench::Check(sent_->GetError(), "insert");
            bodies_.push_back(sent_->GetFolder() + message.parts.front().fileName);
        }
    }

    std::string folder_;
    std::string salt_;
    std::unique_ptr<juv::TParameters> settings_;
    std::unique_ptr<juv::TCertManager> master_, mails_;
    std::unique_ptr<juv::MasterSessionSigner> signer_;
    std::unique_ptr<juv::TSentEmailMan> sent_;
    std::vector<std::string> bodies_;
};

World& TheWorld() {
    static World world;
    return world;
}

void OursPage() {
    for (int index = kRows - kPage; index < kRows; ++index) {
        const auto mail = TheWorld().Sent().Load(index, kSender, TheWorld().Salt());
        if (TheWorld().Sent().GetError() != 0 || mail->GetError() != 0 || mail->GetBody().size() != 3)
            throw std::runtime_error("page: " + TheWorld().Sent().GetErrorMessage() + mail->GetErrorMessage());
    }
}

void DecryptionsAlone() {
    static const std::unique_ptr<juv::TKeyPairCert> pair =
        juvbench::OpenedKeyPair(TheWorld().Mails(), kSender, kPassword, TheWorld().Salt());
    for (const std::string& container : TheWorld().Bodies())
        juvbench::DecryptWithOpenedKey(container, *pair, TheWorld().Settings());
}

template <class Operation>
void Timed(benchmark::State& state, Operation operation) {
    for (auto _ : state) operation();
}

void BM_OursPage(benchmark::State& state) { Timed(state, OursPage); }
void BM_AlonePage(benchmark::State& state) { Timed(state, DecryptionsAlone); }

void Repeated(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(juvbench::Repeats(10));
}

BENCHMARK(BM_OursPage)->Name("Ours/Page")->Apply(Repeated);
BENCHMARK(BM_AlonePage)->Name("Alone/Page")->Apply(Repeated);

}  // namespace

int main(int argc, char** argv) {
    OursPage();
    DecryptionsAlone();
    return juvbench::RunWithRatios(argc, argv,
                                   {"A page of 10 mails loaded from a sent store of 10,000 rows beside the same 10 "
                                    "body containers decrypted alone",
                                    "Alone", juvbench::Measure::Time, juvbench::Statistic::Best});
}
