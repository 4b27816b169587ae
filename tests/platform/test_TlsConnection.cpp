// The TLS policy and the connection's time-outs and limits, against small servers of our own:
// only a certificate chain the client trusts, for the host it asked for, over TLS 1.2 or later,
// gets through.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "MailTestServer.h"
#include "platform/HttpClient.h"
#include "platform/TlsConnection.h"
#include "platform/TlsSettings.h"
#include "platform/TransportError.h"

namespace JUV_TEST_FILE {

namespace {

using juv::TlsConnection;
using juv::TransportError;
using juvtest::MailTestServer;
using juvtest::TestCertificates;
using namespace std::chrono_literals;

// Options for a test server that starts TLS at once with the given certificate and key, sends the
// greeting, and answers each line with "echo " and that line.
MailTestServer::Options TlsServer(const std::string& cert, const std::string& key, std::string greeting = "hello\r\n") {
    MailTestServer::Options o;
    o.tlsAtOnce = true;
    o.certFile = cert;
    o.keyFile = key;
    o.greeting = std::move(greeting);
    o.script = [](const std::string& line) { return MailTestServer::Reply{"echo " + line + "\r\n"}; };
    return o;
}

// Returns the kind of the TransportError that the action throws; if nothing is thrown, a test
// failure is recorded. Exceptions of other types propagate.
TransportError::Kind FailureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const TransportError& e) {
        return e.kind();
    }
    ADD_FAILURE() << "no TransportError";
    return TransportError::Kind::Protocol;
}

class TlsConnectionTest : public ::testing::Test {
protected:
    // Points JUV_CA_FILE at the test CA, so the localhost certificate is trusted; TearDown removes
    // both variables, because the environment is shared by the whole process.
    void SetUp() override { setenv("JUV_CA_FILE", certs.caFile.c_str(), 1); }
    void TearDown() override {
        unsetenv("JUV_CA_FILE");
        unsetenv("SSL_CERT_FILE");
    }
    const TestCertificates& certs = TestCertificates::Get();
};

TEST_F(TlsConnectionTest, OnlyATrustedCertificateForTheRightHostGetsThrough) {
    struct Case {
        const char* name;
        std::string cert, key, host;
        bool trustCa;
        bool ok;
    };
    // Only the two cases with the trusted CA and a certificate naming the host asked for, by name
    // or by IP, get through.
    const std::vector<Case> cases = {
        {"trusted, host name", certs.localhostCert, certs.localhostKey, "localhost", true, true},
        {"trusted, IP address", certs.localhostCert, certs.localhostKey, "127.0.0.1", true, true},
        {"certificate for another host", certs.otherHostCert, certs.otherHostKey, "localhost", true, false},
        {"another host's certificate, by IP", certs.otherHostCert, certs.otherHostKey, "127.0.0.1", true, false},
        {"self-signed", certs.selfSignedCert, certs.selfSignedKey, "localhost", true, false},
        {"CA not added", certs.localhostCert, certs.localhostKey, "localhost", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.trustCa) unsetenv("JUV_CA_FILE");
        MailTestServer server(TlsServer(c.cert, c.key));
        TlsConnection connection;
        connection.Open(c.host, server.port(), 20s, 20s);
        if (c.ok) {
            connection.StartTls();
            EXPECT_TRUE(connection.IsSecure());
            std::string line;
            connection.ReadLine(line, 100);
            EXPECT_EQ(line, "hello\r\n");
            connection.Write("ping\r\n");
            line.clear();
            connection.ReadLine(line, 100);
            EXPECT_EQ(line, "echo ping\r\n");
        } else {
            // A refused handshake also closes the connection, and the server must have received no
            // data at all.
            EXPECT_EQ(FailureOf([&] { connection.StartTls(); }), TransportError::Kind::Tls);
            EXPECT_FALSE(connection.IsOpen());
            EXPECT_EQ(server.Received(), "");
        }
        setenv("JUV_CA_FILE", certs.caFile.c_str(), 1);
    }
}

