#include "platform/HttpClient.h"

#include "platform/CancelToken.h"
#include "platform/CurlHostAddresses.h"
#include "platform/CurlLibrary.h"
#include "platform/CurlTls.h"
#include "platform/Deployment.h"
#include "platform/FileDescriptor.h"
#include "platform/HostName.h"
#include "platform/TlsSettings.h"
#include "platform/TransportError.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <system_error>

namespace juv {

namespace {

struct Transfer {
    size_t limit = 0;
    bool tooLarge = false;
    HttpResponse response;
};

// A download's file and what has been written to it.
struct FileTransfer {
    CURL* curl = nullptr;
    int fd = -1;
    uint64_t limit = 0;
    uint64_t written = 0;
    bool tooLarge = false;
    bool writeFailed = false;
    bool begun = false;
    DownloadProgress* progress = nullptr;

    void Begin() {
        if (begun) return;
        begun = true;
        curl_off_t announced = -1;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (progress != nullptr) progress->WorkBegin(announced > 0 ? announced : 0);
    }
};

size_t ReceiveBody(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (n > transfer.limit - transfer.response.body.size()) {
        transfer.tooLarge = true;
        return 0;  // makes the transfer fail
    }
    transfer.response.body.append(data, n);
    return n;
}

size_t WriteToFile(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<FileTransfer*>(user);
    const size_t n = size * count;
    transfer.Begin();
    if (n > transfer.limit - transfer.written) {
        transfer.tooLarge = true;
        return 0;
    }
    for (size_t done = 0; done < n;) {
        const ssize_t put = ::write(transfer.fd, data + done, n - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            transfer.writeFailed = true;
            return 0;
        }
        done += static_cast<size_t>(put);
    }
    transfer.written += n;
    if (transfer.progress != nullptr) transfer.progress->Work(static_cast<int64_t>(transfer.written));
    return n;
}

// Nonzero ends the transfer (CURLE_ABORTED_BY_CALLBACK); libcurl calls it also while no byte comes.
int AskToContinue(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* progress = static_cast<const DownloadProgress*>(user);
    return progress->Stopped() ? 1 : 0;
}

// Nonzero ends the transfer once the thread's work is cancelled.
int AskIfCancelled(void* token, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const CancelToken*>(token)->IsCancelled() ? 1 : 0;
}

// Keeps the last status line: after a "100 Continue" or a proxy's answer, the server's own comes last.
size_t ReceiveHeader(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        transfer.response.statusLine = line;
    }
    return n;
}

// libcurl has set up its OpenSSL context: the shared trust store with the extra CA file replaces its own.
CURLcode TrustStore(CURL*, void* sslContext, void* user) {
    try {
        TrustSystemStoreAnd(static_cast<SSL_CTX*>(sslContext), *static_cast<const std::string*>(user));
        return CURLE_OK;
    } catch (const TransportError&) {
        return CURLE_SSL_CACERT_BADFILE;
    }
}

HttpFailure FailureOf(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
            return HttpFailure::Connection;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return HttpFailure::Certificate;
        case CURLE_OPERATION_TIMEDOUT:
            return HttpFailure::Timeout;
        case CURLE_FILESIZE_EXCEEDED:
            return HttpFailure::TooLarge;
        case CURLE_ABORTED_BY_CALLBACK:
            return HttpFailure::Stopped;
        default:
            return HttpFailure::Other;
    }
}

using EasyHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

// Sets an option and turns a refusal (an option this libcurl lacks) into an exception.
template <typename Value>
void Set(CURL* curl, CURLoption option, Value value) {
    if (const CURLcode code = curl_easy_setopt(curl, option, value); code != CURLE_OK)
        throw HttpException(HttpFailure::Other, curl_easy_strerror(code));
}

// What every exchange sets: the address, HTTPS only, the user agent, verified TLS 1.2 or later with the
// extra CA file, the connect time-out and the error text's buffer.
void SetCommon(CURL* curl, const std::string& url, const HttpOptions& options, const std::string& extraCaFile,
               char* errorText) {
    Set(curl, CURLOPT_URL, url.c_str());
    Set(curl, CURLOPT_PROTOCOLS_STR, "https");
    Set(curl, CURLOPT_USERAGENT, std::string(kHttpUserAgent).c_str());
    Set(curl, CURLOPT_NOSIGNAL, 1L);  // time-outs without SIGALRM, safe in threads
    Set(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeout.count()));
    Set(curl, CURLOPT_ERRORBUFFER, errorText);
    SetCurlTls([curl](CURLoption option, auto value) { Set(curl, option, value); }, TrustStore, &extraCaFile);
}

