#include "platform/HttpClient.h"

#include "platform/Deployment.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <memory>
#include <mutex>

namespace juv {

namespace {

void InitialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw HttpException(HttpFailure::Other, "The HTTP library could not be initialised");
    });
}

struct Transfer {
    size_t limit = 0;
    bool tooLarge = false;
    HttpResponse response;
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

// Adds the extra CA file to the store that curl has filled with the system's CAs.
CURLcode AddExtraCa(CURL*, void* sslContext, void* user) {
    const auto& file = *static_cast<const std::string*>(user);
    if (SSL_CTX_load_verify_locations(static_cast<SSL_CTX*>(sslContext), file.c_str(), nullptr) != 1) {
        ERR_clear_error();
        return CURLE_SSL_CACERT_BADFILE;
    }
    return CURLE_OK;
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

}  // namespace

HttpClient::HttpClient(HttpOptions options)
    : options_(options), extraCaFile_(GetDeploymentValue(Deployment::ExtraCaFile)) {}

HttpResponse HttpClient::Fetch(const std::string& url) const {
    InitialiseCurlOnce();
    // Declared before the handle, so they outlive it.
    Transfer transfer;
    transfer.limit = options_.maxAnswerBytes;
    char errorText[CURL_ERROR_SIZE] = {};
    EasyHandle easy(curl_easy_init(), &curl_easy_cleanup);
    if (!easy) throw HttpException(HttpFailure::Other, "The HTTP library could not start a transfer");
    CURL* curl = easy.get();

    Set(curl, CURLOPT_URL, url.c_str());
    Set(curl, CURLOPT_PROTOCOLS_STR, "https");
    Set(curl, CURLOPT_FOLLOWLOCATION, 0L);
    Set(curl, CURLOPT_USERAGENT, std::string(kHttpUserAgent).c_str());
    Set(curl, CURLOPT_NOSIGNAL, 1L);  // time-outs without SIGALRM, safe in threads
    Set(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connectTimeout.count()));
    Set(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.totalTimeout.count()));
    Set(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    Set(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    Set(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    Set(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.maxAnswerBytes));
    Set(curl, CURLOPT_ERRORBUFFER, errorText);
    Set(curl, CURLOPT_WRITEFUNCTION, ReceiveBody);
    Set(curl, CURLOPT_WRITEDATA, &transfer);
    Set(curl, CURLOPT_HEADERFUNCTION, ReceiveHeader);
    Set(curl, CURLOPT_HEADERDATA, &transfer);
    if (!extraCaFile_.empty()) {
        // A cached store would outlive this client and keep (or lack) the extra CA.
        Set(curl, CURLOPT_CA_CACHE_TIMEOUT, 0L);
        Set(curl, CURLOPT_SSL_CTX_FUNCTION, AddExtraCa);
        Set(curl, CURLOPT_SSL_CTX_DATA, &extraCaFile_);
    }

    const CURLcode code = curl_easy_perform(curl);
    if (transfer.tooLarge) throw HttpException(HttpFailure::TooLarge, "The answer of the server is too large");
    if (code != CURLE_OK)
        throw HttpException(FailureOf(code), errorText[0] != '\0' ? errorText : curl_easy_strerror(code));
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &transfer.response.status);
    return std::move(transfer.response);
}

std::string HttpClient::Get(const std::string& url) const {
    HttpResponse response = Fetch(url);
    if (response.status < 200 || response.status > 299)
        throw HttpException(HttpFailure::Status, response.statusLine.empty()
                                                     ? "HTTP status " + std::to_string(response.status)
                                                     : response.statusLine);
    return std::move(response.body);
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
