// juv-demo: sets up two demo users, alice and bob of the local mail peers, as a newcomer would through
// the dialogs, and plays the demo's mail without a display.
//
//   juv-demo setup DEMO_FOLDER PEERS_ENV        installation, agreement, account and signed certificate
//                                               for each, certificates exchanged by mail and imported,
//                                               then a mail from bob with an attached file in alice's
//                                               INBOX and one from alice in bob's; a folder set up
//                                               already only follows the peers when their ports moved
//   juv-demo play DEMO_FOLDER PEERS_ENV USER    the user (alice or bob) opens the newest mail of INBOX,
//                                               saves its attached files, and mails the other user
//
// The maker's server is the one the program is pointed at: JUV_MAKER_URL, JUV_AUTHORITY_PIN and
// JUV_CA_FILE (which must also trust the peers' CA).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "DemoFolder.h"
#include "DemoPeers.h"
#include "DemoUser.h"
#include "platform/Exception.h"

namespace {

using namespace std::chrono_literals;
using juvdemo::DemoMailbox;
using juvdemo::DemoPeers;
using juvdemo::DemoUser;

constexpr const char* kSetupDone = "setup.done";
// The servers the accounts were last set to: the same servers need no account opened.
constexpr const char* kAccountServers = "accounts.servers";
constexpr auto kDeliveryWait = 180s;

struct Demo {
    std::string folder;
    DemoPeers peers;
};

std::string UserFolder(const Demo& demo, const DemoMailbox& mailbox) {
    return juvdemo::UserFolder(demo.folder, mailbox);
}

// Opens the user's program as a later start does, with the demo password.
void AsUser(const Demo& demo, const DemoMailbox& mailbox, const std::function<void(DemoUser&)>& steps) {
    DemoUser user(UserFolder(demo, mailbox), mailbox, juvdemo::PatientTimeouts());
    user.Login(juvdemo::DemoPassword());
    steps(user);
}

// Synchronises until the condition on the number of mails listed holds; false when the wait ran out.
bool SynchroniseUntil(DemoUser& user, const std::function<bool(size_t listed)>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kDeliveryWait;
    while (true) {
        if (done(user.Synchronise())) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1s);
    }
}

void SetUpUser(const Demo& demo, const DemoMailbox& mailbox) {
    std::filesystem::remove_all(UserFolder(demo, mailbox));
    DemoUser user(UserFolder(demo, mailbox), mailbox, juvdemo::PatientTimeouts());
    user.Install(juvdemo::DemoPassword());
    user.AddAccount(demo.peers);
    std::printf("juv-demo: %s installed, its account added and its certificate signed\n", mailbox.address.c_str());
}

void ImportCertificateOf(const Demo& demo, const DemoMailbox& mailbox, const DemoMailbox& other) {
    AsUser(demo, mailbox, [&](DemoUser& user) {
        if (!SynchroniseUntil(user, [&](size_t) { return user.HoldsCertificateOf(other.address); }))
            throw juv::MailError("the certificate of " + other.address + " did not reach " + mailbox.address);
    });
    std::printf("juv-demo: %s imported the certificate of %s\n", mailbox.address.c_str(), other.address.c_str());
}

// The first mails, so that each user's first window has one to open: bob's carries a small file.
void SeedMails(const Demo& demo) {
    const DemoPeers& peers = demo.peers;
    const std::string notes = UserFolder(demo, peers.bob) + "/run/meeting-notes.txt";
    std::ofstream(notes) << "Meeting notes\n- Alice shows the demo\n- Bob reads his mail beside her\n";
    AsUser(demo, peers.bob, [&](DemoUser& user) {
        user.Send(peers.alice.address, "Welcome to Juvelane",
                  {"Hello Alice,", "This mail and the notes attached travelled encrypted for you and me.",
                   "Open the notes, then write me back.", "Bob"},
                  {notes});
    });
    std::filesystem::remove(notes);
    AsUser(demo, peers.alice, [&](DemoUser& user) {
        user.Send(peers.bob.address, "Welcome to Juvelane, Bob",
                  {"Hello Bob,", "Only your key and mine open this mail.", "Alice"});
    });
    std::printf("juv-demo: bob mailed alice a file and alice mailed bob\n");
}