// What is left until the deadline, as libcurl takes a time-out: at least one millisecond, 0 meaning none.
long MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return std::max<long>(1, static_cast<long>(left.count()));
}

HttpFailure FailureOf(TransportError::Kind kind) {
    switch (kind) {
        case TransportError::Kind::Timeout:
            return HttpFailure::Timeout;
        case TransportError::Kind::Cancelled:
            return HttpFailure::Stopped;
        default:
            return HttpFailure::Connection;
    }
}

// An https:// address as libcurl is given it, with its host in its form of HostName.h, which our own
// lookup looks up; any other address as it is, with no host, for libcurl to refuse.
struct Target {
    std::string url;
    std::string host;
    uint16_t port = 0;
};

Target TargetOf(const std::string& url) {
    Target target{url, "", 0};
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return target;
    const auto part = [&](CURLUPart which, unsigned flags = 0) {
        char* text = nullptr;
        std::string value;
        if (curl_url_get(parsed.get(), which, &text, flags) == CURLUE_OK) value = text;
        curl_free(text);
        return value;
    };
    if (part(CURLUPART_SCHEME) != "https") return target;
    std::string host = part(CURLUPART_HOST);
    // A URL writes an IPv6 address within brackets.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    try {
        target.host = ServerName(host);
    } catch (const TransportError& e) {
        throw HttpException(HttpFailure::Connection, e.what());
    }
    target.port = static_cast<uint16_t>(std::stoul(part(CURLUPART_PORT, CURLU_DEFAULT_PORT)));
    // An internationalised name: the URL names it in the form our lookup asks and the certificate must name.
    if (target.host != host && curl_url_set(parsed.get(), CURLUPART_HOST, target.host.c_str(), 0) == CURLUE_OK)
        target.url = part(CURLUPART_URL);
    return target;
}

// The target's host looked up by our own lookup within the connect time-out, cancelled by the thread's
// token; nothing for an address with no host.
std::optional<CurlHostAddresses> LookUpHost(CURL* curl, const Target& target, const HttpOptions& options) {
    if (target.host.empty()) return std::nullopt;
    try {
        return std::optional<CurlHostAddresses>(std::in_place, curl, "https", target.host, target.port,
                                                options.connectTimeout, CancelToken::OfThisThread());
    } catch (const TransportError& e) {
        throw HttpException(FailureOf(e.kind()), e.what());
    }
}

EasyHandle NewHandle() {
    if (!CurlReady()) throw HttpException(HttpFailure::Other, "The HTTP library could not be initialised");
    EasyHandle easy(curl_easy_init(), &curl_easy_cleanup);
    if (!easy) throw HttpException(HttpFailure::Other, "The HTTP library could not start a transfer");
    return easy;
}

[[noreturn]] void ThrowFailure(CURLcode code, const char* errorText) {
    throw HttpException(FailureOf(code), errorText[0] != '\0' ? errorText : curl_easy_strerror(code));
}

HttpException StatusFailure(long status, const std::string& statusLine) {
    return HttpException(HttpFailure::Status,
                         statusLine.empty() ? "HTTP status " + std::to_string(status) : statusLine);
}

// The file of a download, removed unless the download completes.
class DownloadFile {
public:
    explicit DownloadFile(const std::string& path)
        : path_(path), file_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600)) {
        // An existing file emptied keeps its mode unless it is made private too.
        if (file_.get() < 0 || ::fchmod(file_.get(), 0600) != 0)
            throw HttpException(HttpFailure::File, "The file \"" + path + "\" cannot be created: " +
                                                       std::generic_category().message(errno));
    }
    ~DownloadFile() {
        file_.Close();
        if (!kept_) ::unlink(path_.c_str());
    }
    DownloadFile(const DownloadFile&) = delete;
    DownloadFile& operator=(const DownloadFile&) = delete;

    int fd() const { return file_.get(); }
    void Keep() {
        if (!file_.Close()) throw HttpException(HttpFailure::File, "The file \"" + path_ + "\" cannot be written");
        kept_ = true;
    }

private:
    std::string path_;
    FileDescriptor file_;
    bool kept_ = false;
};

constexpr long kMaxRedirects = 5;

}  // namespace

HttpClient::HttpClient(HttpOptions options)
    : options_(options), extraCaFile_(GetDeploymentValue(Deployment::ExtraCaFile)) {}

