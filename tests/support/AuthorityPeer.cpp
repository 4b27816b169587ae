/*
 * Starts a child process with pipes for its standard input and output and reads its first line of
 * output before the constructor returns. Closing the input pipe is the signal for the child to
 * stop, and Stop waits for it, killing it if needed. The authority server peer reads a URL and a
 * pin from that first line, while the odd-answer peer reads its port. ScopedEnvironment and
 * PeerEnvironment set the variables that point the program at a peer and restore the old values
 * when the scope ends.
 */
#include "support/AuthorityPeer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <stdexcept>
#include <thread>

namespace juvtest {

namespace {

// The wait of each poll, so the limit applies to every character read, not to the whole line.
constexpr int kStartMs = 60000;

// Waits up to the time for the child to end; true when it has.
bool Reap(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// Reads one byte at a time so nothing after the newline is taken from the pipe. It stops on a
// time-out, end of file, an error or a newline, and only the newline counts as success.
std::string ReadLine(int fd) {
    std::string line;
    pollfd in{fd, POLLIN, 0};
    char c = 0;
    while (poll(&in, 1, kStartMs) > 0 && read(fd, &c, 1) == 1 && c != '\n') line += c;
    if (c != '\n') throw std::runtime_error("the peer did not start: " + line);
    return line;
}

}  // namespace

PeerProcess::PeerProcess(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    // execv takes non-const pointers; the strings in command stay alive until the exec.
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    // Close-on-exec: another child must not hold this one's input open.
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    // The O_CLOEXEC ends close on exec, but dup2 copies do not carry the flag, so the child keeps
    // its standard input and output. _exit(127) ends a child whose exec failed without running the
    // parent's exit handlers.
    if (pid_ == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent closes the child's ends, so closing input_ gives the child end of file and the
    // child's exit gives ReadLine end of file.
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
    if (pid_ < 0) {
        close(input_);
        close(output_);
        throw std::runtime_error("fork failed");
    }
    try {
        firstLine_ = ReadLine(output_);
    } catch (...) {
        Stop();
        throw;
    }
}

PeerProcess::~PeerProcess() { Stop(); }

void PeerProcess::Stop() {
    // A pid of zero or less means there is no child or it was already stopped, so the destructor
    // may call this again after an explicit Stop.
    if (pid_ <= 0) return;
    close(input_);
    // Up to 10 s for the child to leave after its input closes, then SIGKILL and a blocking wait
    // so no zombie is left.
    if (!Reap(pid_, std::chrono::seconds(10))) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    close(output_);
    pid_ = -1;
}

TestTls::TestTls() { RunPython("tools/tls_test_ca.py", {Folder()}); }

AuthorityServerPeer::AuthorityServerPeer(const TestTls& tls, const std::string& folder)
    : folder_(folder),
      process_({JUV_AUTHORITY_SERVER, folder, "--tls-cert", tls.CertFile(), "--tls-key", tls.KeyFile(),
                "--until-stdin-closes"}) {
    std::smatch match;
    // The whole first line must match, with a 64-character uppercase hexadecimal pin; static, so
    // the pattern is compiled only once.
    static const std::regex kLine("JUV_MAKER_URL=(\\S+) JUV_AUTHORITY_PIN=([0-9A-F]{64})");
    if (!std::regex_match(process_.FirstLine(), match, kLine))
        throw std::runtime_error("unexpected first line: " + process_.FirstLine());
    url_ = match[1];
    pin_ = match[2];
}

OddAnswerPeer::OddAnswerPeer(const TestTls& tls)
    : process_({JUV_PYTHON, TestPath("tools/odd_answer_server.py"), tls.Folder()}) {}

std::string OddAnswerPeer::Url(const std::string& kind) const {
    // The peer's first line is taken as its port.
    return "https://localhost:" + process_.FirstLine() + "/" + kind + "/";
}

ScopedEnvironment::ScopedEnvironment(const std::map<std::string, std::optional<std::string>>& values) {
    for (const auto& [name, value] : values) {
        const char* old = std::getenv(name.c_str());
        // Records the earlier value, or nothing if the variable was unset, before changing it, so
        // the destructor can restore or unset it.
        saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

ScopedEnvironment::~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

std::map<std::string, std::optional<std::string>> PeerEnvironment(const std::string& url, const std::string& caFile,
                                                                  const std::string& pin) {
    // The proxy variables are removed so requests to the local peer go straight to it.
    return {{"JUV_MAKER_URL", url},
            {"JUV_CA_FILE", caFile},
            {"JUV_AUTHORITY_PIN", pin},
            {"JUV_HTTP_CONNECT_TIMEOUT_MS", kPeerConnectTimeoutMs},
            {"JUV_HTTP_TIMEOUT_MS", kPeerTimeoutMs},
            {"https_proxy", std::nullopt},
            {"HTTPS_PROXY", std::nullopt},
            {"all_proxy", std::nullopt},
            {"ALL_PROXY", std::nullopt}};
}

}  // namespace juvtest
