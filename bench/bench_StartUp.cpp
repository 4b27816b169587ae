// The start of a later run, offline, up to the filled main window: 3 accounts and 1,000 received mails
// in the inbox store. "Ours/Start/1000" runs the whole start-up as the program does (the shared objects
// made, the password prompt's session, the accounts file loaded, the certificate upkeep, every
// account's local inbox listed page by page, the tree filled); its parts are timed alone, each after
// the steps before it: "Part/Objects" (the data folder, the settings object, both certificate stores,
// the address book, the account manager, the four mail stores), "Part/Session" (the master key's
// derivation and the signed session), "Part/Accounts" (the accounts file's key derivation and
// decryption), "Part/Upkeep" (the own certificates' key files checked) and "Ours/Listing" (each
// account's page of ten decrypted and listed, the tree), set against "Alone/Listing", which decrypts
// alone the bodies that the listing decrypts, with their key pairs opened beforehand: the closing lines
// give the listing's ratio to its decryptions. Fastest of fifteen repetitions each: one takes milliseconds
// on a machine that may be busy.
// "Ours/Start/10000" is the same start over 10,000 mails: a start must not grow with the mailbox, and
// the closing lines give its ratio to "Ours/Start/1000". "Ours/StartWithLog/10MB" is that start again
// with a 10 MB log of today, the day's earlier runs' lines: a start must not grow with the day's log
// either; the closing lines give its ratio to "Ours/Start/10000" and the memory each start adds at its
// peak.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchCertificates.h"
#include "bench/BenchSupport.h"
#include "bench/BenchWorld.h"
#include "bench/PeakMemory.h"
#include "mail/Email.h"
#include "mail/EmailStores.h"
#include "mail/MailFiles.h"
#include "mail/SmtpCertificateMailer.h"
#include "pki/CertificateTable.h"
#include "pki/Encrypt.h"
#include "pki/MasterSessionSigner.h"
#include "platform/LineFile.h"
#include "platform/MimeMessage.h"
#include "services/Language.h"
#include "services/Parameters.h"
#include "testing/ProgramMail.h"
#include "testing/RecordingMailView.h"
#include "testing/UnattendedDialogs.h"
#include "ui/presenters/MailViewPresenter.h"
#include "ui/presenters/MainFormStartUp.h"

