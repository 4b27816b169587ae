/*
 * Exercises HttpClient against a local python HTTPS peer started once per suite, whose test CA
 * reaches the client only through JUV_CA_FILE, and against a silent TCP listener for time-outs.
 * The fixture sets the CA file and the two time-out variables before each test and removes them
 * after, so a test that changes one affects only itself. FailureOf and DownloadFailure turn a
 * thrown HttpException into its HttpFailure so table rows can compare kinds. Downloads are checked
 * for content, file mode 0600, progress order and the absence of any file after a failure.
 */
#include "platform/HttpClient.h"

#include "platform/Deployment.h"
#include "support/LookupPeers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace JUV_TEST_FILE {

using namespace juv;
using namespace std::chrono_literals;

namespace {

// The python HTTPS peer (tests/platform/https_server.py), with its test CA, for the whole suite.
class HttpsPeer {
public:
    // Forks the peer with its stdout on a pipe and takes the first line it prints as its port; no
    // line, or a port of zero or less, throws.
    HttpsPeer() {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe failed");
        const std::string script = juvtest::TestPath("platform/https_server.py");
        const std::string folder = dir_.path().string();
        pid_ = fork();
        // In the child, stdout becomes the pipe's write end and both original descriptors are
        // closed; 127 is the exit status when the exec fails.
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execl(JUV_PYTHON, JUV_PYTHON, script.c_str(), folder.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // The parent closes its write end first, or fgets would never see end of file if the child
        // exits without printing.
        close(out[1]);
        FILE* reader = fdopen(out[0], "r");
        // 32 bytes hold a port number and its newline; atoi stops at the newline.
        char line[32] = {};
        const bool gotPort = reader != nullptr && fgets(line, sizeof line, reader) != nullptr;
        if (reader != nullptr) fclose(reader);
        port_ = gotPort ? std::atoi(line) : 0;
        if (port_ <= 0) throw std::runtime_error("the HTTPS peer did not start");
    }
    // SIGTERM and then waitpid, so the peer does not outlive the suite and leaves no zombie.
    ~HttpsPeer() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    std::string Url(const std::string& host, const std::string& target) const {
        return "https://" + host + ":" + std::to_string(port_) + target;
    }
    std::string CaFile() const { return dir_.file("ca.pem"); }

private:
    // Declared before pid_ and port_, and built before the constructor body runs, so the folder
    // exists when it is handed to the script; CaFile names ca.pem inside it.
    juvtest::TempDir dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// A TCP port that accepts connections (the kernel completes them) but never says a word.
class SilentServer {
public:
    // Binding port 0 on loopback lets the kernel pick a free port, read back with getsockname. The
    // kernel completes handshakes into the backlog of 8, but nothing calls accept or writes, so a
    // client waits for an answer until one of its time-outs ends it.
    SilentServer() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd_, 8) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen");
        port_ = ntohs(address.sin_port);
    }
    ~SilentServer() { close(fd_); }
    std::string Url() const { return "https://localhost:" + std::to_string(port_) + "/"; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// The decoded lines of the peer's echo answer, by name.
std::map<std::string, std::string> EchoFields(const std::string& body) {
    // Lines without '=' are skipped, a value keeps any later '=', and emplace keeps the first of
    // repeated names.
    std::map<std::string, std::string> fields;
    std::istringstream in(body);
    for (std::string line; std::getline(in, line);) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos) fields.emplace(line.substr(0, equals), line.substr(equals + 1));
    }
    return fields;
}

class HttpClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The peer is local: a proxy set for this machine must not stand in between.
        for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
        peer_ = std::make_unique<HttpsPeer>();
    }
    static void TearDownTestSuite() { peer_.reset(); }
    // Each test starts with the peer's CA and the deployment's peer time-outs; TearDown removes
    // all three, so tests outside the fixture see the program defaults.
    void SetUp() override {
        setenv("JUV_CA_FILE", peer_->CaFile().c_str(), 1);
        setenv("JUV_HTTP_CONNECT_TIMEOUT_MS", juvtest::kPeerConnectTimeoutMs, 1);
        setenv("JUV_HTTP_TIMEOUT_MS", juvtest::kPeerTimeoutMs, 1);
    }
    void TearDown() override {
        for (const char* name : {"JUV_CA_FILE", "JUV_HTTP_CONNECT_TIMEOUT_MS", "JUV_HTTP_TIMEOUT_MS"}) unsetenv(name);
    }

    static std::string Url(const std::string& target) { return peer_->Url("localhost", target); }

    static std::unique_ptr<HttpsPeer> peer_;
};

std::unique_ptr<HttpsPeer> HttpClientTest::peer_;

