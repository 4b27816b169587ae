// Account::SynchronizeInbox of an INBOX holding 10 and 1,000 program mails (moved into "JUV", the first
// page of ten fetched and decrypted), beside python's imaplib doing the same IMAP work on the same
// Dovecot of tests/peers in the same run (bench/imap_sync.py: the one set move and the page fetch,
// nothing parsed or decrypted) plus our decryption of that page timed alone, so the ratio shows what our
// client and our synchronisation add. The user is erin, whom no test uses; before each timing INBOX is
// refilled straight through Maildir and "JUV" deleted. The last lines also give the client's turns
// (round trips, the TLS handshake's included) for each size, counted by a relay between the client and
// the server in an untimed run: they must not grow with the number of mails moved.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchCertificates.h"
#include "bench/BenchPeers.h"
#include "bench/BenchSupport.h"
#include "mail/AccountManagement.h"
#include "mail/AddressBook.h"
#include "mail/Email.h"
#include "mail/MailList.h"
#include "pki/MasterSessionSigner.h"
#include "platform/MimeMessage.h"
#include "services/Parameters.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using juvbench::Check;

const std::vector<int64_t> kInboxSizes = juvbench::Sizes({10, 1000});
const int kIterations = juvbench::Repeats(5);
constexpr size_t kPage = 10;
const std::string kPassword = "bench password";
const std::string kMaster = "master@example.org";
const std::string kSender = "sender@example.org";

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A data root of its own with the settings object, an open password session, both certificate stores,
// erin's account and the ten program mails to her that every INBOX is made of; removed at the end.
class World {
public:
    World() {
        char made[] = "/tmp/juv-bench-sync.XXXXXX";
        if (mkdtemp(made) == nullptr) throw std::runtime_error("no temporary folder");
        folder_ = made;
        setenv("XDG_DATA_HOME", folder_.c_str(), 1);
        setenv("JUV_MAKER_URL", "https://127.0.0.1:1/", 1);  // refused at once: the stores keep to themselves
        parameters_ = std::make_unique<juv::TParameters>();
        parameters_->EnsureSalt();
        salt_ = parameters_->GetSalt();
        parameters_->CreateSettingsFile(kPassword, 0, kMaster, kMaster);
        master_ = juvbench::OpenCertificateStore(folder_, "JUVCert", *parameters_, *parameters_);
        Check(master_->CreateOwnCertificate("Bench", "Master", kMaster, 0, 2, 0, 0, kPassword, salt_), "master");
        signer_ = std::make_unique<juv::MasterSessionSigner>(*master_, *parameters_);
        parameters_->SetSessionSigner(signer_.get());
        parameters_->CreateSession(kPassword, 0);
        Check(parameters_->GetError(), "password session");
        mails_ = juvbench::OpenCertificateStore(folder_, "MailsCert", *parameters_, *parameters_);
        juvbench::TrustAuthorityOfOurOwn(*mails_, folder_);
        for (const std::string& address : {kSender, Erin()})
            Check(mails_->CreateOwnCertificate("Bench", "Person", address, 0, 2, 0, 0, kPassword, salt_), address);
        accounts_ = std::make_unique<juv::AccountManagement>(parameters_->GetParametersDir(), *master_, *parameters_);
        Check(accounts_->AddAccount(std::make_unique<juv::Account>(Erin(), peers_.Get("PEERS_ERIN_PASSWORD"), 0,
                                                                   peers_.Get("PEERS_HOST"), ImapPort(), "localhost",
                                                                   465, juv::DateTime::Now(), 0)),
              "account");
        book_ = std::make_unique<juv::TAddressBook>(*parameters_);
        inbox_ = std::make_unique<juv::TInboxEmailMan>(*parameters_, *mails_);
        sent_ = std::make_unique<juv::TSentEmailMan>(*parameters_, *mails_);
        drafts_ = std::make_unique<juv::TDraftsEmailMan>(*parameters_, *mails_);
        context_ = std::make_unique<juv::MailContext>(
            juv::MailContext{*parameters_, *accounts_, *mails_, *book_, *inbox_, *sent_, *drafts_, {}, {}});
        for (size_t i = 0; i < kPage; ++i) page_.push_back(ProgramMail(i));
    }
    ~World() { fs::remove_all(folder_); }

