/*
 * Opens a TCP connection to a host, trying each resolved address in turn under one shared
 * deadline; StartTls may then lay an OpenSSL client session over the same socket, before any
 * server bytes are buffered. Reads go through buffer_, where readPos_ marks the bytes already
 * taken: Fill appends what arrives, and ReadLine, ReadExact and Skip consume from it. Writes loop
 * over SendSome until every byte has gone. Every blocking wait polls the socket together with the
 * cancel token's descriptor. Close releases the session, the context and the socket, can be called
 * again, and runs from the destructor and from every failed setup.
 */
#include "platform/TlsConnection.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/CancelToken.h"
#include "platform/DnsResolver.h"
#include "platform/HostName.h"
#include "platform/TlsSettings.h"
#include "platform/TransportError.h"

namespace juv {

namespace {

using Kind = TransportError::Kind;
using Clock = std::chrono::steady_clock;
// Each Fill grows the buffer by this much before reading, then shrinks it to what actually
// arrived.
constexpr size_t kReadChunk = 64 * 1024;

// OpenSSL writes to its socket with write(): a server that hangs up would kill the process with
// SIGPIPE. Ignored once, unless the program installed a handler of its own.
void IgnoreSigPipeOnce() {
    static std::once_flag once;
    // Only the default disposition is replaced; a handler or SIG_IGN already in place stays.
    std::call_once(once, [] {
        struct sigaction current {};
        if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) std::signal(SIGPIPE, SIG_IGN);
    });
}

int PollMilliseconds(std::chrono::milliseconds timeout) {
    // A negative timeout becomes -1, which poll takes as no limit; larger values are capped at
    // INT32_MAX milliseconds to fit poll's int.
    return timeout.count() < 0 ? -1 : static_cast<int>(std::min<int64_t>(timeout.count(), INT32_MAX));
}

// Waits up to timeout for events on fd or for the cancel token: 1 when fd is ready, 0 at the time-out,
// -1 with errno set on a failure. Throws TransportError (Cancelled) once the token is cancelled.
int PollOrCancel(int fd, short events, std::chrono::milliseconds timeout, const CancelToken* cancel) {
    // Without a token the second entry has fd -1, which poll ignores.
    pollfd p[2] = {{fd, events, 0}, {cancel != nullptr ? cancel->Fd() : -1, POLLIN, 0}};
    const int r = poll(p, 2, PollMilliseconds(timeout));
    // Cancellation is checked first, so when the socket and the token are ready together, the
    // cancel wins.
    if (r > 0 && p[1].revents != 0) throw TransportError(Kind::Cancelled, "cancelled");
    return r > 0 ? 1 : r;
}

// Non-blocking connect of fd to one address, bounded by the deadline. Returns "" on success,
// otherwise the reason (timedOut set when the deadline passed).
std::string ConnectBefore(int fd, const HostAddress& address, Clock::time_point deadline, const CancelToken* cancel,
                          bool& timedOut) {
    // A non-blocking connect may still finish at once; otherwise EINPROGRESS means it goes on in
    // the background.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address.address), address.length) == 0) return "";
    if (errno != EINPROGRESS) return std::strerror(errno);
    for (;;) {
        // The time left is recomputed on each pass, so retries after EINTR never wait past the
        // deadline; truncation to milliseconds ends the wait when less than 1 ms is left.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        int r = PollOrCancel(fd, POLLOUT, left, cancel);
        if (r > 0) {
            int error = 0;
            socklen_t length = sizeof error;
            // Writable means the connect ended; SO_ERROR tells whether it succeeded.
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            return error == 0 ? "" : std::strerror(error);
        }
        if (r < 0 && errno != EINTR) return std::strerror(errno);
    }
    timedOut = true;
    return "connect timed out";
}

}  // namespace

TlsConnection::~TlsConnection() { Close(); }

// Built through move assignment, which takes over the other's socket and TLS objects and leaves
// the other closed.
TlsConnection::TlsConnection(TlsConnection&& other) noexcept { *this = std::move(other); }