namespace {

// The mailboxes a start is measured over; a smoke run: one page per account, then two. The parts run
// over the first.
const int64_t kMails = static_cast<int64_t>(juvbench::Size(1000, 30));
const int64_t kManyMails = static_cast<int64_t>(juvbench::Size(10000, 60));
constexpr size_t kPage = 10;  // the list ends with the first account's page
const std::string kMaster = "master@example.org";
const std::string kSender = "sender@example.org";
const std::vector<std::string> kAccounts = {"ann@example.org", "bob@example.org", "cid@example.org"};
const size_t kLogBytes = juvbench::Size(10'000'000, 100'000);  // today's log before the start
// The correspondents' certificates the certificate cases start over, and their mailbox.
const int64_t kFewCertificates = 10;
const int64_t kManyCertificates = static_cast<int64_t>(juvbench::Size(10000, 100));
const int64_t kPageMails = static_cast<int64_t>(kPage * kAccounts.size());

// The password prompt answered with the password.
class Prompt : public juv::DialogHost {
public:
    explicit Prompt(juv::TParameters& parameters) : parameters_(parameters) {}
    int ShowModal(juv::Dialog dialog) override {
        if (dialog != juv::Dialog::EnterPassword) throw std::runtime_error("an unexpected dialog");
        parameters_.CreateSession(juvbench::kPassword, 0);
        parameters_.SetLoggedIn(parameters_.IsSessionValid());
        return 1;
    }
    void ShowModeless(juv::Dialog) override {}
    void ApplyLanguage() override {}

private:
    juv::TParameters& parameters_;
};

// The main window, drawing nothing; the mail view of testing/ keeps the list and the tree it was given.
class Unseen : public juv::StartUpView, public juvtest::RecordingMailView {
public:
    void TerminateApplication() override {}
    void CloseWindow() override {}
    void SetProgress(int) override {}  // both views' bar
    void ShowLicenceChoices(bool) override {}
    void ShowAddAccount() override {}
    juv::MailViewPresenter* MailViewHandlers() override { return mailView.get(); }

    std::unique_ptr<juv::MailViewPresenter> mailView;
};

// The data root as an installed program leaves it: settings, master identity, the accounts' own
// certificates and the sender's, the accounts file and the inbox store.
class Installation {
public:
    // A stored mail's body container, as the listing decrypts it.
    struct Body {
        std::string container;
        std::string account;
        juv::DateTime date;
    };

    explicit Installation(int64_t mails, int64_t correspondents = 0) : root_("startup") {
        // The connectivity probe at a port that refuses: offline.
        setenv("JUV_PROBE_HOST", "127.0.0.1", 1);
        setenv("JUV_PROBE_PORT", "1", 1);
        Install(mails, correspondents);
    }

    // Makes it the data root of the starts that follow.
    void Select() const { root_.Select(); }

    // As many bodies as the listing decrypts: a page of each account.
    std::vector<Body> bodies;

private:
    void Install(int64_t mails, int64_t correspondents) {
        juvbench::MailWorld world(root_, kMaster, juv::kLanguageEnglish);
        AddCorrespondents(world.Mails().GetCertFolder(), correspondents);
        juvbench::Check(world.Master().InstallAuthorityCertificate(root_.File("root.pub")), "root");
        juvbench::Check(world.Master().ReloadCRL(root_.File("CRL.txt")), "revocation list");
        world.OpenSession();
        std::vector<std::string> people = kAccounts;
        people.push_back(kSender);
        juvbench::AddPeople(world.Mails(), people, world.Salt());
        for (const std::string& address : kAccounts) world.AddAccount(address, "secret", "127.0.0.1", 1, 1);
        juvbench::Check(world.Accounts().SaveAccounts(juvbench::kPassword, world.Salt()), "accounts file");
        for (int64_t i = 0; i < mails; ++i) StoreMail(world, kAccounts[static_cast<size_t>(i) % kAccounts.size()], i);
    }

    // Correspondents' certificates as their imports leave them, a file and a row each, written in one
    // transaction and unsynced: the start is timed here, not the imports.
    static void AddCorrespondents(const std::string& certFolder, int64_t count) {
        juv::CertificateTable table(certFolder + std::string(juv::kDatabaseFileName), "MailsCert");
        juv::SqliteTransaction transaction = table.Transaction();
        for (int64_t i = 0; i < count; ++i) {
            juv::TInfoCert identity;
            juvbench::Check(identity.NewIdentity("Correspondent", std::to_string(i),
                                                 "correspondent" + std::to_string(i) + "@example.org", juv::kHuman,
                                                 juv::kRightsBoth, juv::kAlgoEd25519),
                            "correspondent identity");
            const auto certificate = juv::TKeyPairCert(identity, true).MakeCertificate(true);
            if (juv::WriteLineFile(juv::CertificateFilePath(certFolder, identity.GetId()),
                                   {certificate->ToString(true)}, juv::kCopyOutput))
                throw std::runtime_error("correspondent certificate file");
            table.Write(*certificate, 0, 0);
        }
        transaction.Commit();
    }

    void StoreMail(juvbench::MailWorld& world, const std::string& to, int64_t number) {
        juv::TEmail mail(world.Settings(), world.Settings());
        const std::string folder = world.Settings().GetParametersDir();
        const juv::MimeMessage message = juvtest::EncryptProgramMail(mail,
                                                                     {.from = kSender,
                                                                      .to = {to},
                                                                      .subject = "Mail " + std::to_string(number),
                                                                      .text = {"A few lines of text.", "", "Regards"}},
                                                                     world.Mails(), folder, folder);
        world.Inbox().Insert(message);
        juvbench::Check(world.Inbox().GetError(), "insert");
        if (bodies.size() < kPage * kAccounts.size())
            bodies.push_back({juvbench::ReceivedFolder(world.Inbox(), mail, message) + message.parts.front().fileName,
                              to, mail.GetDate()});
    }

    juvbench::DataRoot root_;
};

// One run's start, step by step; the steps before the part timed run untimed.
class Run {
public:
    enum class Step { Objects, Session, Accounts, Upkeep, Listing };

    explicit Run(benchmark::State& state, Step timed) {
        Time(state, timed == Step::Objects, [this] {
            objects_ = std::make_unique<juv::SharedObjects>(juv::ApplyStartLanguage);
            prompt_ = std::make_unique<Prompt>(objects_->Parameters());
            mailer_ = std::make_unique<juv::SmtpCertificateMailer>(objects_->Accounts(), objects_->Parameters(),
                                                                   objects_->Parameters());
            startUp_ = std::make_unique<juv::MainFormStartUp>(*objects_, workers_, view_, *prompt_, dialogs_, *mailer_);
            view_.mailView = std::make_unique<juv::MailViewPresenter>(view_, objects_->Mail(), dialogs_,
                                                                      [] { return false; });
        });
        Time(state, timed == Step::Session, [this] { prompt_->ShowModal(juv::Dialog::EnterPassword); });
        Time(state, timed == Step::Accounts, [this] {
            juv::TParameters& parameters = objects_->Parameters();
            objects_->Accounts().LoadAccounts(true, "", parameters.GetSessionPassword().get(), parameters.GetSalt());
        });
        Time(state, timed == Step::Upkeep, [this] { startUp_->SignAndSendOwnCertificates(); });
        Time(state, timed == Step::Listing, [this] {
            startUp_->LoadAccountsAndMailList();
            view_.mailView->FillAccountsTree();
        });
        if (view_.list.rows.size() != kPage || view_.tree.accounts.size() != kAccounts.size())
            throw std::runtime_error("the window is not filled");
    }
    ~Run() {
        view_.mailView.reset();
        startUp_->FormDestroy([] {});
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

private:
    template <class Work>
    static void Time(benchmark::State& state, bool timed, Work work) {
        if (!timed) state.PauseTiming();
        work();
        if (!timed) state.ResumeTiming();
    }

    std::unique_ptr<juv::SharedObjects> objects_;
    juv::MainFormWorkers workers_;
    Unseen view_;
    juvtest::UnattendedDialogs dialogs_{juv::Answer::Cancel};  // a message is a failure
    std::unique_ptr<Prompt> prompt_;
    std::unique_ptr<juv::SmtpCertificateMailer> mailer_;
    std::unique_ptr<juv::MainFormStartUp> startUp_;
};

const Installation* theRoot = nullptr;  // kMails, where the parts run
const Installation* theLargeRoot = nullptr;
std::map<int64_t, const Installation*> theCertificateRoots;  // by their correspondents' certificates

// A start as the program makes it, up to the filled main window, while the object lives.
class Start {
public:
    Start()
        : objects_(std::make_unique<juv::SharedObjects>(juv::ApplyStartLanguage)),
          prompt_(objects_->Parameters()),
          mailer_(objects_->Accounts(), objects_->Parameters(), objects_->Parameters()),
          startUp_(*objects_, workers_, view_, prompt_, dialogs_, mailer_) {
        view_.mailView = std::make_unique<juv::MailViewPresenter>(view_, objects_->Mail(), dialogs_,
                                                                  [] { return false; });
        startUp_.Run();
        if (view_.list.rows.size() != kPage)
            throw std::runtime_error("the list is not filled: " + std::to_string(view_.list.rows.size()));
    }
    ~Start() {
        view_.mailView.reset();
        startUp_.FormDestroy([] {});
    }
    Start(const Start&) = delete;
    Start& operator=(const Start&) = delete;

    std::string LogFile() const { return objects_->Parameters().GetLogFile(); }

private:
    const std::unique_ptr<juv::SharedObjects> objects_;
    juv::MainFormWorkers workers_;
    Unseen view_;
    juvtest::UnattendedDialogs dialogs_{juv::Answer::Cancel};
    Prompt prompt_;
    juv::SmtpCertificateMailer mailer_;
    juv::MainFormStartUp startUp_;
};

// The memory each case's start added at its peak, the most over its repetitions, in bytes.
std::map<std::string, double> thePeaks;

// Starts timed up to the filled window, each one's peak memory kept under the case's name.
void TimeStarts(benchmark::State& state, const std::string& name) {
    double added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<juvbench::PeakMeter> meter;
        meter.emplace();
        state.ResumeTiming();
        auto start = std::make_unique<Start>();
        state.PauseTiming();
        added = std::max(added, meter->Added());
        start.reset();
        state.ResumeTiming();
    }
    state.counters["added_MB"] = added / 1e6;
    thePeaks[name] = std::max(thePeaks[name], added);
}

void OursStart(benchmark::State& state) {
    (state.range(0) == kMails ? theRoot : theLargeRoot)->Select();
    TimeStarts(state, "Start/" + std::to_string(state.range(0)));
    theRoot->Select();
}

void OursStartOverCertificates(benchmark::State& state) {
    theCertificateRoots.at(state.range(0))->Select();
    TimeStarts(state, "StartOver/Certificates/" + std::to_string(state.range(0)));
    theRoot->Select();
}

// Today's log grown to kLogBytes by repeating the lines it holds: the day's earlier runs.
void FillTodaysLog(const std::string& path) {
    std::vector<std::string> run, day;
    if (const std::error_code error = juv::ReadLineFile(path, run); error || run.empty())
        throw std::runtime_error("no log of today at " + path);
    for (size_t bytes = 0; bytes < kLogBytes;)
        for (const std::string& line : run) {
            day.push_back(line);
            bytes += line.size() + 2;
        }
    if (const std::error_code error = juv::WriteLineFile(path, day))
        throw std::runtime_error("today's log: " + error.message());
}

// The start over the larger mailbox after earlier runs filled today's log, which is removed after.
void OursStartWithLog(benchmark::State& state) {
    theLargeRoot->Select();
    std::string log;
    {
        const Start earlier;
        log = earlier.LogFile();
    }
    FillTodaysLog(log);
    TimeStarts(state, "StartWithLog/10MB");
    std::filesystem::remove(log);
    theRoot->Select();
}

template <Run::Step kStep>
void Part(benchmark::State& state) {
    for (auto _ : state) {
        auto run = std::make_unique<Run>(state, kStep);
        state.PauseTiming();
        run.reset();
        state.ResumeTiming();
    }
}

// The bodies the listing decrypts, decrypted alone where they lie with their accounts' key pairs opened
// beforehand: the containers' share of the listing, without any key derivation.
void DecryptAlone(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        {
            const auto objects = std::make_unique<juv::SharedObjects>(juv::ApplyStartLanguage);
            juv::TParameters& parameters = objects->Parameters();
            std::map<std::string, std::unique_ptr<juv::TKeyPairCert>> pairs;
            for (const std::string& account : kAccounts)
                pairs[account] = juvbench::OpenedKeyPair(objects->AccountStore(), account, juvbench::kPassword,
                                                         parameters.GetSalt());
            state.ResumeTiming();
            for (const Installation::Body& body : theRoot->bodies)
                juvbench::DecryptWithOpenedKey(body.container, *pairs.at(body.account), parameters);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}

// One start (or part) per repetition.
void OneEach(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(juvbench::Repeats(15))->Iterations(1);
}

BENCHMARK(OursStart)->Name("Ours/Start")->Arg(kMails)->Arg(kManyMails)->Apply(OneEach);
BENCHMARK(OursStartWithLog)->Name("Ours/StartWithLog/10MB")->Apply(OneEach);
BENCHMARK(OursStartOverCertificates)
    ->Name("Ours/StartOver/Certificates")
    ->Arg(kFewCertificates)
    ->Arg(kManyCertificates)
    ->Apply(OneEach);
BENCHMARK(Part<Run::Step::Objects>)->Name("Part/Objects")->Apply(OneEach);
BENCHMARK(Part<Run::Step::Session>)->Name("Part/Session")->Apply(OneEach);
BENCHMARK(Part<Run::Step::Accounts>)->Name("Part/Accounts")->Apply(OneEach);
BENCHMARK(Part<Run::Step::Upkeep>)->Name("Part/Upkeep")->Apply(OneEach);
BENCHMARK(Part<Run::Step::Listing>)->Name("Ours/Listing")->Apply(OneEach);
BENCHMARK(DecryptAlone)->Name("Alone/Listing")->Apply(OneEach);

// A case's figure: its best repetition, or its median when only the aggregates were reported.
std::optional<double> Best(const juvbench::RatioReporter& reporter, const std::string& name) {
    const std::vector<double> runs = reporter.Repetitions(name);
    if (runs.empty()) return reporter.Median(name);
    return *std::min_element(runs.begin(), runs.end());
}

// The start of the second case over the first's: how the start grows with what the second adds.
void PrintRatio(const juvbench::RatioReporter& reporter, const std::string& base, const std::string& grown) {
    const std::optional<double> few = Best(reporter, "Ours/" + base), many = Best(reporter, "Ours/" + grown);
    if (few && many) std::printf("  %s over %s: ratio %.2f\n", grown.c_str(), base.c_str(), *many / *few);
}

// How the start grows with the mailbox, the day's log and the certificates, and the memory each start
// adds.
void PrintGrowth(const juvbench::RatioReporter& reporter) {
    const std::string few = "Start/" + std::to_string(kMails), many = "Start/" + std::to_string(kManyMails);
    PrintRatio(reporter, few, many);
    PrintRatio(reporter, many, "StartWithLog/10MB");
    const std::string certificates = "StartOver/Certificates/";
    PrintRatio(reporter, certificates + std::to_string(kFewCertificates),
               certificates + std::to_string(kManyCertificates));
    for (const auto& [name, added] : thePeaks)
        std::printf("  %-28s peak memory added %8.1f MB\n", name.c_str(), added / 1e6);
}
}  // namespace

int main(int argc, char** argv) {
    const Installation large(kManyMails);
    const Installation fewCertificates(kPageMails, kFewCertificates), manyCertificates(kPageMails, kManyCertificates);
    const Installation installation(kMails);  // made last: the data root selected
    theRoot = &installation;
    theLargeRoot = &large;
    theCertificateRoots = {{kFewCertificates, &fewCertificates}, {kManyCertificates, &manyCertificates}};
    return juvbench::RunWithRatios(argc, argv,
                                   {"A later start offline with 3 accounts and 1,000 stored mails, up to the filled "
                                    "main window, and its listing beside the decryptions it makes",
                                    "Alone", juvbench::Measure::Time, juvbench::Statistic::Best},
                                   PrintGrowth);
}
