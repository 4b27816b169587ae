#include "platform/SmtpSender.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>

#include "platform/CancelToken.h"
#include "platform/CurlHostAddresses.h"
#include "platform/CurlLibrary.h"
#include "platform/CurlTls.h"
#include "platform/Exception.h"
#include "platform/HostName.h"
#include "platform/TransportError.h"

namespace juv {

namespace {

using Kind = TransportError::Kind;

// Envelope addresses go into protocol lines: nothing that could end a line or an address is let through.
void CheckAddress(const std::string& address) {
    if (address.empty() || address.find_first_of("\r\n<>\0 ", 0, 6) != std::string::npos)
        throw ArgumentError("not a mail address for the SMTP envelope: " + address);
}

// How the exchange goes, for the read time-out: when anything last moved either way, and whether the
// server owes the reply to the end of the mail's data, the one wait that may last longer.
struct Pace {
    using Clock = std::chrono::steady_clock;
    std::chrono::milliseconds readTimeout{0};
    uint64_t dataSize = 0;  // of a sending; none: no data
    Clock::time_point lastMove = Clock::now();
    bool dataSent = false;
    bool dataAnswered = false;
    bool timedOut = false;

    bool AwaitsDataEnd() const { return dataSent && !dataAnswered; }
    // Whether nothing moved for longer than the read time-out outside the wait for the data's end.
    bool Stalled() {
        if (readTimeout.count() <= 0 || AwaitsDataEnd()) return false;
        timedOut = Clock::now() - lastMove > readTimeout;
        return timedOut;
    }
};

// The server's replies, as libcurl shows them to its debug callback (only what came in is kept:
// what went out may hold the password). The last refusal (4xx or 5xx, its final "NNN " line with
// the continuation lines before it) goes into error messages; the goodbye after it does not.
struct Replies {
    std::string current;
    std::string refusal;
    Pace* pace = nullptr;

    static int Take(CURL*, curl_infotype type, char* data, size_t size, void* self) {
        auto* r = static_cast<Replies*>(self);
        if (type != CURLINFO_TEXT) r->pace->lastMove = Pace::Clock::now();
        if (type != CURLINFO_HEADER_IN) return 0;
        std::string_view text(data, size);
        while (!text.empty()) {
            const size_t end = text.find('\n');
            std::string_view line = text.substr(0, end);
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (!r->current.empty()) r->current += ' ';
            r->current += line;
            if (line.size() >= 4 && line[3] == '-') continue;
            if (r->current[0] == '4' || r->current[0] == '5') r->refusal = r->current;
            if (r->pace->dataSent) r->pace->dataAnswered = true;
            r->current.clear();
        }
        return 0;
    }
};

// The message as libcurl asks for it; what the reader throws waits here until the transfer is over.
struct Upload {
    const SmtpSender::Reader& read;
    std::exception_ptr failure;

    static size_t Give(char* buffer, size_t size, size_t count, void* self) {
        auto* u = static_cast<Upload*>(self);
        try {
            return u->read(buffer, size * count);
        } catch (...) {
            u->failure = std::current_exception();
            return CURL_READFUNC_ABORT;
        }
    }
};

// What libcurl's progress callback watches: the cancel token, and the pace.
struct Watch {
    const CancelToken* cancel;
    Pace* pace;
};

// libcurl asks as bytes move, and about once a second while none do.
int AskToContinue(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
    auto* w = static_cast<Watch*>(self);
    if (w->cancel != nullptr && w->cancel->IsCancelled()) return 1;
    Pace& pace = *w->pace;
    if (pace.dataSize > 0 && static_cast<uint64_t>(uploaded) >= pace.dataSize) pace.dataSent = true;
    return pace.Stalled() ? 1 : 0;
}

// libcurl has set up its OpenSSL context: our policy adds TLS 1.2 at least and the shared trust store.
CURLcode ApplyPolicy(CURL*, void* context, void* failure) {
    try {
        ApplyTlsPolicy(static_cast<SSL_CTX*>(context));
        return CURLE_OK;
    } catch (const TransportError& e) {
        *static_cast<std::string*>(failure) = e.what();
        return CURLE_SSL_CACERT_BADFILE;
    }
}

Kind KindOf(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return Kind::Timeout;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
            return Kind::Connect;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_USE_SSL_FAILED:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return Kind::Tls;
        case CURLE_ABORTED_BY_CALLBACK:
            return Kind::Cancelled;
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
            return Kind::Closed;
        default:
            return Kind::Protocol;
    }
}

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using CurlList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// One libcurl transfer with the settings applied; Perform() throws with the server's reply.
class Transfer {
public:
    explicit Transfer(const SmtpSettings& s)
        : host_(ServerName(s.host)),
          handle_(curl_easy_init(), curl_easy_cleanup),
          settings_(s),
          scheme_(s.tls == MailTls::Implicit ? "smtps" : "smtp"),
          where_(UrlHost(s.host) + ":" + std::to_string(s.port)),
          cancel_(s.cancel != nullptr ? s.cancel : CancelToken::OfThisThread()) {
        if (!handle_) throw std::bad_alloc();
        // The URL names the host in the form our lookup asks and the certificate must name.
        const std::string url = scheme_ + "://" + UrlHost(host_) + ":" + std::to_string(s.port);
        Set(CURLOPT_URL, url.c_str());
        Set(CURLOPT_PROTOCOLS_STR, "smtp,smtps");
        Set(CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        SetCurlTls([this](CURLoption option, auto value) { Set(option, value); }, &ApplyPolicy, &policyFailure_);
        Set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.connectTimeout.count()));
        if (s.readTimeout.count() > 0) {
            // libcurl's limit for any reply is the longest wait; the pace holds the others to the read time-out.
            const auto longest = std::max(s.readTimeout, s.dataEndTimeout);
            Set(CURLOPT_SERVER_RESPONSE_TIMEOUT, std::max<long>(1, static_cast<long>((longest.count() + 999) / 1000)));
            pace_.readTimeout = s.readTimeout;
        }
        Set(CURLOPT_NOSIGNAL, 1L);
        // Closed at the transfer's end, under the pace: a connection left to the handle's cleanup would
        // wait for the answer to QUIT as long as for the data's end.
        Set(CURLOPT_FORBID_REUSE, 1L);
        Set(CURLOPT_NOPROGRESS, 0L);
        Set(CURLOPT_XFERINFOFUNCTION, &AskToContinue);
        Set(CURLOPT_XFERINFODATA, static_cast<void*>(&watch_));
        Set(CURLOPT_ERRORBUFFER, error_);
        Set(CURLOPT_VERBOSE, 1L);
        Set(CURLOPT_DEBUGFUNCTION, &Replies::Take);
        Set(CURLOPT_DEBUGDATA, &replies_);
        if (!s.user.empty()) {
            Set(CURLOPT_USERNAME, s.user.c_str());
            Set(CURLOPT_PASSWORD, s.password.get().c_str());
            Set(CURLOPT_SASL_IR, 1L);
        }
    }

