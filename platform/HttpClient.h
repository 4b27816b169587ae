// The program's one HTTP client: GET over verified HTTPS (certificate chain and host name, TLS 1.2 or
// later), with the system's trusted CAs plus the deployment's extra CA file for local peers. The host of
// the address is looked up by the program's own lookup (DnsResolver.h) within the connect time-out, in
// its form of HostName.h (a host that has none fails with Connection before any lookup); the hosts of
// redirects and of a proxy are looked up by libcurl itself.
#pragma once

#include "platform/Deployment.h"
#include "platform/Exception.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace juv {

// The user agent the maker's server expects.
inline constexpr std::string_view kHttpUserAgent =
    "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:12.0) Gecko/20100101 Firefox/12.0";

struct HttpOptions {
    // The deployment's time-outs (10 s and 60 s unless set), read when the options are made: for the TCP
    // connection and TLS handshake, and for the whole exchange.
    std::chrono::milliseconds connectTimeout = GetDeploymentMilliseconds(Deployment::HttpConnectTimeout);
    std::chrono::milliseconds totalTimeout = GetDeploymentMilliseconds(Deployment::HttpTimeout);
    size_t maxAnswerBytes = 16 * 1024 * 1024;  // a larger answer is refused, not stored
};

struct HttpResponse {
    long status = 0;         // the HTTP status code
    std::string body;        // the answer's bytes as received
    std::string statusLine;  // "HTTP/1.1 404 Not Found", for messages
};

// A download straight into a file, never held whole in memory.
struct DownloadOptions {
    uint64_t maxBytes = 256 * 1024 * 1024;           // a larger file is refused and removed
    std::chrono::milliseconds readTimeout{30000};    // no byte for this long ends the transfer
    std::chrono::milliseconds totalTimeout{600000};  // the whole transfer, redirects included
};

// What a download reports as the bytes arrive, on the thread that downloads.
class DownloadProgress {
public:
    virtual ~DownloadProgress() = default;
    // Before the first byte is written: the size the server announced, 0 when it announced none.
    virtual void WorkBegin(int64_t announced) = 0;
    // The bytes written so far.
    virtual void Work(int64_t soFar) = 0;
    // Once the whole file is written.
    virtual void WorkEnd() = 0;
    // Whether the caller wants the transfer ended; asked from the download's thread as bytes arrive and
    // about once a second while none come.
    virtual bool Stopped() const { return false; }
};

enum class HttpFailure {
    Connection,   // the server could not be reached
    Certificate,  // TLS verification failed: unknown CA, wrong host name, expired ...
    Timeout,
    TooLarge,  // the answer exceeded maxAnswerBytes, or a download its maxBytes
    Status,    // an HTTP status other than 2xx (Get and Download)
    File,      // the downloaded file could not be written
    Stopped,   // the caller asked for its end (DownloadProgress::Stopped, the thread's cancel token)
    Other,     // a plain http:// address or redirect among others
};

class HttpException : public Exception {
public:
    HttpException(HttpFailure failure, const std::string& text)
        : Exception(FailureKind::Http, text), failure_(failure) {}
    HttpFailure failure() const { return failure_; }

private:
    HttpFailure failure_;
};

class HttpClient {
public:
    // The extra CA file (JUV_CA_FILE) is read from the deployment values here, once.
    explicit HttpClient(HttpOptions options = {});

    // One GET of an https:// address; redirects are not followed. Any status is returned; a failure
    // to exchange at all throws HttpException. The message never holds the address, whose parameters
    // may carry identifiers meant for the server only. The thread's cancel token, when it has one,
    // ends the name lookup at once and the exchange within about a second (Stopped).
    HttpResponse Fetch(const std::string& url) const;

    // The answer text of a GET that the server answered with a 2xx status; any other status throws
    // HttpException (Status) with the status line as its text.
    std::string Get(const std::string& url) const;

    // A GET of an https:// address written into the file at path as it arrives: the file is created
    // with mode 0600 or emptied, and a link at path is refused, not followed. Redirects are followed to
    // https:// addresses only, five at most. The connection uses this client's connect time-out, the
    // transfer the options' limits. Any failure, a status other than 2xx included, throws HttpException
    // and removes the file.
    void Download(const std::string& url, const std::string& path, const DownloadOptions& options,
                  DownloadProgress* progress) const;

private:
    HttpOptions options_;
    std::string extraCaFile_;
};

// Percent-encodes a parameter value for a query string: every byte but the unreserved characters
// A-Z a-z 0-9 - . _ ~ becomes %XX (upper-case hex), so " ", "&", "+" and "=" travel as data.
std::string PercentEncode(std::string_view text);

}  // namespace juv
