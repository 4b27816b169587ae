// The local mail peers as their start script describes them (peers.env): the host, the IMAP port with
// STARTTLS, the submission port and the two demo users, alice and bob.
#pragma once

#include <cstdint>
#include <string>

namespace juvdemo {

struct DemoMailbox {
    std::string address;
    std::string password;
    std::string firstName;
    std::string lastName;
};

struct DemoPeers {
    std::string host;
    int32_t imapPort = 0;
    int32_t submissionPort = 0;
    DemoMailbox alice;
    DemoMailbox bob;
};

// Throws juv::ArgumentError naming the file, or the value that is missing or not a port.
DemoPeers ReadPeersFile(const std::string& path);

}  // namespace juvdemo