    // The mail's size, for the pace of a sending.
    void SetDataSize(uint64_t size) { pace_.dataSize = size; }

    template <class T>
    void Set(CURLoption option, T value) {
        if (curl_easy_setopt(handle_.get(), option, value) != CURLE_OK)
            throw SystemError("libcurl refused an SMTP option (" + std::to_string(option) + ")");
    }

    void Perform(const char* what) {
        const std::string failed = std::string("SMTP ") + what + " with " + where_ + " failed: ";
        std::optional<CurlHostAddresses> addresses;
        try {
            addresses.emplace(handle_.get(), scheme_, host_, settings_.port, settings_.connectTimeout, cancel_);
        } catch (const TransportError& e) {
            throw TransportError(e.kind(), failed + e.what());
        }
        pace_.lastMove = Pace::Clock::now();
        CURLcode code = curl_easy_perform(handle_.get());
        if (code == CURLE_OK) return;
        if (code == CURLE_ABORTED_BY_CALLBACK && pace_.timedOut) {
            code = CURLE_OPERATION_TIMEDOUT;
            std::snprintf(error_, sizeof error_, "nothing from the server for %lld ms",
                          static_cast<long long>(pace_.readTimeout.count()));
        }
        std::string message = failed + curl_easy_strerror(code);
        if (error_[0] != '\0') message += std::string(" (") + error_ + ")";
        if (!policyFailure_.empty()) message += " (" + policyFailure_ + ")";
        const bool refused = !replies_.refusal.empty() && KindOf(code) != Kind::Timeout &&
                             KindOf(code) != Kind::Cancelled;
        throw TransportError(refused ? Kind::Refused : KindOf(code), message, replies_.refusal);
    }

private:
    std::string host_;  // ServerName(settings_.host)
    CurlHandle handle_;
    const SmtpSettings& settings_;
    std::string scheme_;
    std::string where_;
    const CancelToken* cancel_;
    char error_[CURL_ERROR_SIZE] = {};
    Pace pace_;
    Replies replies_{{}, {}, &pace_};
    Watch watch_{cancel_, &pace_};
    std::string policyFailure_;
};

}  // namespace

SmtpSender::SmtpSender(SmtpSettings settings) : settings_(std::move(settings)) {
    if (!CurlReady()) throw SystemError("libcurl could not be set up for SMTP");
}

void SmtpSender::Verify() {
    Transfer t(settings_);
    t.Set(CURLOPT_CONNECT_ONLY, 1L);
    t.Perform("log-in");
}

void SmtpSender::Send(const std::string& from, const std::vector<std::string>& recipients, std::string_view message) {
    size_t position = 0;
    Send(from, recipients, message.size(), [&](char* out, size_t capacity) {
        const size_t n = std::min(capacity, message.size() - position);
        std::memcpy(out, message.data() + position, n);
        position += n;
        return n;
    });
}

void SmtpSender::Send(const std::string& from, const std::vector<std::string>& recipients, uint64_t size,
                      const Reader& read) {
    CheckAddress(from);
    if (recipients.empty()) throw ArgumentError("a mail without recipients");
    CurlList list(nullptr, curl_slist_free_all);
    for (const auto& r : recipients) {
        CheckAddress(r);
        curl_slist* grown = curl_slist_append(list.get(), ("<" + r + ">").c_str());
        if (grown == nullptr) throw std::bad_alloc();
        list.release();
        list.reset(grown);
    }
    Upload upload{read, nullptr};
    Transfer t(settings_);
    const std::string sender = "<" + from + ">";
    t.Set(CURLOPT_MAIL_FROM, sender.c_str());
    t.Set(CURLOPT_MAIL_RCPT, list.get());
    t.Set(CURLOPT_UPLOAD, 1L);
    t.Set(CURLOPT_READFUNCTION, &Upload::Give);
    t.Set(CURLOPT_READDATA, &upload);
    t.Set(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    t.SetDataSize(size);
    try {
        t.Perform("sending");
    } catch (const TransportError&) {
        if (upload.failure) std::rethrow_exception(upload.failure);
        throw;
    }
}

}  // namespace juv
