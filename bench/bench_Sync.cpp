// Account::SynchronizeInbox of an INBOX holding 10, 1,000 and 10,000 program mails (moved into "JUV", the first
// page of ten fetched and decrypted), beside python's imaplib doing the same IMAP work on the same
// Dovecot of tests/peers in the same run (bench/imap_sync.py: the one set move and the page fetch,
// nothing parsed or decrypted) plus our decryption of that page timed alone, so the ratio shows what our
// client and our synchronisation add. The user is erin, whom no test uses; before each timing INBOX is
// refilled straight through Maildir and "JUV" deleted. The last lines also give the client's turns
// (round trips, the TLS handshake's included) for each size, counted by a relay between the client and
// the server in an untimed run: they must not grow with the number of mails moved, and the memory one
// synchronisation added at its peak (resident pages, the most of the repetitions; the counter added_MB),
// and what the process's one trust store saves each connection: a TLS context set up with it beside one
// that reads the system's CAs and JUV_CA_FILE for itself.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchCertificates.h"
#include "bench/BenchPeers.h"
#include "bench/BenchSupport.h"
#include "bench/BenchWorld.h"
#include "bench/PeakMemory.h"
#include "mail/AccountManagement.h"
#include "mail/Email.h"
#include "mail/MailList.h"
#include "platform/Deployment.h"
#include "platform/MimeMessage.h"
#include "platform/TlsSettings.h"
#include "services/Parameters.h"
#include "testing/ProgramMail.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using juvbench::Check;

const std::vector<int64_t> kInboxSizes = juvbench::Sizes({10, 1000, 10000});
const int kIterations = juvbench::Repeats(5);
constexpr size_t kPage = 10;
const std::string kMaster = "master@example.org";
const std::string kSender = "sender@example.org";

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A data root of its own with an open password session, the people's certificates, erin's account and
// the ten program mails to her that every INBOX is made of.
class World {
public:
    World() : root_("sync"), world_(root_, kMaster) {
        world_.OpenSession();
        juvbench::AddPeople(world_.Mails(), {kSender, Erin()}, world_.Salt());
        world_.AddAccount(Erin(), peers_.Get("PEERS_ERIN_PASSWORD"), peers_.Get("PEERS_HOST"), ImapPort(), 465);
        const std::string folder = world_.Settings().GetParametersDir();
        for (size_t i = 0; i < kPage; ++i) {
            juv::TEmail mail(world_.Settings(), world_.Settings());
            page_.push_back(juvtest::EncryptProgramMail(mail,
                                                        {.from = kSender,
                                                         .to = {Erin()},
                                                         .subject = "Page mail " + std::to_string(i),
                                                         .text = {"The text."}},
                                                        world_.Mails(), folder, folder)
                                .ToBytes());
        }
    }

    const juvbench::Peers& Peers() const { return peers_; }
    std::string Erin() const { return peers_.Get("PEERS_ERIN"); }
    uint16_t ImapPort() const { return peers_.Port("PEERS_IMAP_PORT"); }
    juv::Account& Account() { return *world_.Accounts().GetAccount(0); }
    juv::MailContext& Context() { return world_.Context(); }
    const std::string& Salt() const { return world_.Salt(); }
    const std::vector<std::string>& Page() const { return page_; }

private:
    juvbench::Peers peers_;
    juvbench::DataRoot root_;
    juvbench::MailWorld world_;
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

// The most memory a synchronisation added at its peak, in bytes, for each size measured.
std::map<int64_t, double>& PeakAdded() {
    static std::map<int64_t, double> added;
    return added;
}

void OursSync(benchmark::State& state) {
    double& added = PeakAdded()[state.range(0)];
    for (auto _ : state) {
        Refill(state.range(0));
        const juvbench::PeakMeter meter;
        const auto start = Clock::now();
        Synchronize();
        state.SetIterationTime(Seconds(Clock::now() - start));
        added = std::max(added, meter.Added());
    }
    state.counters["added_MB"] = added / 1e6;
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

// The time, in seconds, of a connection's TLS context made and given its trust store by trust.
double ContextSeconds(const std::function<void(SSL_CTX*)>& trust) {
    const int contexts = juvbench::Repeats(50);
    const auto start = Clock::now();
    for (int i = 0; i < contexts; ++i) {
        SSL_CTX* context = SSL_CTX_new(TLS_client_method());
        if (context == nullptr) throw std::runtime_error("no TLS context");
        trust(context);
        SSL_CTX_free(context);
    }
    return Seconds(Clock::now() - start) / contexts;
}

// A store of its own for each context, as a client without a shared one builds it.
void ReadTrustFiles(SSL_CTX* context) {
    const std::string extra = juv::GetDeploymentValue(juv::Deployment::ExtraCaFile);
    if (SSL_CTX_set_default_verify_paths(context) != 1 || SSL_CTX_load_verify_file(context, extra.c_str()) != 1)
        throw std::runtime_error("cannot read the trust files");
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
    const double shared = ContextSeconds(juv::ApplyTlsPolicy), own = ContextSeconds(ReadTrustFiles);
    return juvbench::RunWithRatios(
        argc, argv,
        {"SynchronizeInbox of n program mails (one set move, the page of ten fetched and decrypted) beside imaplib's "
         "IMAP work plus our decryption of the page",
         "imaplib+decrypt", juvbench::Measure::Time},
        [&turns, shared, own](const juvbench::RatioReporter&) {
            std::printf("\nclient turns (round trips) of one synchronisation:\n");
            for (const auto& [count, n] : turns)
                std::printf("  %5lld program mails moved: %d\n", static_cast<long long>(count), n);
            std::printf("\nmemory one synchronisation added at its peak (resident, the most of the repetitions):\n");
            for (const auto& [count, bytes] : PeakAdded())
                std::printf("  %5lld program mails moved: %.2f MB\n", static_cast<long long>(count), bytes / 1e6);
            std::printf(
                "\na connection's TLS context: %.3f ms with the process's trust store, %.3f ms reading the "
                "trust files for itself (%.3f ms saved)\n",
                shared * 1e3, own * 1e3, (own - shared) * 1e3);
        });
}
