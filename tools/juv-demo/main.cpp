// juv-demo: sets up two demo users, alice and bob of the local mail peers, as a newcomer would through
// the dialogs, and plays the demo's mail without a display.
//
//   juv-demo setup DEMO_FOLDER PEERS_ENV   installation, agreement, account and signed certificate for
//                                          each, certificates exchanged by mail and imported; a folder
//                                          already set up only follows the peers' new ports
//   juv-demo send DEMO_FOLDER PEERS_ENV    alice mails bob, as the compose dialog sends
//   juv-demo read DEMO_FOLDER PEERS_ENV    bob synchronises and opens the newest mail
//
// The maker's server is the one the program is pointed at: JUV_MAKER_URL, JUV_AUTHORITY_PIN and
// JUV_CA_FILE (which must also trust the peers' CA).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "DemoPeers.h"
#include "DemoUser.h"
#include "platform/Exception.h"

namespace {

using namespace std::chrono_literals;
using juvdemo::DemoMailbox;
using juvdemo::DemoPeers;
using juvdemo::DemoUser;

// Printed for the newcomer: the password prompt of every later start asks for it. A setting, so that
// a demo left on a shared machine need not keep the published one.
std::string DemoPassword() {
    const char* chosen = std::getenv("JUV_DEMO_PASSWORD");
    return chosen != nullptr && *chosen != '\0' ? chosen : "juvelane-demo";
}
constexpr const char* kSetupDone = "setup.done";
// A loaded machine may take long to deliver through Postfix and Dovecot.
const juv::MailTimeouts kPatient{60s, 60s};
constexpr auto kDeliveryWait = 180s;

struct Demo {
    std::string folder;
    DemoPeers peers;
};

std::string UserFolder(const Demo& demo, const DemoMailbox& mailbox) {
    return demo.folder + "/" + mailbox.address.substr(0, mailbox.address.find('@'));
}

// Opens the user's program as a later start does, with the demo password.
void AsUser(const Demo& demo, const DemoMailbox& mailbox, const std::function<void(DemoUser&)>& steps) {
    DemoUser user(UserFolder(demo, mailbox), mailbox, kPatient);
    user.Login(DemoPassword());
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
    DemoUser user(UserFolder(demo, mailbox), mailbox, kPatient);
    user.Install(DemoPassword());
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

int SetUp(const Demo& demo) {
    const std::string done = demo.folder + "/" + kSetupDone;
    const DemoPeers& peers = demo.peers;
    if (std::filesystem::exists(done)) {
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
        std::ofstream(done) << "alice and bob set up\n";
    }
    std::printf("juv-demo: the master password of both users is \"%s\"\n", DemoPassword().c_str());
    return 0;
}

int Send(const Demo& demo) {
    const DemoPeers& peers = demo.peers;
    AsUser(demo, peers.alice, [&](DemoUser& user) {
        user.Send(peers.bob.address, "Hello Bob",
                  {"This mail left Alice encrypted for Bob and for herself.", "Only their keys open it."});
    });
    std::printf("juv-demo: %s sent \"Hello Bob\" to %s\n", peers.alice.address.c_str(), peers.bob.address.c_str());
    return 0;
}

int Read(const Demo& demo) {
    AsUser(demo, demo.peers.bob, [&](DemoUser& user) {
        if (!SynchroniseUntil(user, [](size_t listed) { return listed > 0; }))
            throw juv::MailError("no mail reached " + demo.peers.bob.address);
        const juvdemo::ReadMail mail = user.ReadNewest();
        std::printf("juv-demo: %s opened the newest mail\nFrom: %s\nSubject: %s\n", demo.peers.bob.address.c_str(),
                    mail.from.c_str(), mail.subject.c_str());
        for (const std::string& line : mail.body) std::printf("| %s\n", line.c_str());
    });
    return 0;
}

int Usage() {
    std::fputs("usage: juv-demo setup|send|read DEMO_FOLDER PEERS_ENV\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 4) return Usage();
    const std::string command = argv[1];
    try {
        const Demo demo{std::filesystem::absolute(argv[2]).string(), juvdemo::ReadPeersFile(argv[3])};
        std::filesystem::create_directories(demo.folder);
        if (command == "setup") return SetUp(demo);
        if (command == "send") return Send(demo);
        if (command == "read") return Read(demo);
        return Usage();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "juv-demo %s: %s\n", command.c_str(), e.what());
        return 1;
    }
}
