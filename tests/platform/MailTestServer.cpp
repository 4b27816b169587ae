/*
 * Runs a scripted test server on a loopback port and makes the openssl-generated certificates it
 * serves. The constructor binds a kernel-chosen port and starts a thread in Serve. Serve accepts
 * clients one at a time, counts each one under the mutex and passes its socket to Handle. Handle
 * may start TLS, sends the greeting, records every byte read and feeds each complete line to the
 * Options script, whose Reply sends text and may then switch to TLS or hang up. The test thread
 * reads the recorded bytes and the client count through the same mutex, and the destructor stops
 * the loop. ImapScript and SmtpScript keep their state between lines in shared pointers captured
 * by the lambdas they return.
 */
#include "MailTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/AsciiText.h"
#include "support/TestSupport.h"

namespace juvtest {

namespace {

// The command's output is thrown away. Any nonzero exit status throws, with the full command line
// in the message.
void Openssl(const std::string& arguments) {
    const std::string command = "openssl " + arguments + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// A P-256 key and a certificate for the names in san, signed by the CA in dir (or self-signed).
void MakeCertificate(const std::string& dir, const std::string& name, const std::string& san, bool selfSigned) {
    const std::string base = dir + "/" + name;
    // The extension file makes a leaf certificate (CA:FALSE) for server use, carrying the given
    // subjectAltName. Only the CA-signing step reads it; the self-signed branch passes the name
    // through -addext instead.
    const std::string ext = "basicConstraints=critical,CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=" + san +
                            "\n";
    WriteFile(base + ".ext", Bytes(ext.begin(), ext.end()));
    if (selfSigned) {
        Openssl("req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj /CN=" + name + " -keyout " +
                base + ".key -out " + base + ".crt -addext subjectAltName=" + san);
        return;
    }
    Openssl("req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=" + name + " -keyout " + base +
            ".key -out " + base + ".csr");
    Openssl("x509 -req -in " + base + ".csr -CA " + dir + "/ca.crt -CAkey " + dir +
            "/ca.key -CAcreateserial -days 2 -extfile " + base + ".ext -out " + base + ".crt");
}

TestCertificates Make() {
    // Static, so the key and certificate files last for the whole process. The CA is made first
    // because each certificate that is not self-signed is signed with ca.crt and ca.key. Every
    // certificate is valid for two days.
    static TempDir dir;
    const std::string d = dir.path().string();
    Openssl(
        "req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj /CN=juv-hostile-test-CA -keyout " +
        d + "/ca.key -out " + d +
        "/ca.crt -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign");
    MakeCertificate(d, "localhost", "DNS:localhost,IP:127.0.0.1,IP:::1", false);
    MakeCertificate(d, "other", "DNS:other.example", false);
    MakeCertificate(d, "idn", std::string("DNS:") + kIdnHostAscii, false);
    MakeCertificate(d, "selfsigned", "DNS:localhost,IP:127.0.0.1", true);
    // The values follow TestCertificates' field order: the CA, then a certificate and key each for
    // localhost, other, idn and selfsigned.
    return {d + "/ca.crt",  d + "/localhost.crt", d + "/localhost.key",  d + "/other.crt",     d + "/other.key",
            d + "/idn.crt", d + "/idn.key",       d + "/selfsigned.crt", d + "/selfsigned.key"};
}

using SslCtx = std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)>;
using Ssl = std::unique_ptr<SSL, decltype(&SSL_free)>;

// A line with no space is its own first word, because find returns npos.
std::string FirstWord(const std::string& line) { return line.substr(0, line.find(' ')); }

// Returns the word at the zero-based index, upper-cased. For example, UpperWord("a1 login x", 1)
// gives "LOGIN".
std::string UpperWord(const std::string& line, size_t index) {
    std::istringstream in(line);
    std::string word;
    for (size_t i = 0; i <= index && (in >> word); ++i) {}
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return word;
}

}  // namespace

// The certificates are made through openssl on the first call only, and every later caller shares
// them.
const TestCertificates& TestCertificates::Get() {
    static const TestCertificates certificates = Make();
    return certificates;
}

MailTestServer::MailTestServer(Options options) : options_(std::move(options)) {
    std::signal(SIGPIPE, SIG_IGN);  // a client that gives up must not end the test process
    sockaddr_storage address{};
    socklen_t length = 0;
    if (options_.ipv6) {
        auto& ipv6 = reinterpret_cast<sockaddr_in6&>(address);
        ipv6.sin6_family = AF_INET6;
        ipv6.sin6_addr = in6addr_loopback;
        length = sizeof ipv6;
    } else {
        auto& ipv4 = reinterpret_cast<sockaddr_in&>(address);
        ipv4.sin_family = AF_INET;
        ipv4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof ipv4;
    }
    // The address has port 0, so the kernel picks a free port, which getsockname then reads back.
    listen_ = socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listen_, 8) != 0 ||
        getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error(options_.ipv6 ? "cannot listen on ::1" : "cannot listen on 127.0.0.1");
    // Both forms keep the port at the same place.
    port_ = ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    // The thread starts last, once every field that Serve reads has been set.
    thread_ = std::thread([this] { Serve(); });
}

