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

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchCertificates.h"
#include "bench/BenchSupport.h"
#include "bench/BenchWorld.h"
#include "mail/Email.h"
#include "mail/EmailStores.h"
#include "mail/MailFiles.h"
#include "pki/Encrypt.h"
#include "pki/MasterSessionSigner.h"
#include "platform/MimeMessage.h"
#include "platform/SqliteDatabase.h"
#include "services/Parameters.h"
#include "testing/ProgramMail.h"

namespace {

constexpr int kRows = 10000;
constexpr int kPage = 10;
const std::string kMaster = "master@example.org";
const std::string kSender = "sender@example.org";
const std::vector<std::string> kRecipients = {"one@example.org", "two@example.org"};

// The data root with an open session, the people's certificates and the sent store filled.
class World {
public:
    World() : root_("stores"), world_(root_, kMaster) {
        world_.OpenSession();
        std::vector<std::string> people = kRecipients;
        people.push_back(kSender);
        juvbench::AddPeople(world_.Mails(), people, world_.Salt());
        FillStore();
    }

    juv::TSentEmailMan& Sent() { return world_.Sent(); }
    juv::TCertManager& Mails() { return world_.Mails(); }
    juv::TParameters& Settings() { return world_.Settings(); }
    const std::string& Salt() const { return world_.Salt(); }
    // The containers of the page's bodies, each in its mail's folder.
    const std::vector<std::string>& Bodies() const { return bodies_; }

private:
    // The older rows of the account, then the page's mails through the store.
    void FillStore() {
        {
            juv::SqliteDatabase db(root_.Data() + "/SentMails/sentmails.db");
            juv::SqliteTransaction transaction(db);
            for (int i = 0; i < kRows - kPage; ++i)
                db.Execute("INSERT INTO sentmails(fromAddress, toAddress, ccAddress, cciAddress, attachmentfile, subject, "
                           "body, date) VALUES(?, ?, '', '', '', ?, ?, '01012020000000');",
                           {kSender, kRecipients[0] + ";", "[JUV_00_old " + std::to_string(i) + "]",
                            "__juv__000000000000000000000000" + std::to_string(i) + ".txt.jvf"});
            transaction.Commit();
        }
        const std::string folder = Settings().GetParametersDir();
        for (int i = 0; i < kPage; ++i) {
            juv::TEmail mail(Settings(), Settings());
            const juv::MimeMessage message = juvtest::EncryptProgramMail(
                mail,
                {.from = kSender,
                 .to = kRecipients,
                 .subject = "Weekly report " + std::to_string(i),
                 .text = {"Figures as agreed.", "", "Regards"}},
                Mails(), folder, folder);
            Sent().Insert(message);
            juvbench::Check(Sent().GetError(), "insert");
            const auto stored = Sent().Load(kRows - kPage + i, kSender, Salt());
            bodies_.push_back(Sent().GetFolder(*stored) + message.parts.front().fileName);
        }
    }

    juvbench::DataRoot root_;
    juvbench::MailWorld world_;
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
        juvbench::OpenedKeyPair(TheWorld().Mails(), kSender, juvbench::kPassword, TheWorld().Salt());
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