HttpResponse HttpClient::Fetch(const std::string& url) const {
    // Declared before the handle, so they outlive it.
    Transfer transfer;
    transfer.limit = options_.maxAnswerBytes;
    char errorText[CURL_ERROR_SIZE] = {};
    const EasyHandle easy = NewHandle();
    CURL* curl = easy.get();

    const Target target = TargetOf(url);
    SetCommon(curl, target.url, options_, extraCaFile_, errorText);
    Set(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // The whole exchange, its lookup included.
    const auto deadline = std::chrono::steady_clock::now() + options_.totalTimeout;
    const std::optional<CurlHostAddresses> addresses = LookUpHost(curl, target, options_);
    Set(curl, CURLOPT_TIMEOUT_MS, MillisecondsUntil(deadline));
    Set(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.maxAnswerBytes));
    Set(curl, CURLOPT_WRITEFUNCTION, ReceiveBody);
    Set(curl, CURLOPT_WRITEDATA, &transfer);
    Set(curl, CURLOPT_HEADERFUNCTION, ReceiveHeader);
    Set(curl, CURLOPT_HEADERDATA, &transfer);
    if (const CancelToken* cancel = CancelToken::OfThisThread()) {
        Set(curl, CURLOPT_NOPROGRESS, 0L);
        Set(curl, CURLOPT_XFERINFOFUNCTION, AskIfCancelled);
        Set(curl, CURLOPT_XFERINFODATA, const_cast<void*>(static_cast<const void*>(cancel)));
    }

    const CURLcode code = curl_easy_perform(curl);
    if (transfer.tooLarge) throw HttpException(HttpFailure::TooLarge, "The answer of the server is too large");
    if (code != CURLE_OK) ThrowFailure(code, errorText);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &transfer.response.status);
    return std::move(transfer.response);
}

std::string HttpClient::Get(const std::string& url) const {
    HttpResponse response = Fetch(url);
    if (response.status < 200 || response.status > 299) throw StatusFailure(response.status, response.statusLine);
    return std::move(response.body);
}

void HttpClient::Download(const std::string& url, const std::string& path, const DownloadOptions& options,
                          DownloadProgress* progress) const {
    DownloadFile file(path);
    // Declared before the handle, so they outlive it.
    Transfer headers;  // for the status line only
    FileTransfer transfer;
    char errorText[CURL_ERROR_SIZE] = {};
    const EasyHandle easy = NewHandle();
    CURL* curl = easy.get();
    transfer.curl = curl;
    transfer.fd = file.fd();
    transfer.limit = options.maxBytes;
    transfer.progress = progress;

    const Target target = TargetOf(url);
    SetCommon(curl, target.url, options_, extraCaFile_, errorText);
    Set(curl, CURLOPT_FOLLOWLOCATION, 1L);
    Set(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    Set(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    Set(curl, CURLOPT_FAILONERROR, 1L);
    const auto deadline = std::chrono::steady_clock::now() + options.totalTimeout;
    // The first address's host; libcurl looks up the hosts of redirects itself.
    const std::optional<CurlHostAddresses> addresses = LookUpHost(curl, target, options_);
    Set(curl, CURLOPT_TIMEOUT_MS, MillisecondsUntil(deadline));
    // A transfer that stays below one byte a second for the read time-out (whole seconds) ends.
    Set(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    Set(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>((options.readTimeout.count() + 999) / 1000));
    Set(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
    Set(curl, CURLOPT_WRITEFUNCTION, WriteToFile);
    Set(curl, CURLOPT_WRITEDATA, &transfer);
    Set(curl, CURLOPT_HEADERFUNCTION, ReceiveHeader);
    Set(curl, CURLOPT_HEADERDATA, &headers);
    if (progress != nullptr) {
        Set(curl, CURLOPT_XFERINFOFUNCTION, AskToContinue);
        Set(curl, CURLOPT_XFERINFODATA, static_cast<void*>(progress));
        Set(curl, CURLOPT_NOPROGRESS, 0L);
    }

    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_ABORTED_BY_CALLBACK) throw HttpException(HttpFailure::Stopped, "The download was stopped");
    if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        throw HttpException(HttpFailure::TooLarge, "The file of the server is too large");
    if (transfer.writeFailed) throw HttpException(HttpFailure::File, "The file \"" + path + "\" cannot be written");
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (code == CURLE_HTTP_RETURNED_ERROR || (code == CURLE_OK && (status < 200 || status > 299)))
        throw StatusFailure(status, headers.response.statusLine);
    if (code != CURLE_OK) ThrowFailure(code, errorText);
    transfer.Begin();  // an empty file gets its beginning too
    file.Keep();
    if (progress != nullptr) progress->WorkEnd();
}

std::string PercentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                                byte == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

}  // namespace juv