MailTestServer::~MailTestServer() {
    // The order matters. stop_ is set first so that Serve's loop and Handle's read see it. The
    // live connection is then shut down to wake a blocked read. Only then is the thread joined and
    // the listening socket closed.
    stop_ = true;
    if (int fd = connection_.load(); fd >= 0) shutdown(fd, SHUT_RDWR);
    thread_.join();
    close(listen_);
}

std::string MailTestServer::Received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

int MailTestServer::Clients() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return clients_;
}

// Blocks with no time-out until count clients in total have connected, including those that came
// before the call.
void MailTestServer::WaitForClient(int count) const {
    std::unique_lock<std::mutex> lock(mutex_);
    clientCame_.wait(lock, [&] { return clients_ >= count; });
}

void MailTestServer::Record(const char* data, size_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.append(data, n);
}

void MailTestServer::Serve() {
    while (!stop_) {
        pollfd p{listen_, POLLIN, 0};
        // The 50 ms poll lets the loop notice stop_ even when no client ever comes.
        if (poll(&p, 1, 50) <= 0) continue;
        const int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // The socket is published so the destructor can shut it down while Handle is blocked
        // reading from it.
        connection_ = fd;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++clients_;
        }
        clientCame_.notify_all();
        // Clients are served one at a time on this thread; any that connect meanwhile wait in the
        // listen queue.
        if (!stop_) Handle(fd);
        connection_ = -1;
        close(fd);
    }
}

void MailTestServer::Handle(int fd) {
    // context and ssl stay null until TLS starts. Both send and the read below choose the TLS or
    // the plain path by whether ssl is set.
    SslCtx context(nullptr, SSL_CTX_free);
    Ssl ssl(nullptr, SSL_free);
    auto startTls = [&]() {
        context.reset(SSL_CTX_new(TLS_server_method()));
        // A nonzero limit plays an outdated server. Security level 0 and a TLS 1.0 floor let
        // OpenSSL negotiate old versions up to the given maximum.
        if (options_.maxTlsVersion != 0) {
            SSL_CTX_set_security_level(context.get(), 0);
            SSL_CTX_set_min_proto_version(context.get(), TLS1_VERSION);
            SSL_CTX_set_max_proto_version(context.get(), options_.maxTlsVersion);
        }
        SSL_CTX_use_certificate_chain_file(context.get(), options_.certFile.c_str());
        SSL_CTX_use_PrivateKey_file(context.get(), options_.keyFile.c_str(), SSL_FILETYPE_PEM);
        ssl.reset(SSL_new(context.get()));
        SSL_set_fd(ssl.get(), fd);
        return SSL_accept(ssl.get()) == 1;
    };
    auto send = [&](const std::string& text) {
        if (ssl)
            SSL_write(ssl.get(), text.data(), static_cast<int>(text.size()));
        else
            (void)!write(fd, text.data(), text.size());
    };
    // With implicit TLS, the handshake comes before the greeting. A failed handshake ends the
    // connection before anything is sent.
    if (!options_.silent && options_.tlsAtOnce && !startTls()) return;
    if (!options_.silent) send(options_.greeting);
    std::string pending;
    char buffer[4096];
    for (;;) {
        const int n = ssl ? SSL_read(ssl.get(), buffer, sizeof buffer)
                          : static_cast<int>(read(fd, buffer, sizeof buffer));
        // A closed or reset connection, or the destructor's stop, ends the session; Serve then
        // closes the socket.
        if (n <= 0 || stop_) return;
        // Bytes are recorded as they are read, decrypted once TLS is up and before any line
        // splitting, so silent servers and unfinished lines are recorded too.
        Record(buffer, static_cast<size_t>(n));
        if (options_.silent) continue;
        pending.append(buffer, static_cast<size_t>(n));
        // Lines end at "\n", with a trailing "\r" removed, and an unfinished line waits in pending
        // for the next read. For example, reading "a1 NOOP\r\na2" answers a1 and keeps "a2".
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const Reply reply = options_.script(line);
            send(reply.text);
            // Returning lets Serve close the socket without a TLS close-notify.
            if (reply.thenHangUp) return;
            // The reply has already gone out in plaintext, and the handshake starts only after it,
            // as STARTTLS requires.
            if (reply.thenTls && !startTls()) return;
        }
    }
}