// Returns the kind of the HttpException that Fetch throws; a successful fetch is recorded as a
// test failure and reported as Other.
HttpFailure FailureOf(const HttpClient& client, const std::string& url) {
    try {
        client.Fetch(url);
    } catch (const HttpException& e) {
        return e.failure();
    }
    ADD_FAILURE() << "no failure for " << url;
    return HttpFailure::Other;
}

}  // namespace

// A good fetch with the CA file, then Certificate failures once the variable is gone and when it
// names a file that does not exist, so the test CA is trusted only through that variable.
TEST_F(HttpClientTest, TrustsTheTestCaOnlyThroughTheExtraCaFile) {
    EXPECT_EQ(HttpClient().Fetch(Url("/")).status, 200);
    // The variable's name comes from the deployment table, so renaming it there fails this check.
    EXPECT_EQ(DeploymentVariable(Deployment::ExtraCaFile), "JUV_CA_FILE");

    unsetenv("JUV_CA_FILE");
    EXPECT_EQ(FailureOf(HttpClient(), Url("/")), HttpFailure::Certificate);

    setenv("JUV_CA_FILE", (peer_->CaFile() + ".missing").c_str(), 1);
    EXPECT_EQ(FailureOf(HttpClient(), Url("/")), HttpFailure::Certificate);
}

TEST_F(HttpClientTest, RefusesACertificateForAnotherHostName) {
    // The certificate names "localhost" only; the same server reached by its address must be refused.
    try {
        HttpClient().Fetch(peer_->Url("127.0.0.1", "/"));
        FAIL() << "a certificate for another name was accepted";
    } catch (const HttpException& e) {
        EXPECT_EQ(e.failure(), HttpFailure::Certificate);
        EXPECT_NE(std::string(e.what()).find("host name"), std::string::npos) << e.what();
    }
}

TEST_F(HttpClientTest, AProxyNamedInTheEnvironmentLooksTheHostUpItself) {
    juvtest::SilentResolver resolver;
    // Nothing listens on port 1: the proxy refuses at once, before any lookup of ours would end.
    const juvtest::ScopedEnvironment environment(
        {{"JUV_DNS_RESOLVER", resolver.Address()}, {"https_proxy", "http://127.0.0.1:1"}});
    // The silent resolver never answers; the fetch still ends at once with Connection from the
    // refused proxy, and the resolver is expected to have received no query, the name being left
    // to the proxy.
    EXPECT_EQ(FailureOf(HttpClient({.connectTimeout = 5s, .totalTimeout = 60s}), "https://www.silent.test/"),
              HttpFailure::Connection);
    EXPECT_FALSE(resolver.AwaitQuery([] { return true; }));
}

TEST_F(HttpClientTest, RefusesPlainHttp) {
    EXPECT_EQ(FailureOf(HttpClient(), "http://localhost:1/"), HttpFailure::Other);
}

TEST_F(HttpClientTest, ReportsStatusCodes) {
    const HttpClient client;
    // Fetch returns every status with its body; Get returns the body only below 300 and otherwise
    // throws Status with a message starting with the status line, e.g. "HTTP/1.1 404".
    for (const long status : {200L, 201L, 302L, 404L, 500L}) {
        SCOPED_TRACE(status);
        const HttpResponse response = client.Fetch(Url("/status/" + std::to_string(status)));
        EXPECT_EQ(response.status, status);
        EXPECT_EQ(response.body, "status " + std::to_string(status));
        try {
            EXPECT_EQ(client.Get(Url("/status/" + std::to_string(status))), "status " + std::to_string(status));
            EXPECT_LT(status, 300);
        } catch (const HttpException& e) {
            EXPECT_GE(status, 300);
            EXPECT_EQ(e.failure(), HttpFailure::Status);
            EXPECT_EQ(std::string(e.what()).rfind("HTTP/1.1 " + std::to_string(status), 0), 0u) << e.what();
        }
    }
}

TEST_F(HttpClientTest, SendsTheUserAgentAndEncodedParameters) {
    // The value holds reserved characters, '%' and a two-byte é; the echo shows it arrived
    // unchanged, so PercentEncode and the peer's decoding agree.
    const std::string value = "a b&c+d=e%f/?#é~";
    const HttpResponse response = HttpClient().Fetch(Url("/JUV/index.php?request=IMPCER&p=" + PercentEncode(value)));
    ASSERT_EQ(response.status, 200);
    const auto fields = EchoFields(response.body);
    EXPECT_EQ(fields.at("p"), value);
    EXPECT_EQ(fields.at("request"), "IMPCER");
    EXPECT_EQ(fields.at("agent"), kHttpUserAgent);
    // Pins the user agent string itself, not only its use.
    EXPECT_EQ(kHttpUserAgent, "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:12.0) Gecko/20100101 Firefox/12.0");
}

