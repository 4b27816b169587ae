/*
 * Checks that CheckInternetConnection reports whether a TCP connection can be made to the host and
 * port it reads from JUV_PROBE_HOST and JUV_PROBE_PORT. LoopbackSocket provides a local target
 * that either listens or only holds its port, and QueuedConnection fills a listener's queue so
 * that a later connection is never answered. ProbeAt sets both variables for exactly one probe.
 * The tests cover success by address and by name, quick failures on bad input, and a wait that
 * ends at the probe's time-out.
 */
#include "platform/ConnectivityProbe.h"

#include "support/LookupPeers.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

namespace JUV_TEST_FILE {

using namespace juv;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// A TCP socket bound to a free port of 127.0.0.1, listening with the backlog when one is given.
class LoopbackSocket {
public:
    // The address is value-initialised, so sin_port is 0 and bind lets the kernel pick a free
    // port; getsockname then reads back the port it chose.
    explicit LoopbackSocket(std::optional<int> backlog) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), length), 0);
        EXPECT_EQ(::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length), 0);
        port_ = ntohs(address.sin_port);
        // Without a backlog the socket stays bound but never listens, so connections to its port
        // are refused at once.
        if (backlog) EXPECT_EQ(::listen(fd_, *backlog), 0);
    }
    ~LoopbackSocket() { ::close(fd_); }
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    std::string Port() const { return std::to_string(port_); }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// A blocking connection to the port, which the listener's queue keeps, never accepted.
class QueuedConnection {
public:
    explicit QueuedConnection(const std::string& port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(std::stoi(port)));
        // A blocking connect succeeds as soon as the kernel queues the connection, so no accept is
        // needed for this to return 0.
        EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    ~QueuedConnection() { ::close(fd_); }
    QueuedConnection(const QueuedConnection&) = delete;
    QueuedConnection& operator=(const QueuedConnection&) = delete;

private:
    int fd_ = -1;
};

bool ProbeAt(const std::string& host, const std::string& port) {
    // The environment is restored when ProbeAt returns, so no probe target leaks into later cases.
    juvtest::ScopedEnvironment target({{"JUV_PROBE_HOST", host}, {"JUV_PROBE_PORT", port}});
    return CheckInternetConnection();
}

TEST(ConnectivityProbe, AListeningHostIsReachedByAddressOrName) {
    LoopbackSocket listener(8);
    // A name from the hosts file, and one only the deployment's resolver knows.
    const juvtest::DnsPeer resolver({"probe.test=@127.0.0.1"});
    const juvtest::ScopedEnvironment environment({{"JUV_DNS_RESOLVER", resolver.Address()}});
    // The plain address needs no lookup, localhost comes from the hosts file, and probe.test can
    // only be resolved through the DNS peer named by JUV_DNS_RESOLVER.
    for (const char* host : {"127.0.0.1", "localhost", "probe.test"})
        EXPECT_TRUE(ProbeAt(host, listener.Port())) << host;
}

TEST(ConnectivityProbe, EveryFailureAnswersOfflineWithinTheTimeOut) {
    LoopbackSocket closed(std::nullopt);  // bound, so no one else takes the port, but not listening
    const struct {
        const char* what;
        std::string host, port;
    } cases[] = {
        {"a closed port", "127.0.0.1", closed.Port()},
        {"a name that never resolves", "no-such-host.invalid", "80"},
        {"an empty host", "", "80"},
        {"an address of a network without route", "192.0.2.1", "80"},
        {"a port of letters", "127.0.0.1", "http"},
        {"port 0", "127.0.0.1", "0"},
        {"a port above 65535", "127.0.0.1", "65616"},
        {"a port with a tail", "127.0.0.1", closed.Port() + "x"},
    };
    // Each failure must return false well under 10s. Malformed ports such as "http", "0", "65616"
    // or a trailing "x" must be refused rather than read loosely.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto start = Clock::now();
        EXPECT_FALSE(ProbeAt(c.host, c.port));
        EXPECT_LT(Clock::now() - start, 10s);
    }
}

TEST(ConnectivityProbe, AListenerThatNeverAcceptsIsGivenUpAfterTheTimeOut) {
    // Backlog 0 queues one connection: the probe's is then never answered.
    LoopbackSocket listener(0);
    QueuedConnection filler(listener.Port());
    const auto start = Clock::now();
    EXPECT_FALSE(ProbeAt("127.0.0.1", listener.Port()));
    const auto elapsed = Clock::now() - start;
    // The lower bound shows that the probe waited for its time-out instead of giving up at once on
    // the unanswered connection.
    EXPECT_GE(elapsed, 1900ms);
    EXPECT_LT(elapsed, 10s);
}

}  // namespace

}  // namespace JUV_TEST_FILE
