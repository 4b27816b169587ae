// Helpers shared by the test suites: temporary folders, files, hex through OpenSSL
// (independent of our own codecs) and the python3 oracle.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace juvtest {

using Bytes = std::vector<uint8_t>;

// A fresh private folder under the system temporary folder, removed with its content.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Every entry under the folder with what a change would move: size, mode and modification time.
std::map<std::string, std::string> Snapshot(const std::string& folder);

Bytes ReadFile(const std::string& path);
void WriteFile(const std::string& path, const Bytes& data);
std::string ReadText(const std::string& path);

// While it lives, writes that would make a file larger than `bytes` fail (EFBIG), as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    uint64_t oldLimit_ = 0;
    void (*previousHandler_)(int) = nullptr;
};

// The permission bits of a file or folder (07777); a missing path fails the calling test.
unsigned FileMode(const std::string& path);

// Sets the process's umask while it lives.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
    ~ScopedUmask() { umask(old_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t old_;
};

// The bytes of a text, as they stand.
Bytes AsBytes(const std::string& text);

// Upper-case hex of bytes and bytes of hex (either case), through OpenSSL.
std::string Hex(const Bytes& data);
std::string Hex(const uint8_t* data, size_t n);
Bytes FromHex(const std::string& hex);

// data() of a buffer, or, for an empty one (whose data() may be null, which the library refuses), a
// byte that is never read.
const uint8_t* NonNull(const Bytes& b);
Bytes Concat(Bytes a, const Bytes& b);
// Equality of long byte strings that reports the sizes and the first difference, not megabytes.
::testing::AssertionResult SameBytes(const Bytes& a, const Bytes& b);

// Bytes from a seeded generator, so a failing case can be replayed.
Bytes SeededBytes(size_t n, uint64_t seed);

// The HTTP client's time-outs towards local peers, for JUV_HTTP_CONNECT_TIMEOUT_MS and JUV_HTTP_TIMEOUT_MS:
// on a loaded machine a TLS handshake between sanitized processes may take far longer than the
// program's 10 s.
inline constexpr const char* kPeerConnectTimeoutMs = "120000";
inline constexpr const char* kPeerTimeoutMs = "300000";

// Path of a file under tests/ (vectors, fixtures, tools).
std::string TestPath(const std::string& relative);

// Calls check(group, case) for every case of a Wycheproof suite in tests/vectors/wycheproof/, with
// the case's tcId in the failure trace, and fails unless every case the file announces was seen.
void ForEachWycheproofCase(const std::string& file,
                           const std::function<void(const nlohmann::json& group, const nlohmann::json& test)>& check);

// Runs a shell command with the input on its standard input; returns its standard output. A non-zero
// exit fails the calling test.
std::string RunCommand(const std::string& command, const std::string& input = "");

// Runs python3 (the one with hashlib and python3-cryptography) on a script under tests/
// with the given arguments and standard input; returns its standard output.
// A non-zero exit fails the calling test.
std::string RunPython(const std::string& script, const std::vector<std::string>& args, const std::string& input = "");

// Runs the sqlite3 command on a database file with the input (SQL and dot commands such as ".mode
// json"); returns its standard output. A non-zero exit fails the calling test.
std::string RunSqlite3(const std::string& database, const std::string& input);

// Runs a python oracle that answers each line of its input with one line: the commands go in, one
// answer per command comes back (a missing answer fails the calling test and reads as empty).
std::vector<std::string> AskOracle(const std::string& script, const std::vector<std::string>& commands);

// Runs the work in a child process until it calls the halt it is given (which does not return), runs
// whileHalted here while the child still lives, then kills the child with SIGKILL, as a crash or a
// shutdown would: whatever the work had written stays on the disk. False when the child ended without
// halting.
bool KillAtHalt(const std::function<void(const std::function<void()>& halt)>& work,
                const std::function<void()>& whileHalted = {});

}  // namespace juvtest