TEST(PercentEncode, KeepsOnlyTheUnreservedCharacters) {
    const struct {
        std::string text;
        std::string encoded;
    } cases[] = {
        {"", ""},         {"AZaz09-._~", "AZaz09-._~"},
        {"a b", "a%20b"}, {"&+=;/?#%", "%26%2B%3D%3B%2F%3F%23%25"},
        {"é", "%C3%A9"},  {std::string("\x00\x7F\xFF", 3), "%00%7F%FF"},
    };
    for (const auto& c : cases) EXPECT_EQ(PercentEncode(c.text), c.encoded) << c.text;
}

TEST_F(HttpClientTest, RefusesAnAnswerLargerThanTheLimit) {
    HttpOptions options;
    // A limit of 8 bytes refuses the answer to "/" with TooLarge; 10 bytes, exactly the length of
    // "status 200", is accepted, so an answer of exactly the limit passes.
    options.maxAnswerBytes = 8;
    EXPECT_EQ(FailureOf(HttpClient(options), Url("/")), HttpFailure::TooLarge);
    options.maxAnswerBytes = 10;  // exactly "status 200"
    EXPECT_EQ(HttpClient(options).Fetch(Url("/status/200")).body, "status 200");
}

// The program keeps short time-outs; a deployment (the tests' local peers on a loaded machine) may
// give longer ones.
TEST(HttpClientTimeout, TheDeploymentSetsTheDefaultTimeOuts) {
    // With neither variable set the defaults are 10 s and 60 s; the variables count milliseconds,
    // so 120000 gives 120 s. This test has no fixture, so it removes them itself at the end.
    unsetenv("JUV_HTTP_CONNECT_TIMEOUT_MS");
    unsetenv("JUV_HTTP_TIMEOUT_MS");
    EXPECT_EQ(HttpOptions().connectTimeout, 10s);
    EXPECT_EQ(HttpOptions().totalTimeout, 60s);
    setenv("JUV_HTTP_CONNECT_TIMEOUT_MS", "120000", 1);
    setenv("JUV_HTTP_TIMEOUT_MS", "300000", 1);
    EXPECT_EQ(HttpOptions().connectTimeout, 120s);
    EXPECT_EQ(HttpOptions().totalTimeout, 300s);
    unsetenv("JUV_HTTP_CONNECT_TIMEOUT_MS");
    unsetenv("JUV_HTTP_TIMEOUT_MS");
}

TEST(HttpClientTimeout, GivesUpOnASilentServer) {
    const SilentServer silent;
    const struct {
        const char* name;
        std::chrono::milliseconds connect, total;
    } cases[] = {{"connect time-out", 300ms, 60s}, {"total time-out", 60s, 300ms}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpOptions options;
        options.connectTimeout = c.connect;
        options.totalTimeout = c.total;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(FailureOf(HttpClient(options), silent.Url()), HttpFailure::Timeout);
        // Far below the other time-out of 60 s: the short one ended the wait.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    }
}

namespace {

// What a download reported, in order.
struct RecordedProgress : DownloadProgress {
    // Records each announced total; the download table expects 0 where the length is unknown, as
    // for a chunked answer, and for an empty file.
    void WorkBegin(int64_t announced) override { begins.push_back(announced); }
    // Work must follow exactly one WorkBegin; each call records the bytes written so far.
    void Work(int64_t soFar) override {
        EXPECT_EQ(begins.size(), 1u) << "work before its beginning";
        works.push_back(soFar);
    }
    void WorkEnd() override { ++ends; }

    std::vector<int64_t> begins;
    std::vector<int64_t> works;
    int ends = 0;
};

// Asks for the end of the transfer once the first bytes are written.
struct StopAfterFirstBytes : RecordedProgress {
    // Stopped turns true once one Work call has been recorded, so the download is asked to end
    // right after its first written bytes.
    bool Stopped() const override { return !works.empty(); }
};

// The bytes the peer sends for /bytes/N and /chunked/N.
juvtest::Bytes PeerBytes(size_t n) {
    // Byte i is i % 251, e.g. byte 300 is 49.
    juvtest::Bytes bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i % 251);
    return bytes;
}

// Like FailureOf, but for Download without a progress receiver.
HttpFailure DownloadFailure(const std::string& url, const std::string& path, const DownloadOptions& options = {}) {
    try {
        HttpClient().Download(url, path, options, nullptr);
    } catch (const HttpException& e) {
        return e.failure();
    }
    ADD_FAILURE() << "no failure for " << url;
    return HttpFailure::Other;
}

}  // namespace