TlsConnection& TlsConnection::operator=(TlsConnection&& other) noexcept {
    if (this != &other) {
        // This connection's own socket and session are released before the other's are taken over.
        Close();
        fd_ = std::exchange(other.fd_, -1);
        host_ = std::move(other.host_);
        readTimeout_ = other.readTimeout_;
        cancel_ = other.cancel_;
        context_ = std::exchange(other.context_, nullptr);
        ssl_ = std::exchange(other.ssl_, nullptr);
        buffer_ = std::move(other.buffer_);
        readPos_ = std::exchange(other.readPos_, 0);
        // A moved-from string is not guaranteed empty; clearing it keeps the other's empty buffer
        // in step with its readPos_ of 0.
        other.buffer_.clear();
    }
    return *this;
}

void TlsConnection::Open(const std::string& host, uint16_t port, std::chrono::milliseconds connectTimeout,
                         std::chrono::milliseconds readTimeout, const CancelToken* cancel) {
    Close();
    IgnoreSigPipeOnce();
    // The form looked up is the one the certificate must name.
    host_ = ServerName(host);
    readTimeout_ = readTimeout;
    // With no token given, the calling thread's token bounds every wait.
    cancel_ = cancel != nullptr ? cancel : CancelToken::OfThisThread();
    const std::string where = UrlHost(host) + ":" + std::to_string(port);

    std::vector<HostAddress> addresses;
    try {
        // The lookup gets its own deadline derived from connectTimeout; a failure is rethrown with
        // the host name and the same kind.
        addresses = ResolveHost(host_, port, LookupDeadline(connectTimeout), cancel_);
    } catch (const TransportError& e) {
        throw TransportError(e.kind(), "cannot resolve " + host + ": " + e.what());
    }

    // The deadline is shared by every address and starts after the lookup.
    const auto deadline = Clock::now() + connectTimeout;
    std::string reason = "no address";
    bool timedOut = false;
    for (const HostAddress& a : addresses) {
        // Non-blocking, so that ConnectBefore can bound the connect by the deadline.
        int fd = socket(a.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            reason = std::strerror(errno);
            continue;
        }
        try {
            reason = ConnectBefore(fd, a, deadline, cancel_, timedOut);
        } catch (...) {
            // Cancellation throws out of ConnectBefore; the socket is closed before the exception
            // leaves.
            close(fd);
            throw;
        }
        if (reason.empty()) {
            int on = 1;
            // Short commands go out at once instead of waiting to be merged with later writes.
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            fd_ = fd;
            return;
        }
        close(fd);
        // Once the shared deadline has passed, no address is left with time to try. With three
        // addresses, a refusal from the first moves on to the second; a time-out there stops the
        // loop with Kind::Timeout.
        if (timedOut) break;
    }
    // reason is the last address's failure, or "no address" when the lookup returned none.
    throw TransportError(timedOut ? Kind::Timeout : Kind::Connect, "cannot connect to " + where + ": " + reason);
}

void TlsConnection::StartTls() {
    if (!IsOpen()) throw TransportError(Kind::Closed, "not connected");
    // Bytes already buffered arrived in plain text, outside the TLS stream, so the upgrade is
    // refused.
    if (readPos_ < buffer_.size()) throw TransportError(Kind::Tls, "the server sent data before the TLS handshake");
    try {
        context_ = SSL_CTX_new(TLS_client_method());
        if (context_ == nullptr) throw TransportError(Kind::Tls, "cannot create a TLS context: " + TakeTlsErrors());
        // The policy is set on the context before the session is created from it.
        ApplyTlsPolicy(context_);
        ssl_ = SSL_new(context_);
        if (ssl_ == nullptr) throw TransportError(Kind::Tls, "cannot create a TLS session: " + TakeTlsErrors());
        ExpectPeerHost(ssl_, host_);
        SSL_set_fd(ssl_, fd_);
        Handshake();
    } catch (...) {
        // Any failure closes the whole connection, socket included, so a half-built session never
        // stays.
        Close();
        throw;
    }
}

void TlsConnection::Handshake() {
    for (;;) {
        // The error queue and errno are cleared before each call, so SSL_get_error and the errno
        // test in WaitForTls see only this call's result.
        ERR_clear_error();
        errno = 0;
        int r = SSL_connect(ssl_);
        if (r == 1) return;
        WaitForTls(r, "TLS handshake");
    }
}