// The command gathered so far lives in a shared string, so every copy of the returned script
// shares it.
MailTestServer::Script ImapScript(std::string capabilities, std::string startTlsAnswer) {
    auto command = std::make_shared<std::string>();  // a command continued over literals
    return [capabilities, startTlsAnswer, command](const std::string& line) -> MailTestServer::Reply {
        *command += line;
        if (!line.empty() && line.back() == '}') {
            // For "{5}", the client waits for "+" before sending the literal. For "{5+}", the data
            // follows at once, so the reply is empty. Either way, the next line is appended to the
            // same command.
            const bool synchronising = line.size() < 2 || line[line.size() - 2] != '+';
            return {synchronising ? "+ go on\r\n" : ""};
        }
        // Moving out leaves *command valid but unspecified, which is why it is cleared before the
        // next command is gathered.
        const std::string whole = std::move(*command);
        command->clear();
        const std::string tag = FirstWord(whole);
        // For "a1 capability", the tag is "a1" and the verb is "CAPABILITY".
        const std::string verb = UpperWord(whole, 1);
        if (verb == "CAPABILITY") return {"* CAPABILITY " + capabilities + "\r\n" + tag + " OK done\r\n"};
        // The handshake follows only when the answer starts with "OK"; rfind(..., 0) tests that
        // prefix.
        if (verb == "STARTTLS") return {tag + " " + startTlsAnswer + "\r\n", startTlsAnswer.rfind("OK", 0) == 0};
        if (verb == "LOGOUT") return {"* BYE bye\r\n" + tag + " OK done\r\n"};
        return {tag + " OK done\r\n"};
    };
}

// Splits on any run of whitespace, so repeated spaces give no empty words.
std::vector<std::string> WordsOf(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Each comma-separated item is one UID or a low:high range expanded in full, so "1:3,7" gives 1,
// 2, 3, 7. The counter is 64-bit, so a range ending at 4294967295 ends instead of wrapping around.
std::vector<uint32_t> UidsOfSet(const std::string& set) {
    std::vector<uint32_t> uids;
    std::istringstream items(set);
    for (std::string item; std::getline(items, item, ',');) {
        const size_t colon = item.find(':');
        const auto low = static_cast<uint32_t>(std::stoul(item.substr(0, colon)));
        const auto high = colon == std::string::npos ? low : static_cast<uint32_t>(std::stoul(item.substr(colon + 1)));
        for (uint64_t uid = low; uid <= high; ++uid) uids.push_back(static_cast<uint32_t>(uid));
    }
    return uids;
}

MailTestServer::Script SmtpScript(std::string extensions) {
    enum class State { Commands, Credentials, Data };
    // The state is shared by every copy of the script and lasts from one line to the next.
    auto state = std::make_shared<State>(State::Commands);
    return [extensions, state](const std::string& line) -> MailTestServer::Reply {
        if (*state == State::Data) {
            // In the Data state, each line before the lone "." gets an empty reply; the "." line
            // brings the 250.
            if (line != ".") return {""};
            *state = State::Commands;
            return {"250 queued\r\n"};
        }
        if (*state == State::Credentials) {
            *state = State::Commands;
            return {"235 accepted\r\n"};
        }
        const std::string verb = UpperWord(line, 0);
        // The extensions text sits between the first and last lines, so it must be made of whole
        // "250-NAME\r\n" lines. The final "250 SIZE" line closes the multi-line reply.
        if (verb == "EHLO") return {"250-hostile.example\r\n" + extensions + "250 SIZE 10000000\r\n"};
        if (verb == "STARTTLS") return {"220 go ahead\r\n", true};
        if (verb == "AUTH" && UpperWord(line, 2).empty()) {
            *state = State::Credentials;
            return {"334 \r\n"};
        }
        if (verb == "AUTH") return {"235 accepted\r\n"};
        if (verb == "DATA") {
            *state = State::Data;
            return {"354 go on\r\n"};
        }
        if (verb == "QUIT") return {"221 bye\r\n"};
        return {"250 ok\r\n"};
    };
}

// The greeting advertises STARTTLS and tlsAtOnce stays false, so TLS starts only when the client
// sends STARTTLS.
MailTestServer::Options RefusingImapLogin(const std::string& refusal) {
    const auto& certs = TestCertificates::Get();
    MailTestServer::Options o;
    o.certFile = certs.localhostCert;
    o.keyFile = certs.localhostKey;
    o.greeting = "* OK [CAPABILITY IMAP4rev1 STARTTLS] ready\r\n";
    o.script = [base = ImapScript("IMAP4rev1 STARTTLS"), refusal](const std::string& line) {
        std::istringstream words(line);
        std::string tag, verb;
        words >> tag >> verb;
        // LOGIN is matched case-insensitively on the second word and refused with a tagged NO
        // carrying the refusal text. Every other line, STARTTLS included, goes to the base
        // ImapScript.
        return juv::AsciiLower(verb) == "login" ? MailTestServer::Reply{tag + " NO " + refusal + "\r\n"} : base(line);
    };
    return o;
}

}  // namespace juvtest
