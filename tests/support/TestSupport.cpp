/*
 * Implements the shared test helpers as thin wrappers over POSIX, the standard library, OpenSSL
 * and GoogleTest. A resource that cannot be set up throws std::runtime_error. Outcomes a test
 * checks, such as a missing path, a non-zero exit, a short oracle answer or a wrong case count,
 * are reported with EXPECT so the test goes on. The command runners build on one another:
 * AskOracle calls RunPython, which like RunSqlite3 calls RunCommand, and RunCommand feeds its
 * input through a file in a TempDir.
 */
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace juvtest {

TempDir::TempDir() {
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder with mode 0700, so the
    // string ends up holding the folder's path.
    std::string pattern = (std::filesystem::temp_directory_path() / "juvtest-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

FileSizeLimit::FileSizeLimit(uint64_t bytes) {
    rlimit limit{};
    // Only the soft limit changes; the hard limit read here is written back as it was, and the old
    // soft limit is kept for the destructor.
    getrlimit(RLIMIT_FSIZE, &limit);
    oldLimit_ = limit.rlim_cur;
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG instead
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = oldLimit_;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previousHandler_);
}

Bytes ReadFile(const std::string& path) {
    // One read of the whole file: tests read files of tens of megabytes under the sanitizers.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error("cannot read " + path);
    // Opened at the end (ios::ate), tellg gives the file's size, which sizes the buffer before
    // seeking back to read it all.
    Bytes data(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size())))
        throw std::runtime_error("cannot read " + path);
    return data;
}

void WriteFile(const std::string& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

std::string ReadText(const std::string& path) {
    Bytes b = ReadFile(path);
    return std::string(b.begin(), b.end());
}

unsigned FileMode(const std::string& path) {
    struct stat st {};
    // EXPECT lets the test go on: for a missing path st stays zeroed, so the mode reads as 0.
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

Bytes AsBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string Hex(const uint8_t* data, size_t n) {
    if (n == 0) return "";
    // Two characters per byte plus the terminating NUL. With '\0' as separator OpenSSL puts none
    // between bytes, and len counts the NUL, so two bytes give len 5 and a four-character result.
    std::string out(2 * n + 1, '\0');
    size_t len = 0;
    if (OPENSSL_buf2hexstr_ex(out.data(), out.size(), &len, data, static_cast<long>(n), '\0') != 1)
        throw std::runtime_error("hex encoding failed");
    out.resize(len > 0 ? len - 1 : 0);
    return out;
}

std::string Hex(const Bytes& data) { return Hex(data.data(), data.size()); }

Bytes FromHex(const std::string& hex) {
    Bytes out(hex.size() / 2);
    // An empty text gives no bytes without calling OpenSSL, and an odd length is refused before
    // the call.
    if (hex.empty()) return out;
    size_t written = 0;
    if (hex.size() % 2 != 0 || OPENSSL_hexstr2buf_ex(out.data(), out.size(), &written, hex.c_str(), '\0') != 1)
        throw std::runtime_error("bad hex: " + hex);
    out.resize(written);
    return out;
}

const uint8_t* NonNull(const Bytes& b) {
    static const uint8_t kNothing = 0;
    return b.empty() ? &kNothing : b.data();
}

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

::testing::AssertionResult SameBytes(const Bytes& a, const Bytes& b) {
    if (a == b) return ::testing::AssertionSuccess();
    // Stops at the first unequal byte or at the shorter size: {1,2} against {1,2,3} reports sizes
    // 2 and 3, first difference at 2.
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size() << ", first difference at "
                                         << i;
}

Bytes SeededBytes(size_t n, uint64_t seed) {
    std::mt19937_64 gen(seed);
    Bytes out(n);
    // Keeps the low byte of each 64-bit draw, so the same seed always gives the same bytes.
    for (auto& b : out) b = static_cast<uint8_t>(gen());
    return out;
}

std::string TestPath(const std::string& relative) { return std::string(JUV_TEST_DIR) + "/" + relative; }

void ForEachWycheproofCase(const std::string& file,
                           const std::function<void(const nlohmann::json& group, const nlohmann::json& test)>& check) {
    std::ifstream in(TestPath("vectors/wycheproof/" + file));
    // ASSERT_TRUE returns from this function on failure, so a missing file is never parsed.
    ASSERT_TRUE(in) << file;
    const nlohmann::json suite = nlohmann::json::parse(in);
    int count = 0;
    for (const auto& group : suite["testGroups"]) {
        for (const auto& test : group["tests"]) {
            ++count;
            SCOPED_TRACE("tcId " + std::to_string(test["tcId"].get<int>()));
            check(group, test);
        }
    }
    EXPECT_EQ(count, suite["numberOfTests"].get<int>()) << file;
}

std::string RunCommand(const std::string& command, const std::string& input) {
    TempDir dir;
    // The input reaches the command by shell redirection from a file in a folder of its own, which
    // is removed when the function returns.
    const std::string inPath = dir.file("stdin");
    WriteFile(inPath, Bytes(input.begin(), input.end()));
    const std::string cmd = command + " < '" + inPath + "'";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("popen failed");
    std::string out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    int status = pclose(pipe);
    // A failed exit is recorded, but the output read so far is still returned.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "failed: " << cmd;
    return out;
}

std::string RunPython(const std::string& script, const std::vector<std::string>& args, const std::string& input) {
    std::string cmd = std::string(JUV_PYTHON) + " '" + TestPath(script) + "'";
    for (const auto& a : args) cmd += " '" + a + "'";
    return RunCommand(cmd, input);
}

std::string RunSqlite3(const std::string& database, const std::string& input) {
    return RunCommand("sqlite3 -batch -bail '" + database + "'", input);
}

std::vector<std::string> AskOracle(const std::string& script, const std::vector<std::string>& commands) {
    std::string input;
    for (const auto& c : commands) input += c + "\n";
    std::istringstream out(RunPython(script, {}, input));
    std::vector<std::string> answers;
    for (std::string line; std::getline(out, line);) answers.push_back(line);
    EXPECT_EQ(answers.size(), commands.size()) << script;
    // Pads missing answers with empty strings or drops extra ones, so the result has one entry per
    // command.
    answers.resize(commands.size());
    return answers;
}

std::map<std::string, std::string> Snapshot(const std::string& folder) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // symlink_status describes a link itself rather than its target, and only regular files
        // report a size, so folders and links read 0.
        const fs::file_status status = entry.symlink_status();
        const bool file = fs::is_regular_file(status);
        // Keys are full paths; the permission bits and the raw clock count go in as numbers and
        // are only compared for equality.
        entries[entry.path().string()] = std::to_string(file ? entry.file_size() : 0) + " " +
                                         std::to_string(static_cast<int>(status.permissions())) + " " +
                                         std::to_string(entry.last_write_time().time_since_epoch().count());
    }
    return entries;
}