void TlsConnection::Close() {
    if (ssl_ != nullptr) {
        // close_notify is sent only after a finished handshake, and only once; the server's reply
        // is not awaited.
        if (SSL_is_init_finished(ssl_)) SSL_shutdown(ssl_);
        SSL_free(ssl_);
        ssl_ = nullptr;
    }
    if (context_ != nullptr) {
        SSL_CTX_free(context_);
        context_ = nullptr;
    }
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    // Buffered bytes are dropped, so a reopened connection starts with an empty buffer.
    buffer_.clear();
    readPos_ = 0;
}

void TlsConnection::WaitFor(short events, std::chrono::milliseconds timeout, const char* what) {
    for (;;) {
        // Each pass waits the full timeout, so an EINTR restarts it.
        int r = PollOrCancel(fd_, events, timeout, cancel_);
        if (r > 0) return;
        if (r == 0)
            throw TransportError(Kind::Timeout, std::string("no answer from ") + host_ + " within " +
                                                    std::to_string(timeout.count()) + " ms (" + what + ")");
        if (errno != EINTR) throw TransportError(Kind::Connect, std::string(what) + ": " + std::strerror(errno));
    }
}

// After an SSL call returned r <= 0: waits when OpenSSL asks to, otherwise throws the failure.
void TlsConnection::WaitForTls(int sslResult, const char* what) {
    int error = SSL_get_error(ssl_, sslResult);
    // The handshake and writes also wait with readTimeout_.
    if (error == SSL_ERROR_WANT_READ) return WaitFor(POLLIN, readTimeout_, what);
    if (error == SSL_ERROR_WANT_WRITE) return WaitFor(POLLOUT, readTimeout_, what);
    // A close_notify, an end of stream with no errno, or OpenSSL's unexpected-EOF reason all count
    // as a hang-up and give Kind::Closed rather than Kind::Tls.
    const bool hungUp = error == SSL_ERROR_ZERO_RETURN || (error == SSL_ERROR_SYSCALL && errno == 0) ||
                        (error == SSL_ERROR_SSL &&
                         ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING);
    if (hungUp) throw TransportError(Kind::Closed, std::string("the server closed the connection during ") + what);
    std::string reason = TakeTlsErrors();
    long verify = SSL_get_verify_result(ssl_);
    // A failed certificate check replaces the queue's text with the verification error.
    if (verify != X509_V_OK) reason = std::string("certificate: ") + X509_verify_cert_error_string(verify);
    if (reason.empty()) reason = std::strerror(errno);
    throw TransportError(Kind::Tls, std::string(what) + " with " + host_ + " failed: " + reason);
}

size_t TlsConnection::ReceiveSome(char* into, size_t capacity) {
    // SSL_read takes an int, so a single call reads at most INT32_MAX bytes.
    const int chunk = static_cast<int>(std::min<size_t>(capacity, INT32_MAX));
    for (;;) {
        if (ssl_ != nullptr) {
            ERR_clear_error();
            errno = 0;
            int n = SSL_read(ssl_, into, chunk);
            if (n > 0) return static_cast<size_t>(n);
            int error = SSL_get_error(ssl_, n);
            // A clean end of stream returns 0, before WaitForTls could throw it; Fill turns that 0
            // into Kind::Closed.
            if (error == SSL_ERROR_ZERO_RETURN || (error == SSL_ERROR_SYSCALL && errno == 0)) return 0;
            WaitForTls(n, "reading");
            continue;
        }
        // Before StartTls the socket is read directly.
        const ssize_t n = recv(fd_, into, static_cast<size_t>(chunk), 0);
        if (PlainMoved(n, POLLIN, "reading")) return static_cast<size_t>(n);
    }
}

size_t TlsConnection::SendSome(const uint8_t* data, size_t size) {
    const int chunk = static_cast<int>(std::min<size_t>(size, INT32_MAX));
    for (;;) {
        if (ssl_ != nullptr) {
            ERR_clear_error();
            errno = 0;
            int n = SSL_write(ssl_, data, chunk);
            if (n > 0) return static_cast<size_t>(n);
            WaitForTls(n, "writing");
            continue;
        }
        // MSG_NOSIGNAL keeps a plain send to a closed peer from raising SIGPIPE.
        const ssize_t n = send(fd_, data, static_cast<size_t>(chunk), MSG_NOSIGNAL);
        if (PlainMoved(n, POLLOUT, "writing")) return static_cast<size_t>(n);
    }
}

