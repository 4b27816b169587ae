// Our IMAP client fetching `UID FETCH 1:* (ENVELOPE FLAGS UID)` of 1,000 and 10,000 messages and
// parsing every answer into structures, beside python's imaplib fetching the same mailbox raw (it
// only splits lines and literals), both over TLS to the Dovecot of tests/peers in the same run.
// Uses the peers named by JUV_PEERS_ENV, or starts its own (as root) and stops them at the end.
#include <benchmark/benchmark.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "platform/ImapClient.h"

namespace {

constexpr int kPeerRepetitions = 10;
const std::string kSource = JUV_SOURCE_DIR;

std::map<std::string, std::string> ReadEnv(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("no peers file " + path);
    std::map<std::string, std::string> env;
    for (std::string line; std::getline(in, line);)
        if (auto eq = line.find('='); eq != std::string::npos) env[line.substr(0, eq)] = line.substr(eq + 1);
    return env;
}

// The mail peers for this run: the running ones, or our own started here.
class Peers {
public:
    Peers() {
        if (const char* given = std::getenv("JUV_PEERS_ENV")) {
            env_ = ReadEnv(given);
        } else {
            link_ = (std::filesystem::temp_directory_path() / ("juv-bench-peers-" + std::to_string(getpid()))).string();
            Run(kSource + "/tests/peers/start-peers.sh " + link_);
            env_ = ReadEnv(link_ + "/peers.env");
        }
        setenv("JUV_CA_FILE", Get("PEERS_CA").c_str(), 1);
    }
    ~Peers() {
        if (!link_.empty()) std::system((kSource + "/tests/peers/stop-peers.sh " + link_ + " >/dev/null").c_str());
    }
    const std::string& Get(const std::string& key) const { return env_.at(key); }

    juv::ImapClient Alice() const {
        juv::ImapSettings s;
        s.host = Get("PEERS_HOST");
        s.port = static_cast<uint16_t>(std::stoi(Get("PEERS_IMAPS_PORT")));
        s.tls = juv::MailTls::Implicit;
        juv::ImapClient client(s);
        client.Connect();
        client.Login(Get("PEERS_ALICE"), Get("PEERS_ALICE_PASSWORD"));
        return client;
    }

    static void Run(const std::string& command) {
        if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
    }

private:
    std::map<std::string, std::string> env_;
    std::string link_;
};

const Peers* g_peers = nullptr;

std::string Mailbox(int64_t messages) { return "bench" + std::to_string(messages); }

// Mail as it arrives: senders with names (some needing quotes), copies, program-mail subjects and
// encoded words, a mix of read and unread.
std::string Message(int64_t i) {
    std::ostringstream m;
    m << "From: \"Sender " << i % 97 << "\" <sender" << i % 97 << "@example.test>\r\n"
      << "To: alice@example.test\r\n";
    if (i % 3 == 0) m << "Cc: \"Bob \\\"B\\\" Builder\" <bob@example.test>, carol@example.test\r\n";
    if (i % 2 == 0) m << "Subject: [JUV_02_13/12/2026 10:" << i % 60 << ":00]\r\n";
    else m << "Subject: =?utf-8?q?r=C3=A9union?= number " << i << "\r\n";
    m << "Date: Sun, 13 Dec 2026 10:00:00 +0000\r\nMessage-ID: <" << i << ".bench@example.test>\r\n\r\nbody " << i << "\r\n";
    return m.str();
}

// Writes the mailbox straight into Dovecot's Maildir (thousands of SMTP deliveries would take
// minutes), owned by the mail user as Dovecot wants; Dovecot indexes it on the next EXAMINE.
void Populate(const Peers& peers, int64_t messages) {
    juv::ImapClient client = peers.Alice();
    const std::string box = Mailbox(messages);
    if (client.List("", box).empty()) client.Create(box);
    if (client.Status(box).messages == messages) return;
    const std::filesystem::path cur =
        std::filesystem::path(peers.Get("PEERS_DIR")) / "mail/example.test/alice/Maildir" / ("." + box) / "cur";
    const passwd* mail = getpwnam("mail");
    if (mail == nullptr) throw std::runtime_error("no mail user");
    for (int64_t i = 0; i < messages; ++i) {
        const std::filesystem::path file = cur / ("1797156000." + std::to_string(i) + ".bench:2," + (i % 4 == 0 ? "" : "S"));
        std::ofstream(file, std::ios::binary) << Message(i);
        if (chown(file.c_str(), mail->pw_uid, mail->pw_gid) != 0) throw std::runtime_error("chown " + file.string());
    }
    if (client.Examine(box).exists != messages) throw std::runtime_error("Dovecot did not pick up " + box);
}

void OurClientParsed(benchmark::State& state) {
    const int64_t messages = state.range(0);
    juv::ImapClient client = g_peers->Alice();
    client.Examine(Mailbox(messages));
    juv::ImapFetchItems items;
    items.flags = true;
    items.envelope = true;
    client.UidFetch("1:*", items);  // warm-up, as the peer does
    for (auto _ : state) {
        auto fetched = client.UidFetch("1:*", items);
        if (static_cast<int64_t>(fetched.size()) != messages) state.SkipWithError("wrong message count");
        benchmark::DoNotOptimize(fetched.data());
    }
    state.counters["messages/s"] = benchmark::Counter(static_cast<double>(messages * state.iterations()), benchmark::Counter::kIsRate);
}

void ImaplibRaw(benchmark::State& state) {
    const int64_t messages = state.range(0);
    const Peers& p = *g_peers;
    const std::string command = "/usr/bin/python3 " + kSource + "/bench/imap_raw_fetch.py " + p.Get("PEERS_HOST") + " " +
                                p.Get("PEERS_IMAPS_PORT") + " " + p.Get("PEERS_CA") + " " + p.Get("PEERS_ALICE") + " " +
                                p.Get("PEERS_ALICE_PASSWORD") + " " + Mailbox(messages) + " " + std::to_string(messages) +
                                " " + std::to_string(kPeerRepetitions);
    std::vector<double> seconds;
    if (FILE* out = popen(command.c_str(), "r")) {
        for (double s; std::fscanf(out, "%lf", &s) == 1;) seconds.push_back(s);
        pclose(out);
    }
    if (seconds.size() != kPeerRepetitions) state.SkipWithError("imaplib run failed");
    size_t i = 0;
    for (auto _ : state) state.SetIterationTime(i < seconds.size() ? seconds[i++] : 0.0);
    state.counters["messages/s"] = benchmark::Counter(static_cast<double>(messages * state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(OurClientParsed)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(ImaplibRaw)->Arg(1000)->Arg(10000)->Iterations(kPeerRepetitions)->UseManualTime()->Unit(benchmark::kMillisecond);

// Keeps each run's mean time, for the ratio printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (!run.error_occurred) times[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Peers peers;
    g_peers = &peers;
    for (int64_t messages : {1000, 10000}) Populate(peers, messages);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* messages : {"1000", "10000"}) {
        const auto ours = reporter.times.find(std::string("OurClientParsed/") + messages);
        const auto peer = reporter.times.find(std::string("ImaplibRaw/") + messages);
        if (ours == reporter.times.end() || peer == reporter.times.end()) continue;
        std::printf("UID FETCH 1:* (ENVELOPE FLAGS UID) of %s messages: ours parsed %.1f ms, imaplib raw %.1f ms, ratio %.2f\n",
                    messages, ours->second, peer->second, ours->second / peer->second);
    }
    benchmark::Shutdown();
    return 0;
}