// The handshake with this server fails as a TLS error whose message holds reason.
void ExpectHandshakeFailure(const MailTestServer::Options& options, const std::string& reason) {
    MailTestServer server(options);
    TlsConnection connection;
    connection.Open("localhost", server.port(), 20s, 20s);
    // Reaching the next line means the handshake succeeded, which is itself the failure.
    try {
        connection.StartTls();
        ADD_FAILURE() << "handshake succeeded";
    } catch (const TransportError& e) {
        EXPECT_EQ(e.kind(), TransportError::Kind::Tls);
        EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
    }
}

TEST_F(TlsConnectionTest, RefusesTlsOlderThan12) {
    MailTestServer::Options o = TlsServer(certs.localhostCert, certs.localhostKey);
    // The server can offer at most TLS 1.1, so the client's lower bound of 1.2 must make the
    // handshake fail.
    o.maxTlsVersion = TLS1_1_VERSION;
    ExpectHandshakeFailure(o, "protocol");
}

TEST_F(TlsConnectionTest, AMissingExtraCaFileIsAnError) {
    // A missing extra CA file fails the handshake instead of being skipped, and the message names
    // the variable.
    setenv("JUV_CA_FILE", "/nonexistent/ca.pem", 1);
    ExpectHandshakeFailure(TlsServer(certs.localhostCert, certs.localhostKey), "JUV_CA_FILE");
}

// Whether a connection to localhost gets through the handshake with a server of that certificate.
bool Handshakes(const std::string& cert, const std::string& key) {
    MailTestServer server(TlsServer(cert, key));
    TlsConnection connection;
    connection.Open("localhost", server.port(), 20s, 20s);
    try {
        connection.StartTls();
        return true;
    } catch (const TransportError&) {
        return false;
    }
}

// Every context shares one trust store, built once for the process, yet a change to one of its files
// (the extra CA file rewritten in place or replaced by another, the system's bundle rewritten; here
// SSL_CERT_FILE stands for the system's) is what the next connection trusts.
TEST_F(TlsConnectionTest, OneTrustStoreIsBuiltAgainOnlyWhenOneOfItsFilesChanges) {
    juvtest::TempDir dir;
    const std::string extra = dir.file("extra.pem"), system = dir.file("system.pem"), other = dir.file("other.pem");
    juvtest::WriteFile(extra, juvtest::ReadFile(certs.caFile));
    // The "system" bundle holds the self-signed certificate, so a server using that certificate
    // also passes.
    juvtest::WriteFile(system, juvtest::ReadFile(certs.selfSignedCert));
    setenv("JUV_CA_FILE", extra.c_str(), 1);
    setenv("SSL_CERT_FILE", system.c_str(), 1);
    EXPECT_TRUE(Handshakes(certs.localhostCert, certs.localhostKey));
    // Counted after the first handshake, so the count only changes when the store is built again.
    const size_t built = juv::TrustStoreBuilds();
    EXPECT_TRUE(Handshakes(certs.selfSignedCert, certs.selfSignedKey));
    using SslCtx = std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)>;
    SslCtx first(SSL_CTX_new(TLS_client_method()), SSL_CTX_free),
        second(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
    juv::ApplyTlsPolicy(first.get());
    juv::ApplyTlsPolicy(second.get());
    // Two new contexts given the policy share a single store object, not copies of it.
    EXPECT_EQ(SSL_CTX_get_cert_store(first.get()), SSL_CTX_get_cert_store(second.get()));
    EXPECT_EQ(juv::TrustStoreBuilds(), built) << "no file read again";

    juvtest::WriteFile(system, juvtest::ReadFile(certs.otherHostCert));
    EXPECT_FALSE(Handshakes(certs.selfSignedCert, certs.selfSignedKey)) << "the system's bundle rewritten";
    juvtest::WriteFile(other, juvtest::ReadFile(certs.selfSignedCert));
    ASSERT_EQ(std::rename(other.c_str(), extra.c_str()), 0);
    EXPECT_TRUE(Handshakes(certs.selfSignedCert, certs.selfSignedKey)) << "the extra file replaced";
    EXPECT_FALSE(Handshakes(certs.localhostCert, certs.localhostKey));
    juvtest::WriteFile(extra, juvtest::ReadFile(certs.caFile));
    EXPECT_TRUE(Handshakes(certs.localhostCert, certs.localhostKey)) << "the extra file rewritten in place";
    EXPECT_FALSE(Handshakes(certs.selfSignedCert, certs.selfSignedKey));
    // Three file changes give three builds (system rewritten, extra renamed over, extra rewritten
    // in place); the handshakes with no change between them add none.
    EXPECT_EQ(juv::TrustStoreBuilds(), built + 3);
}

