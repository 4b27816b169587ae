// The program's one HTTP client: GET over verified HTTPS (certificate chain and host name, TLS 1.2 or
// later), with the system's trusted CAs plus the deployment's extra CA file for local peers.
#pragma once

#include "platform/Deployment.h"
#include "platform/Exception.h"

#include <chrono>
#include <cstddef>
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

enum class HttpFailure {
    Connection,   // the server could not be reached
    Certificate,  // TLS verification failed: unknown CA, wrong host name, expired ...
    Timeout,
    TooLarge,  // the answer exceeded maxAnswerBytes
    Status,    // an HTTP status other than 2xx (Get only)
    Other,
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
    // may carry identifiers meant for the server only.
    HttpResponse Fetch(const std::string& url) const;

    // The answer text of a GET that the server answered with a 2xx status; any other status throws
    // HttpException (Status) with the status line as its text.
    std::string Get(const std::string& url) const;

private:
    HttpOptions options_;
    std::string extraCaFile_;
};

// Percent-encodes a parameter value for a query string: every byte but the unreserved characters
// A-Z a-z 0-9 - . _ ~ becomes %XX (upper-case hex), so " ", "&", "+" and "=" travel as data.
std::string PercentEncode(std::string_view text);

}  // namespace juv
