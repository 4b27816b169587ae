// One TCP connection to a server, plain until StartTls() and verified TLS after it (TLS policy in
// TlsSettings.h), with a connect time-out and a time-out on every wait for the server, and a
// buffered reader of lines and exact byte counts for line protocols. A cancel token given to Open ends
// any wait at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <sys/types.h>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

namespace juv {

class CancelToken;

class TlsConnection {
public:
    TlsConnection() = default;
    ~TlsConnection();
    TlsConnection(const TlsConnection&) = delete;
    TlsConnection& operator=(const TlsConnection&) = delete;
    TlsConnection(TlsConnection&& other) noexcept;
    TlsConnection& operator=(TlsConnection&& other) noexcept;

    // Looks host up (DnsResolver.h) within connectTimeout, then connects to the first of its addresses
    // that answers within connectTimeout; readTimeout bounds every later wait for the server (handshake,
    // reads, writes). The host's form of HostName.h is looked up and checked against the certificate.
    // Throws TransportError: Connect for a host that has no such form, before any lookup; Cancelled once
    // cancel (by default the thread's) is, which must outlive the connection.
    void Open(const std::string& host, uint16_t port, std::chrono::milliseconds connectTimeout,
              std::chrono::milliseconds readTimeout, const CancelToken* cancel = nullptr);
    // The verified handshake for the host given to Open. Refuses to start when the server already
    // sent bytes that would otherwise be read as if they had come through TLS.
    void StartTls();
    void Close();

    bool IsOpen() const { return fd_ >= 0; }
    bool IsSecure() const { return ssl_ != nullptr; }

    void Write(std::string_view data);
    void Write(const uint8_t* data, size_t size);

    // Appends the next line, through its "\n", to out. Throws TransportError (Protocol) when no
    // line end comes within maxLength bytes, and (Closed) at the end of the stream.
    void ReadLine(std::string& out, size_t maxLength);
    // Appends exactly n bytes to out.
    void ReadExact(std::string& out, size_t n);
    // Reads n bytes and keeps none of them.
    void Skip(uint64_t n);

private:
    void Fill();
    size_t ReceiveSome(char* into, size_t capacity);
    size_t SendSome(const uint8_t* data, size_t size);
    bool PlainMoved(ssize_t n, short events, const char* what);
    void WaitFor(short events, std::chrono::milliseconds timeout, const char* what);
    void WaitForTls(int sslResult, const char* what);
    void Handshake();

    int fd_ = -1;
    std::string host_;  // ServerName of Open's host
    std::chrono::milliseconds readTimeout_{0};
    const CancelToken* cancel_ = nullptr;
    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
    std::string buffer_;  // received, not yet consumed: buffer_[readPos_..]
    size_t readPos_ = 0;
};

}  // namespace juv