// libcurl, by default, takes any certificate of its trust store for an anchor (a partial chain), and
// says so on the store itself. The store it shares with our IMAP client must stay as strict after an
// HTTPS exchange: a server's own certificate in the CA file, without the CA that signed it, is refused.
TEST_F(TlsConnectionTest, AnHttpsExchangeLeavesTheSharedTrustStoreAsStrict) {
    // The CA file holds only the server's own certificate, not the CA that signed it, so a strict
    // chain check must refuse it.
    setenv("JUV_CA_FILE", certs.localhostCert.c_str(), 1);
    EXPECT_FALSE(Handshakes(certs.localhostCert, certs.localhostKey));
    {
        MailTestServer server(TlsServer(certs.localhostCert, certs.localhostKey));
        try {
            // An HTTPS fetch through HttpClient to the same server must fail as a certificate
            // failure too.
            juv::HttpClient().Fetch("https://127.0.0.1:" + std::to_string(server.port()) + "/");
            ADD_FAILURE() << "fetched";
        } catch (const juv::HttpException& e) {
            EXPECT_EQ(e.failure(), juv::HttpFailure::Certificate) << e.what();
        }
    }
    // After that exchange the shared store must still refuse the partial chain.
    EXPECT_FALSE(Handshakes(certs.localhostCert, certs.localhostKey));
}

TEST_F(TlsConnectionTest, RefusesPlainBytesWaitingBeforeTheHandshake) {
    MailTestServer::Options o;
    o.greeting = "one\r\ntwo\r\n";
    o.script = [](const std::string&) { return MailTestServer::Reply{}; };
    MailTestServer server(o);
    TlsConnection connection;
    connection.Open("localhost", server.port(), 20s, 20s);
    std::string line;
    // Two lines arrive in plain text; after one is read, the second is still waiting, so StartTls
    // must fail as a TLS error.
    connection.ReadLine(line, 100);
    EXPECT_EQ(line, "one\r\n");
    EXPECT_EQ(FailureOf([&] { connection.StartTls(); }), TransportError::Kind::Tls);
}

TEST_F(TlsConnectionTest, ReadsLinesAndExactCountsAcrossReads) {
    std::string big(300000, 'x');
    // A letter every 997 bytes makes a chunk that is shifted or out of order show up as a
    // mismatch.
    for (size_t i = 0; i < big.size(); i += 997) big[i] = static_cast<char>('a' + i % 26);
    MailTestServer server(
        TlsServer(certs.localhostCert, certs.localhostKey, "head\n" + big + std::string(200001, 's') + "tail\r\n"));
    TlsConnection connection;
    connection.Open("localhost", server.port(), 20s, 20s);
    connection.StartTls();
    std::string got;
    connection.ReadLine(got, 10);
    EXPECT_EQ(got, "head\n");
    got.clear();
    connection.ReadExact(got, big.size());
    EXPECT_EQ(got, big);
    got.clear();
    // Skip discards the 200001 's' bytes without returning them, leaving the stream at "tail".
    connection.Skip(200001);
    connection.ReadLine(got, 10);
    EXPECT_EQ(got, "tail\r\n");
}