std::string ServersOf(const DemoPeers& peers) {
    std::ostringstream servers;
    servers << peers.host << ' ' << peers.imapPort << ' ' << peers.submissionPort;
    return servers.str();
}

std::string FirstLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

int SetUp(const Demo& demo) {
    const std::string done = demo.folder + "/" + kSetupDone;
    const std::string servers = demo.folder + "/" + kAccountServers;
    const DemoPeers& peers = demo.peers;
    if (std::filesystem::exists(done)) {
        if (FirstLine(servers) != ServersOf(peers))
            for (const DemoMailbox* mailbox : {&peers.alice, &peers.bob})
                AsUser(demo, *mailbox, [&](DemoUser& user) { user.FollowPeers(peers); });
        std::printf("juv-demo: the demo set up earlier in %s is kept\n", demo.folder.c_str());
    } else {
        SetUpUser(demo, peers.alice);
        SetUpUser(demo, peers.bob);
        AsUser(demo, peers.alice, [&](DemoUser& user) { user.MailCertificateTo(peers.bob.address); });
        AsUser(demo, peers.bob, [&](DemoUser& user) { user.MailCertificateTo(peers.alice.address); });
        ImportCertificateOf(demo, peers.bob, peers.alice);
        ImportCertificateOf(demo, peers.alice, peers.bob);
        SeedMails(demo);
        std::ofstream(done) << "alice and bob set up\n";
    }
    std::ofstream(servers) << ServersOf(peers) << '\n';
    std::printf("juv-demo: the master password of both users is \"%s\"\n", juvdemo::DemoPassword().c_str());
    return 0;
}

void ReadNewest(const Demo& demo, const DemoMailbox& mailbox) {
    AsUser(demo, mailbox, [&](DemoUser& user) {
        if (!SynchroniseUntil(user, [](size_t listed) { return listed > 0; }))
            throw juv::MailError("no mail reached " + mailbox.address);
        const std::string saveFolder = UserFolder(demo, mailbox) + "/saved";
        const juvdemo::ReadMail mail = user.ReadNewest(saveFolder);
        std::printf("juv-demo: %s opened the newest mail\nFrom: %s\nSubject: %s\n", mailbox.address.c_str(),
                    mail.from.c_str(), mail.subject.c_str());
        for (const std::string& line : mail.body) std::printf("| %s\n", line.c_str());
        for (const std::string& name : mail.saved) std::printf("Saved: %s/%s\n", saveFolder.c_str(), name.c_str());
    });
}

void Greet(const Demo& demo, const DemoMailbox& from, const DemoMailbox& to) {
    const std::string subject = "Hello " + to.firstName;
    AsUser(demo, from, [&](DemoUser& user) {
        user.Send(to.address, subject,
                  {"This mail left " + from.firstName + " encrypted for " + to.firstName + " and for " +
                       (from.firstName == "Alice" ? "herself." : "himself."),
                   "Only their keys open it."});
    });
    std::printf("juv-demo: %s sent \"%s\" to %s\n", from.address.c_str(), subject.c_str(), to.address.c_str());
}

int Play(const Demo& demo, const std::string& name) {
    const DemoPeers& peers = demo.peers;
    if (name != "alice" && name != "bob") throw juv::ArgumentError("no demo user " + name);
    const bool alice = name == "alice";
    ReadNewest(demo, alice ? peers.alice : peers.bob);
    Greet(demo, alice ? peers.alice : peers.bob, alice ? peers.bob : peers.alice);
    return 0;
}

int Usage() {
    std::fputs("usage: juv-demo setup DEMO_FOLDER PEERS_ENV | juv-demo play DEMO_FOLDER PEERS_ENV alice|bob\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 4) return Usage();
    const std::string command = argv[1];
    try {
        const Demo demo{std::filesystem::absolute(argv[2]).string(), juvdemo::ReadPeersFile(argv[3])};
        std::filesystem::create_directories(demo.folder);
        if (command == "setup" && argc == 4) return SetUp(demo);
        if (command == "play" && argc == 5) return Play(demo, argv[4]);
        return Usage();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "juv-demo %s: %s\n", command.c_str(), e.what());
        return 1;
    }
}