bool KillAtHalt(const std::function<void(const std::function<void()>& halt)>& work,
                const std::function<void()>& whileHalted) {
    int halted[2];
    // The pipe carries one byte from the child when it halts; end of file instead tells the parent
    // the child finished without halting.
    if (::pipe(halted) != 0) return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(halted[0]);
        ::close(halted[1]);
        return false;
    }
    if (child == 0) {
        const int out = halted[1];
        // _exit ends the child without the atexit handlers and stdio flushes of the copied parent;
        // work that returns or throws leaves with status 1.
        try {
            // halt writes the byte and pauses until killed; if the write fails, the child leaves
            // with status 2.
            work([out] {
                const char byte = 'h';
                if (::write(out, &byte, 1) == 1)
                    for (;;) ::pause();
                ::_exit(2);
            });
        } catch (...) {
        }
        ::_exit(1);
    }
    ::close(halted[1]);
    char byte = 0;
    ssize_t got;
    // With the parent's write end closed above, read returns 0 once the child exits; it is retried
    // when a signal interrupts it.
    while ((got = ::read(halted[0], &byte, 1)) < 0 && errno == EINTR) {
    }
    ::close(halted[0]);
    // The child goes whatever whileHalted does: one left paused would hold the test's output open.
    const auto end = [child] {
        ::kill(child, SIGKILL);
        int status = 0;
        // Reaps the killed child, retrying on EINTR, so it does not stay a zombie.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    };
    try {
        // whileHalted runs only if the child did halt.
        if (got == 1 && whileHalted) whileHalted();
    } catch (...) {
        end();
        // The child is killed before the exception goes on to the caller.
        throw;
    }
    end();
    return got == 1;
}

}  // namespace juvtest
