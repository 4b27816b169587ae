/*
 * Reads the running mail peers' host, CA file, ports and accounts from the KEY=VALUE file that
 * JUV_PEERS_ENV names, and turns them into IMAP and SMTP client settings for the transport tests.
 * Get loads the file only once, keeps the result in a function-local static, and points
 * JUV_CA_FILE at the peers' CA on every call, so tests reach the peers through Get. WaitForInbox
 * and WaitForMail poll the server every 50 ms until the mail has arrived or their deadline passes.
 */
#include "MailPeers.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <thread>

namespace juvtest {

namespace {

// Each line is split at its first '=', so a value may itself contain '='. Lines without one are
// skipped, and a repeated key keeps its last value. A missing key makes env.at throw
// std::out_of_range, and a port that is not a number makes std::stoi throw, so a half-written file
// fails loudly instead of leaving empty fields.
MailPeers Load() {
    const char* path = std::getenv("JUV_PEERS_ENV");
    if (path == nullptr)
        throw std::runtime_error("JUV_PEERS_ENV is not set: run the test through CTest, which starts the mail peers");
    std::ifstream in(path);
    if (!in) throw std::runtime_error(std::string("no peers file ") + path + ": are the mail peers running?");
    std::map<std::string, std::string> env;
    for (std::string line; std::getline(in, line);)
        if (auto eq = line.find('='); eq != std::string::npos) env[line.substr(0, eq)] = line.substr(eq + 1);
    auto port = [&env](const char* key) { return static_cast<uint16_t>(std::stoi(env.at(key))); };
    MailPeers p;
    p.host = env.at("PEERS_HOST");
    p.ca = env.at("PEERS_CA");
    p.imapsPort = port("PEERS_IMAPS_PORT");
    p.imapPort = port("PEERS_IMAP_PORT");
    p.smtpsPort = port("PEERS_SMTPS_PORT");
    p.submissionPort = port("PEERS_SUBMISSION_PORT");
    p.alice = env.at("PEERS_ALICE");
    p.alicePassword = env.at("PEERS_ALICE_PASSWORD");
    p.bob = env.at("PEERS_BOB");
    p.bobPassword = env.at("PEERS_BOB_PASSWORD");
    p.carol = env.at("PEERS_CAROL");
    p.carolPassword = env.at("PEERS_CAROL_PASSWORD");
    p.dave = env.at("PEERS_DAVE");
    p.davePassword = env.at("PEERS_DAVE_PASSWORD");
    p.frank = env.at("PEERS_FRANK");
    p.frankPassword = env.at("PEERS_FRANK_PASSWORD");
    p.grace = env.at("PEERS_GRACE");
    p.gracePassword = env.at("PEERS_GRACE_PASSWORD");
    p.heidi = env.at("PEERS_HEIDI");
    p.heidiPassword = env.at("PEERS_HEIDI_PASSWORD");
    return p;
}

}  // namespace

const MailPeers& MailPeers::Get() {
    // Initialised on the first call only, even when threads race. If Load throws, the static stays
    // uninitialised and the next call tries again.
    static const MailPeers peers = Load();
    setenv("JUV_CA_FILE", peers.ca.c_str(), 1);  // a test may have pointed it elsewhere
    return peers;
}

juv::ImapSettings MailPeers::Imap(juv::MailTls tls) const {
    juv::ImapSettings s;
    s.host = host;
    // Implicit TLS uses the IMAPS port; any other mode uses the plain port, where STARTTLS
    // upgrades the connection.
    s.port = tls == juv::MailTls::Implicit ? imapsPort : imapPort;
    s.tls = tls;
    s.readTimeout = std::chrono::seconds(20);
    return s;
}

juv::SmtpSettings MailPeers::Smtp(juv::MailTls tls, const std::string& user, const std::string& password) const {
    juv::SmtpSettings s;
    s.host = host;
    s.port = tls == juv::MailTls::Implicit ? smtpsPort : submissionPort;
    s.tls = tls;
    s.user = user;
    s.password = password;
    // libcurl counts the TLS handshake and the server's greeting as connecting: a loaded Postfix can
    // take longer than the program's 10 s for them.
    s.connectTimeout = std::chrono::seconds(30);
    s.readTimeout = std::chrono::seconds(20);
    return s;
}

std::string TlsModeName(const ::testing::TestParamInfo<juv::MailTls>& info) {
    return info.param == juv::MailTls::Implicit ? "ImplicitTls" : "StartTls";
}

std::string UniqueTag() {
    static std::mt19937_64 generator(std::random_device{}());
    // The generator is seeded once per process, and the remainder keeps at most twelve digits,
    // giving a tag such as "t482913004571".
    return "t" + std::to_string(generator() % 1000000000000ULL);
}

void MailPeers::WaitForInbox(const std::string& user, const std::string& password, uint32_t count) const {
    // Opens its own STARTTLS session, so the caller's connections and selected mailbox are left
    // untouched.
    juv::ImapClient client(Imap(juv::MailTls::StartTls));
    client.Connect();
    client.Login(user, password);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (client.Status("INBOX").messages < count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // This also fails when the inbox holds more messages than count. ASSERT_EQ returns from this
    // function, not from the caller.
    ASSERT_EQ(client.Status("INBOX").messages, count);
}

std::vector<uint32_t> WaitForMail(juv::ImapClient& client, const std::string& tag, size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        // Selecting INBOX again on each round lets the search see messages delivered since the
        // last round.
        client.Select("INBOX");
        auto uids = client.UidSearch({juv::ImapArg::Atom("SUBJECT"), juv::ImapArg::String(tag)});
        // At the deadline, whatever UIDs were found are returned, even if there are fewer than
        // count.
        if (uids.size() >= count || std::chrono::steady_clock::now() > deadline) return uids;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace juvtest
