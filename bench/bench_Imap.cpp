// Our IMAP client fetching `UID FETCH 1:* (ENVELOPE FLAGS UID)` of 1,000 and 10,000 messages and
// parsing every answer into structures, beside python's imaplib fetching the same mailbox raw (it
// only splits lines and literals), both over TLS to the Dovecot of tests/peers in the same run.
// Uses the peers named by JUV_PEERS_ENV, or starts its own (as root) and stops them at the end; the
// mailboxes are filled before the first timing. The last lines give each time ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "bench/BenchPeers.h"
#include "bench/BenchSupport.h"
#include "platform/ImapClient.h"

namespace {

const int kPeerRepetitions = juvbench::Repeats(10);
const std::vector<int64_t> kMailboxSizes = juvbench::Sizes({1000, 10000});

std::string Mailbox(int64_t messages) { return "bench" + std::to_string(messages); }

// Mail as it arrives: senders with names (some needing quotes), copies, program-mail subjects and
// encoded words, a mix of read and unread.
std::string Message(int64_t i) {
    std::ostringstream m;
    m << "From: \"Sender " << i % 97 << "\" <sender" << i % 97 << "@example.test>\r\n"
      << "To: alice@example.test\r\n";
    if (i % 3 == 0) m << "Cc: \"Bob \\\"B\\\" Builder\" <bob@example.test>, carol@example.test\r\n";
    if (i % 2 == 0)
        m << "Subject: [JUV_02_13/12/2026 10:" << i % 60 << ":00]\r\n";
    else
        m << "Subject: =?utf-8?q?r=C3=A9union?= number " << i << "\r\n";
    m << "Date: Sun, 13 Dec 2026 10:00:00 +0000\r\nMessage-ID: <" << i << ".bench@example.test>\r\n\r\nbody " << i
      << "\r\n";
    return m.str();
}

// Writes the mailbox straight into Dovecot's Maildir; Dovecot indexes it on the next EXAMINE.
void Populate(const juvbench::Peers& peers, int64_t messages) {
    juv::ImapClient client = peers.LoggedIn("ALICE");
    const std::string box = Mailbox(messages);
    if (client.List("", box).empty()) client.Create(box);
    if (client.Status(box).messages == messages) return;
    const std::filesystem::path cur = peers.Maildir("ALICE", box);
    for (int64_t i = 0; i < messages; ++i)
        juvbench::WriteToMaildir(cur, "1797156000." + std::to_string(i) + ".bench:2," + (i % 4 == 0 ? "" : "S"),
                                 Message(i));
    if (client.Examine(box).exists != messages) throw std::runtime_error("Dovecot did not pick up " + box);
}

// The peers with both mailboxes filled: made on first use, outside any timing, and stopped when the
// program ends.
const juvbench::Peers& ThePeers() {
    struct Filled : juvbench::Peers {
        Filled() {
            for (int64_t messages : kMailboxSizes) Populate(*this, messages);
        }
    };
    static const Filled peers;
    return peers;
}

void OurClientParsed(benchmark::State& state) {
    const int64_t messages = state.range(0);
    juv::ImapClient client = ThePeers().LoggedIn("ALICE");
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
    state.counters["messages/s"] = benchmark::Counter(static_cast<double>(messages * state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

void ImaplibRaw(benchmark::State& state) {
    const int64_t messages = state.range(0);
    const juvbench::Peers& p = ThePeers();
    const std::string command = "/usr/bin/python3 " + juvbench::Peers::Source() + "/bench/imap_raw_fetch.py " +
                                p.Get("PEERS_HOST") + " " + p.Get("PEERS_IMAPS_PORT") + " " + p.Get("PEERS_CA") + " " +
                                p.Get("PEERS_ALICE") + " " + p.Get("PEERS_ALICE_PASSWORD") + " " + Mailbox(messages) +
                                " " + std::to_string(messages) + " " + std::to_string(kPeerRepetitions);
    std::vector<double> seconds;
    if (FILE* out = popen(command.c_str(), "r")) {
        for (double s; std::fscanf(out, "%lf", &s) == 1;) seconds.push_back(s);
        pclose(out);
    }
    if (seconds.size() != static_cast<size_t>(kPeerRepetitions)) state.SkipWithError("imaplib run failed");
    size_t i = 0;
    for (auto _ : state) state.SetIterationTime(i < seconds.size() ? seconds[i++] : 0.0);
    state.counters["messages/s"] = benchmark::Counter(static_cast<double>(messages * state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

void Mailboxes(benchmark::internal::Benchmark* b) {
    for (int64_t messages : kMailboxSizes) b->Arg(messages);
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(OurClientParsed)->Name("Ours/UidFetch")->Apply(Mailboxes);
BENCHMARK(ImaplibRaw)->Name("imaplib/UidFetch")->Apply(Mailboxes)->Iterations(kPeerRepetitions)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    return juvbench::RunWithRatios(argc, argv,
                                   {"UID FETCH 1:* (ENVELOPE FLAGS UID) of n messages, ours parsed into structures, "
                                    "imaplib raw",
                                    "imaplib", juvbench::Measure::Time});
}
