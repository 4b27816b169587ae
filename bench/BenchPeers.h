// Shared by the benchmarks that talk to the mail peers of tests/peers: the running ones named by
// JUV_PEERS_ENV, or their own, started here (as root) and stopped at the end; and mail written straight
// into a user's Maildir, which Dovecot picks up at the next look at the mailbox (thousands of SMTP
// deliveries would take minutes).
#pragma once

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

#include "platform/ImapClient.h"

namespace juvbench {

class Peers {
public:
    Peers() {
        if (const char* given = std::getenv("JUV_PEERS_ENV")) {
            env_ = ReadEnv(given);
        } else {
            link_ = (std::filesystem::temp_directory_path() / ("juv-bench-peers-" + std::to_string(getpid()))).string();
            Run(Source() + "/tests/peers/start-peers.sh " + link_);
            env_ = ReadEnv(link_ + "/peers.env");
        }
        setenv("JUV_CA_FILE", Get("PEERS_CA").c_str(), 1);
    }
    ~Peers() {
        if (!link_.empty()) std::system((Source() + "/tests/peers/stop-peers.sh " + link_ + " >/dev/null").c_str());
    }
    Peers(const Peers&) = delete;
    Peers& operator=(const Peers&) = delete;

    const std::string& Get(const std::string& key) const { return env_.at(key); }
    uint16_t Port(const std::string& key) const { return static_cast<uint16_t>(std::stoi(Get(key))); }

    // A client logged in as the user ("ALICE", "ERIN" ...) over IMAPS.
    juv::ImapClient LoggedIn(const std::string& user) const {
        juv::ImapSettings s;
        s.host = Get("PEERS_HOST");
        s.port = Port("PEERS_IMAPS_PORT");
        s.tls = juv::MailTls::Implicit;
        juv::ImapClient client(s);
        client.Connect();
        client.Login(Get("PEERS_" + user), Get("PEERS_" + user + "_PASSWORD"));
        return client;
    }

    // The folder of the user's mailbox where mail is written ("INBOX", or another mailbox's name).
    std::filesystem::path Maildir(const std::string& user, const std::string& mailbox) const {
        const std::string address = Get("PEERS_" + user);
        std::filesystem::path folder = std::filesystem::path(Get("PEERS_DIR")) / "mail" /
                                       address.substr(address.find('@') + 1) / address.substr(0, address.find('@')) /
                                       "Maildir";
        if (mailbox != "INBOX") folder /= "." + mailbox;
        return folder / "cur";
    }

    static void Run(const std::string& command) {
        if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
    }
    static std::string Source() { return JUV_SOURCE_DIR; }

private:
    static std::map<std::string, std::string> ReadEnv(const std::string& path) {
        std::ifstream in(path);
        if (!in) throw std::runtime_error("no peers file " + path);
        std::map<std::string, std::string> env;
        for (std::string line; std::getline(in, line);)
            if (auto eq = line.find('='); eq != std::string::npos) env[line.substr(0, eq)] = line.substr(eq + 1);
        return env;
    }

    std::map<std::string, std::string> env_;
    std::string link_;
};

// Writes one message into a Maildir folder under the file name, owned by the mail user as Dovecot wants.
inline void WriteToMaildir(const std::filesystem::path& folder, const std::string& name, const std::string& message) {
    const passwd* mail = getpwnam("mail");
    if (mail == nullptr) throw std::runtime_error("no mail user");
    const std::filesystem::path file = folder / name;
    std::ofstream(file, std::ios::binary) << message;
    if (chown(file.c_str(), mail->pw_uid, mail->pw_gid) != 0) throw std::runtime_error("chown " + file.string());
}

}  // namespace juvbench