    const juvbench::Peers& Peers() const { return peers_; }
    std::string Erin() const { return peers_.Get("PEERS_ERIN"); }
    uint16_t ImapPort() const { return peers_.Port("PEERS_IMAP_PORT"); }
    juv::Account& Account() { return *accounts_->GetAccount(0); }
    juv::MailContext& Context() { return *context_; }
    const std::string& Salt() const { return salt_; }
    const std::vector<std::string>& Page() const { return page_; }

private:
    // A program mail from the sender to erin as it travels, its body container encrypted for both.
    std::string ProgramMail(size_t i) {
        juv::TEmail mail(*parameters_, *parameters_);
        mail.SetFrom(kSender);
        mail.SetTo({Erin()});
        mail.SetDate(juv::DateTime::Now());
        mail.SetBody({juv::SubjectTag(0, mail.GetDate()) + "Page mail " + std::to_string(i), "The text."});
        Check(mail.Encrypt(*mails_, parameters_->GetParametersDir()), "program mail");
        mail.SetSubject(juv::SubjectTag(0, mail.GetDate()));
        juv::MimeMessage message;
        mail.ToIdMessage(message);
        for (const std::string& container : mail.GetAttachments()) fs::remove(container);
        return message.ToBytes();
    }

    juvbench::Peers peers_;
    std::string folder_, salt_;
    std::unique_ptr<juv::TParameters> parameters_;
    std::unique_ptr<juv::TCertManager> master_, mails_;
    std::unique_ptr<juv::MasterSessionSigner> signer_;
    std::unique_ptr<juv::AccountManagement> accounts_;
    std::unique_ptr<juv::TAddressBook> book_;
    std::unique_ptr<juv::TInboxEmailMan> inbox_;
    std::unique_ptr<juv::TSentEmailMan> sent_;
    std::unique_ptr<juv::TDraftsEmailMan> drafts_;
    std::unique_ptr<juv::MailContext> context_;
    std::vector<std::string> page_;
};

World& TheWorld() {
    static World world;
    return world;
}

std::string PeerCommand(const std::string& command) {
    const World& w = TheWorld();
    const juvbench::Peers& p = w.Peers();
    return "/usr/bin/python3 " + juvbench::Peers::Source() + "/bench/imap_sync.py " + p.Get("PEERS_HOST") + " " +
           std::to_string(w.ImapPort()) + " " + p.Get("PEERS_CA") + " " + w.Erin() + " " +
           p.Get("PEERS_ERIN_PASSWORD") + " " + command;
}

// INBOX holding `count` program mails (copies of the page's ten, so any page decrypts) and no "JUV".
void Refill(int64_t count) {
    const juvbench::Peers& peers = TheWorld().Peers();
    juvbench::Peers::Run(PeerCommand("reset") + " >/dev/null");
    const fs::path cur = peers.Maildir("ERIN", "INBOX");
    const auto& page = TheWorld().Page();
    for (int64_t i = 0; i < count; ++i)
        juvbench::WriteToMaildir(cur, std::to_string(1797156000 + i) + ".bench" + std::to_string(i) + ":2,",
                                 page[static_cast<size_t>(i) % kPage]);
    juv::ImapClient client = peers.LoggedIn("ERIN");
    if (client.Examine("INBOX").exists != static_cast<uint32_t>(count))
        throw std::runtime_error("Dovecot did not pick up INBOX");
}

// One synchronisation, checked: the page's ten mails listed, decrypted.
void Synchronize() {
    World& w = TheWorld();
    juv::MailList list;
    Check(w.Account().SynchronizeInbox(list, w.Salt(), w.Context()), "synchronisation");
    for (const juv::MailListRow& row : list.rows)
        if (row.subject.rfind("Page mail ", 0) != 0) throw std::runtime_error("not decrypted: " + row.subject);
    if (list.rows.size() != std::min<size_t>(kPage, static_cast<size_t>(w.Account().GetMessageCount())))
        throw std::runtime_error("a short page");
}

// Our decryption of the page alone, as the synchronisation does it for each mail.
void DecryptPage() {
    World& w = TheWorld();
    juv::TParameters& settings = w.Context().settings;
    const std::string& folder = settings.GetParametersDir();
    for (const std::string& bytes : w.Page()) {
        juv::TEmail mail(settings, settings);
        mail.FromIdMessage(juv::MimeMessage::Parse(bytes), {}, folder);
        Check(mail.Decrypt(w.Context().mailsStore, folder, true, w.Salt(), w.Erin()), "decryption");
    }
}

