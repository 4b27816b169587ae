// Peers for the suites that talk to the maker's server: the local authority server
// (tools/authority-server) and an HTTPS peer with odd answers (tests/tools/odd_answer_server.py), each
// on a free port of 127.0.0.1 with a TLS certificate of a test CA made at test time. Each stops when
// the test lets go of it, and also when the test process dies, since it ends with its standard input.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace juvtest {

// A child process whose standard input is a pipe this object holds; its first output line is read at
// start (a child that ends or says nothing within a minute throws std::runtime_error).
class PeerProcess {
public:
    explicit PeerProcess(const std::vector<std::string>& command);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    const std::string& FirstLine() const { return firstLine_; }
    // Closes the child's input and waits for it to end (killing it when it does not within seconds).
    void Stop();

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string firstLine_;
};

// A test CA (ca.pem, for JUV_CA_FILE) and a TLS certificate for "localhost", in a fresh folder.
class TestTls {
public:
    TestTls();
    std::string CaFile() const { return dir_.file("ca.pem"); }
    std::string CertFile() const { return dir_.file("server.pem"); }
    std::string KeyFile() const { return dir_.file("server.key"); }
    std::string Folder() const { return dir_.path().string(); }

private:
    TempDir dir_;
};

// The local authority server on its folder, which it fills on first start.
class AuthorityServerPeer {
public:
    AuthorityServerPeer(const TestTls& tls, const std::string& folder);

    // The base address (JUV_MAKER_URL) and the root's pin (JUV_AUTHORITY_PIN) it printed.
    const std::string& Url() const { return url_; }
    const std::string& Pin() const { return pin_; }
    const std::string& Folder() const { return folder_; }
    void Stop() { process_.Stop(); }

private:
    std::string folder_;
    PeerProcess process_;
    std::string url_;
    std::string pin_;
};

class OddAnswerPeer {
public:
    explicit OddAnswerPeer(const TestTls& tls);
    // A base address whose requests are answered as the kind says: "answer/HEX" (those bytes),
    // "status/N", "sleep/MS", "echo" (the decoded request inside the frame).
    std::string Url(const std::string& kind) const;

private:
    PeerProcess process_;
};

// Sets environment variables for one scope and puts back what was there; a value of nothing unsets.
// With one variable, write its value as a std::string: {{"NAME", "value"}} of two literals is also a
// map built from the range of two pointers, and g++ finds the call ambiguous.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const std::map<std::string, std::optional<std::string>>& values);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// Points the program at a peer: the base address, the CA file and the pin, the HTTP time-outs for local
// peers, and no proxy between.
std::map<std::string, std::optional<std::string>> PeerEnvironment(const std::string& url, const std::string& caFile,
                                                                  const std::string& pin);

}  // namespace juvtest