TEST_F(HttpClientTest, DownloadsIntoAPrivateFileWithItsProgress) {
    const struct {
        const char* target;
        size_t size;
        int64_t announced;
    } cases[] = {
        {"/bytes/300000", 300000, 300000},
        {"/chunked/300000", 300000, 0},
        {"/redirect/bytes/5000", 5000, 5000},
        {"/bytes/0", 0, 0},
    };
    const juvtest::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const std::string path = dir.file("download");
        // The older file is longer than some downloads, so a download that overwrote it only in
        // part would leave its tail and fail the content check.
        juvtest::WriteFile(path, juvtest::AsBytes("an older, longer file than some downloads"));
        RecordedProgress progress;
        HttpClient().Download(Url(c.target), path, {}, &progress);
        EXPECT_EQ(juvtest::ReadFile(path), PeerBytes(c.size));
        // The downloaded file is readable and writable by its owner only.
        EXPECT_EQ(juvtest::FileMode(path), 0600u);
        EXPECT_EQ(progress.begins, std::vector<int64_t>{c.announced});
        EXPECT_TRUE(std::is_sorted(progress.works.begin(), progress.works.end()));
        // Work values never decrease and the last one equals the size; an empty download may
        // report no Work at all, read here as 0.
        EXPECT_EQ(progress.works.empty() ? 0 : progress.works.back(), static_cast<int64_t>(c.size));
        EXPECT_EQ(progress.ends, 1);
        std::filesystem::remove(path);
    }
}

TEST_F(HttpClientTest, AFailedDownloadLeavesNoFile) {
    DownloadOptions small;
    small.maxBytes = 1000;
    const struct {
        const char* target;
        DownloadOptions options;
        HttpFailure failure;
    } cases[] = {
        {"/status/404", {}, HttpFailure::Status},
        {"/redirect-http/bytes/10", {}, HttpFailure::Other},  // no plain http:// after a redirect
        {"/bytes/1001", small, HttpFailure::TooLarge},        // announced too large
        {"/chunked/1001", small, HttpFailure::TooLarge},      // found too large on the way
    };
    const juvtest::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        juvtest::WriteFile(dir.file("download"), juvtest::AsBytes("older"));
        EXPECT_EQ(DownloadFailure(Url(c.target), dir.file("download"), c.options), c.failure);
        EXPECT_FALSE(std::filesystem::exists(dir.file("download")));
    }
    // Exactly the limit is taken.
    HttpClient().Download(Url("/chunked/1000"), dir.file("download"), small, nullptr);
    EXPECT_EQ(juvtest::ReadFile(dir.file("download")), PeerBytes(1000));
}

TEST_F(HttpClientTest, ADownloadStoppedByItsCallerEndsAndLeavesNoFile) {
    const juvtest::TempDir dir;
    DownloadOptions options;
    options.readTimeout = 2s;  // what would end it without the stop: a timeout, not a stop
    StopAfterFirstBytes progress;
    try {
        // Stopped turns true after the first written bytes, so the failure must be Stopped, not
        // the Timeout the 2 s read limit would give.
        HttpClient().Download(Url("/stall/1000"), dir.file("download"), options, &progress);
        ADD_FAILURE() << "no failure";
    } catch (const HttpException& e) {
        EXPECT_EQ(e.failure(), HttpFailure::Stopped) << e.what();
    }
    // A stopped download gets no WorkEnd and, like any other failure, leaves no file.
    EXPECT_EQ(progress.ends, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("download")));
}

TEST_F(HttpClientTest, ADownloadNeverWritesThroughALink) {
    const juvtest::TempDir dir;
    juvtest::WriteFile(dir.file("outside"), juvtest::AsBytes("keep me"));
    // The download path is a symbolic link to another file; the download must fail with File and
    // leave the link's target unchanged.
    std::filesystem::create_symlink(dir.file("outside"), dir.file("download"));
    EXPECT_EQ(DownloadFailure(Url("/bytes/10"), dir.file("download")), HttpFailure::File);
    EXPECT_EQ(juvtest::ReadText(dir.file("outside")), "keep me");
}

TEST_F(HttpClientTest, ADownloadThatStallsEndsAfterTheReadTimeout) {
    const juvtest::TempDir dir;
    DownloadOptions options;
    options.readTimeout = 1s;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(DownloadFailure(Url("/stall/1000"), dir.file("download"), options), HttpFailure::Timeout);
    // The 1 s read time-out ends the wait; the 50 s bound stays below the peer's 60 s stall, so
    // only the time-out can pass it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 50s);  // the peer stalls for 60 s
    EXPECT_FALSE(std::filesystem::exists(dir.file("download")));
}

}  // namespace JUV_TEST_FILE