TEST_F(TlsConnectionTest, LinesLongerThanTheLimitAreRefused) {
    // A 5000-byte line is over the 4096-byte limit given to ReadLine, so it fails as a protocol
    // error instead of growing the line.
    MailTestServer server(TlsServer(certs.localhostCert, certs.localhostKey, std::string(5000, 'y') + "\r\n"));
    TlsConnection connection;
    connection.Open("localhost", server.port(), 20s, 20s);
    connection.StartTls();
    std::string line;
    EXPECT_EQ(FailureOf([&] { connection.ReadLine(line, 4096); }), TransportError::Kind::Protocol);
}

TEST_F(TlsConnectionTest, AServerThatHangsUpEndsTheConnection) {
    for (bool tls : {false, true}) {
        SCOPED_TRACE(tls);
        MailTestServer::Options o = TlsServer(certs.localhostCert, certs.localhostKey);
        // Runs once over plain TCP and once over TLS.
        o.tlsAtOnce = tls;
        o.script = [](const std::string&) { return MailTestServer::Reply{"half a li", false, true}; };
        MailTestServer server(o);
        TlsConnection connection;
        connection.Open("localhost", server.port(), 20s, 20s);
        if (tls) connection.StartTls();
        std::string line;
        // Reads the greeting; the server then answers "bye" with an unfinished line, and per the
        // test's name it hangs up.
        connection.ReadLine(line, 100);
        connection.Write("bye\r\n");
        // The unfinished line is not returned: the read fails as Closed.
        EXPECT_EQ(FailureOf([&] { connection.ReadLine(line, 100); }), TransportError::Kind::Closed);
    }
}

TEST_F(TlsConnectionTest, ASilentServerTimesOut) {
    MailTestServer server(MailTestServer::Silent());
    TlsConnection plain;
    // The server never sends anything, so the read gives up after the 200 ms duration.
    plain.Open("localhost", server.port(), 2s, 200ms);
    std::string line;
    EXPECT_EQ(FailureOf([&] { plain.ReadLine(line, 100); }), TransportError::Kind::Timeout);
    TlsConnection handshake;
    handshake.Open("localhost", server.port(), 2s, 200ms);
    // The handshake also waits for the server's reply and times out the same way.
    EXPECT_EQ(FailureOf([&] { handshake.StartTls(); }), TransportError::Kind::Timeout);
}

TEST_F(TlsConnectionTest, ConnectFailuresAndTimeOuts) {
    // A port nobody listens on.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    // Binding to port 0 lets the system choose a free loopback port; the socket is closed without
    // listening, so connecting to that port is refused.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const uint16_t closedPort = ntohs(address.sin_port);
    close(probe);
    TlsConnection connection;
    EXPECT_EQ(FailureOf([&] { connection.Open("127.0.0.1", closedPort, 2s, 2s); }), TransportError::Kind::Connect);
    // Names under .invalid never resolve, so a failed lookup also counts as a connect failure.
    EXPECT_EQ(FailureOf([&] { connection.Open("no-such-host.invalid", 143, 2s, 2s); }), TransportError::Kind::Connect);

    // A listener whose queue is full leaves new connections unanswered.
    const int full = socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 again gives the second socket a fresh port; the address still holds the loopback
    // address.
    address.sin_port = 0;
    ASSERT_EQ(bind(full, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A backlog of 0 and four non-blocking connects fill the queue; the 100 ms sleep gives them
    // time to arrive before the measured attempt.
    ASSERT_EQ(listen(full, 0), 0);
    ASSERT_EQ(getsockname(full, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::vector<int> queued;
    for (int i = 0; i < 4; ++i) {
        queued.push_back(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
        connect(queued.back(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    usleep(100000);
    // The 300 ms duration runs out while connecting, so this fails as a timeout and not as a
    // connect failure.
    EXPECT_EQ(FailureOf([&] { connection.Open("127.0.0.1", ntohs(address.sin_port), 300ms, 2s); }),
              TransportError::Kind::Timeout);
    for (int fd : queued) close(fd);
    close(full);
}

}  // namespace

}  // namespace JUV_TEST_FILE