// After recv() or send() returned n: true when bytes moved (or the stream ended); otherwise waits
// for the socket or throws, and the caller tries again.
bool TlsConnection::PlainMoved(ssize_t n, short events, const char* what) {
    // For recv, 0 is the end of the stream and is returned as moved.
    if (n >= 0) return true;
    if (errno == EAGAIN || errno == EWOULDBLOCK)
        WaitFor(events, readTimeout_, what);
    else if (errno != EINTR)
        throw TransportError(Kind::Closed, std::string(what) + " " + host_ + ": " + std::strerror(errno));
    return false;
}

void TlsConnection::Write(const uint8_t* data, size_t size) {
    if (!IsOpen()) throw TransportError(Kind::Closed, "not connected");
    // SendSome may send only part of the data; the loop continues until every byte is written.
    while (size > 0) {
        size_t n = SendSome(data, size);
        data += n;
        size -= n;
    }
}

void TlsConnection::Write(std::string_view data) { Write(reinterpret_cast<const uint8_t*>(data.data()), data.size()); }

void TlsConnection::Fill() {
    if (!IsOpen()) throw TransportError(Kind::Closed, "not connected");
    // Compacts once half or more of the buffer is consumed, so erase costs stay amortised. With
    // 100 bytes held and readPos_ at 60, the 60 bytes are erased, 40 are kept, and readPos_
    // becomes 0.
    if (readPos_ > 0 && readPos_ >= buffer_.size() / 2) {
        buffer_.erase(0, readPos_);
        readPos_ = 0;
    }
    const size_t used = buffer_.size();
    buffer_.resize(used + kReadChunk);
    size_t n = 0;
    try {
        n = ReceiveSome(buffer_.data() + used, kReadChunk);
    } catch (...) {
        // On a throw the buffer shrinks back, so it never holds unreceived bytes.
        buffer_.resize(used);
        throw;
    }
    buffer_.resize(used + n);
    // Fill is called only when more bytes are needed, so an end of stream is an error.
    if (n == 0) throw TransportError(Kind::Closed, "the server " + host_ + " closed the connection");
}

void TlsConnection::ReadLine(std::string& out, size_t maxLength) {
    // scanned counts the buffered bytes already searched, so after each Fill only the new bytes
    // are searched; it stays relative to readPos_, which compaction does not break.
    size_t scanned = 0;
    for (;;) {
        const char* start = buffer_.data() + readPos_;
        const size_t available = buffer_.size() - readPos_;
        // start and available are recomputed on each pass because Fill may move or compact the
        // buffer.
        if (const void* end = std::memchr(start + scanned, '\n', available - scanned)) {
            const size_t length = static_cast<size_t>(static_cast<const char*>(end) - start) + 1;
            // length includes the "\n". With maxLength 4, "abc\n" is read but "abcd\n" throws.
            if (length > maxLength) break;
            // Appends to out without clearing it; the line keeps its "\n".
            out.append(start, length);
            readPos_ += length;
            return;
        }
        scanned = available;
        // More than maxLength bytes without a newline can no longer form a line that fits.
        if (scanned > maxLength) break;
        Fill();
    }
    throw TransportError(Kind::Protocol,
                         "a line from " + host_ + " is longer than " + std::to_string(maxLength) + " bytes");
}

void TlsConnection::ReadExact(std::string& out, size_t n) {
    // Appends n bytes to out, calling Fill whenever the buffer runs dry; an end of stream first
    // throws Kind::Closed.
    out.reserve(out.size() + n);
    while (n > 0) {
        if (readPos_ == buffer_.size()) Fill();
        const size_t take = std::min(n, buffer_.size() - readPos_);
        out.append(buffer_, readPos_, take);
        readPos_ += take;
        n -= take;
    }
}

void TlsConnection::Skip(uint64_t n) {
    while (n > 0) {
        if (readPos_ == buffer_.size()) Fill();
        // n is 64-bit and may exceed size_t, so the smaller value is taken before the cast.
        const size_t take = static_cast<size_t>(std::min<uint64_t>(n, buffer_.size() - readPos_));
        readPos_ += take;
        n -= take;
    }
}

}  // namespace juv