void OursSync(benchmark::State& state) {
    for (auto _ : state) {
        Refill(state.range(0));
        const auto start = Clock::now();
        Synchronize();
        state.SetIterationTime(Seconds(Clock::now() - start));
    }
}

void ImaplibSync(benchmark::State& state) {
    for (auto _ : state) {
        Refill(state.range(0));
        double seconds = -1;
        if (FILE* out = popen(PeerCommand("sync").c_str(), "r")) {
            if (std::fscanf(out, "%lf", &seconds) != 1) seconds = -1;
            if (pclose(out) != 0) seconds = -1;
        }
        if (seconds < 0) {
            state.SkipWithError("imaplib run failed");
            break;
        }
        const auto start = Clock::now();
        DecryptPage();
        state.SetIterationTime(seconds + Seconds(Clock::now() - start));
    }
}

// Relays one connection to a port of 127.0.0.1 and counts the client's turns: the times it speaks
// after the server did.
class TurnCounter {
public:
    explicit TurnCounter(uint16_t target) : listener_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address = Loopback(0);
        socklen_t length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 1) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no relay");
        port_ = ntohs(address.sin_port);
        relay_ = std::thread([this, target] { Relay(target); });
    }
    ~TurnCounter() {
        if (relay_.joinable()) relay_.join();
        close(listener_);
    }
    TurnCounter(const TurnCounter&) = delete;
    TurnCounter& operator=(const TurnCounter&) = delete;

    uint16_t Port() const { return port_; }
    // Once the client has closed its connection.
    int Turns() {
        relay_.join();
        return turns_;
    }

private:
    static sockaddr_in Loopback(uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        return address;
    }

    void Relay(uint16_t target) {
        const int client = accept(listener_, nullptr, nullptr);
        const int server = socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in to = Loopback(target);
        if (client >= 0 && server >= 0 && connect(server, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0)
            Pass(client, server);
        close(client);
        close(server);
    }

    void Pass(int client, int server) {
        pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        bool serverSpokeLast = true;
        std::vector<char> buffer(1 << 16);
        for (;;) {
            if (poll(ends, 2, -1) < 0) return;
            for (int from = 0; from < 2; ++from) {
                if (ends[from].revents == 0) continue;
                const ssize_t n = read(ends[from].fd, buffer.data(), buffer.size());
                if (n <= 0) return;
                if (from == 0 && serverSpokeLast) ++turns_;
                serverSpokeLast = from == 1;
                for (ssize_t sent = 0; sent < n;) {
                    const ssize_t w = write(ends[1 - from].fd, buffer.data() + sent, static_cast<size_t>(n - sent));
                    if (w <= 0) return;
                    sent += w;
                }
            }
        }
    }

    int listener_;
    uint16_t port_ = 0;
    int turns_ = 0;
    std::thread relay_;
};

int TurnsOfASync(int64_t count) {
    World& w = TheWorld();
    Refill(count);
    TurnCounter relay(w.ImapPort());
    w.Account().SetIMAPPort(relay.Port());
    Synchronize();
    w.Account().SetIMAPPort(w.ImapPort());
    return relay.Turns();
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int64_t count : kInboxSizes) b->Arg(count);
    b->Unit(benchmark::kMillisecond)->Iterations(kIterations)->UseManualTime();
}

BENCHMARK(OursSync)->Name("Ours/Sync")->Apply(Sizes);
BENCHMARK(ImaplibSync)->Name("imaplib+decrypt/Sync")->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
    Refill(kPage);
    Synchronize();
    DecryptPage();
    std::vector<std::pair<int64_t, int>> turns;
    for (int64_t count : kInboxSizes) turns.emplace_back(count, TurnsOfASync(count));
    return juvbench::RunWithRatios(
        argc, argv,
        {"SynchronizeInbox of n program mails (one set move, the page of ten fetched and decrypted) beside imaplib's "
         "IMAP work plus our decryption of the page",
         "imaplib+decrypt", juvbench::Measure::Time},
        [&turns](const juvbench::RatioReporter&) {
            std::printf("\nclient turns (round trips) of one synchronisation:\n");
            for (const auto& [count, n] : turns)
                std::printf("  %5lld program mails moved: %d\n", static_cast<long long>(count), n);
        });
}
