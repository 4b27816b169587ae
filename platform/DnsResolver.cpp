/*
 * Runs each c-ares lookup on the calling thread with a channel of its own. A Channel's per-try
 * time-out is cut from the deadline, one query is sent whose callback fills an answer struct, and
 * Wait polls the channel's sockets, plus the cancel token's descriptor, until the callback has set
 * done or the deadline passes. LookupMx and ResolveHost then turn the answer's status into a
 * result or an exception: SystemError for MX lookups, TransportError for host lookups. Numeric
 * addresses skip c-ares, and the library is initialised once per process before the first channel.
 */
#include "platform/DnsResolver.h"

#include "platform/CancelToken.h"
#include "platform/Deployment.h"
#include "platform/Exception.h"
#include "platform/HostName.h"
#include "platform/Text.h"
#include "platform/TransportError.h"

#include <ares.h>
#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netinet/in.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>

namespace juv {

namespace {

using Clock = std::chrono::steady_clock;

// Every lookup failure reads the same way: a fixed prefix, then c-ares's own message for the
// status.
std::string FailureText(int status) { return std::string("The DNS lookup failed: ") + ares_strerror(status); }

[[noreturn]] void Fail(int status) { throw SystemError(FailureText(status)); }

// A host lookup's failure as the connections report it.
[[noreturn]] void FailConnection(int status) {
    using Kind = TransportError::Kind;
    // Only a time-out becomes Timeout; every other status, not found and no data included, becomes
    // Connect.
    throw TransportError(status == ARES_ETIMEOUT ? Kind::Timeout : Kind::Connect, FailureText(status));
}

// call_once runs the global initialisation once even when threads start lookups together; if it
// throws, the flag stays unset and the next lookup tries again.
void InitialiseAresOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (const int status = ares_library_init(ARES_LIB_INIT_ALL); status != ARES_SUCCESS) Fail(status);
    });
}

// The MX query's result. done tells Wait that the callback ran, since status alone cannot show
// that; hosts keeps the answer's order.
struct Answer {
    bool done = false;
    int status = ARES_SUCCESS;
    std::vector<std::string> hosts;
};

// c-ares calls this from ares_process_fd, or while the channel is destroyed. A success is checked
// again by parsing, so a malformed answer carries the parser's status instead.
void OnAnswer(void* user, int status, int /*timeouts*/, unsigned char* buffer, int length) {
    auto& answer = *static_cast<Answer*>(user);
    answer.done = true;
    if (status == ARES_SUCCESS) {
        ares_mx_reply* records = nullptr;
        status = ares_parse_mx_reply(buffer, length, &records);
        for (const ares_mx_reply* record = records; record != nullptr; record = record->next)
            answer.hosts.emplace_back(record->host);
        if (records != nullptr) ares_free_data(records);
    }
    // Assigned after parsing, so that a parse error replaces the query's success.
    answer.status = status;
}

// The address query's result, filled by OnHostAnswer the way Answer is filled by OnAnswer.
struct HostAnswer {
    bool done = false;
    int status = ARES_SUCCESS;
    std::vector<HostAddress> addresses;
};

// The status is kept even when result is null, which c-ares passes on failure; the result list is
// owned here and freed at the end.
void OnHostAnswer(void* user, int status, int /*timeouts*/, ares_addrinfo* result) {
    auto& answer = *static_cast<HostAnswer*>(user);
    answer.done = true;
    answer.status = status;
    if (result == nullptr) return;
    for (const ares_addrinfo_node* node = result->nodes; node != nullptr; node = node->ai_next) {
        HostAddress address;
        // A node with no address, or one too long for sockaddr_storage, is skipped rather than cut
        // short.
        if (node->ai_addrlen <= 0 || static_cast<size_t>(node->ai_addrlen) > sizeof address.address) continue;
        std::memcpy(&address.address, node->ai_addr, static_cast<size_t>(node->ai_addrlen));
        address.length = static_cast<socklen_t>(node->ai_addrlen);
        answer.addresses.push_back(address);
    }
    ares_freeaddrinfo(result);
}

// Owns one c-ares channel for a single lookup, from the query to the end of Wait; copying is
// deleted so that the channel is destroyed exactly once.
class Channel {
public:
    // Asks the deployment's resolver, or the system's when it names none, until the deadline.
    explicit Channel(Clock::time_point deadline) : deadline_(deadline) {
        InitialiseAresOnce();
        // Two rounds, the second try twice the first, fill the time left: a lost datagram or a first
        // resolver that is down still leaves time to ask again, or to ask the next one.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        ares_options settings{};
        // For example, 5000 ms left gives tries of 1666 ms and about 3333 ms. The clamp keeps the
        // time-out at least 1 ms, so a deadline already past still makes valid options.
        settings.timeout = static_cast<int>(std::clamp<int64_t>(left.count() / 3, 1, INT32_MAX));
        settings.tries = 2;
        // The flags tell c-ares to read only the timeout and tries fields of the zeroed settings.
        if (const int status = ares_init_options(&channel_, &settings, ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES);
            status != ARES_SUCCESS)
            Fail(status);
        // A throwing constructor runs no destructor, so a refused resolver value must destroy the
        // new channel here before rethrowing.
        try {
            if (const std::string resolver = GetDeploymentValue(Deployment::DnsResolver); !resolver.empty())
                UseResolver(resolver);
        } catch (...) {
            ares_destroy(channel_);
            throw;
        }
    }
    ~Channel() { ares_destroy(channel_); }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // The query is only queued here; its answer arrives through OnAnswer while Wait processes the
    // sockets.
    void AskMx(const std::string& domain, Answer& answer) {
        ares_query(channel_, domain.c_str(), ns_c_in, ns_t_mx, OnAnswer, &answer);
    }

    // The port goes as decimal text and, being numeric, is not looked up as a service name;
    // AF_UNSPEC asks for both IPv6 and IPv4.
    void AskHost(const std::string& host, uint16_t port, HostAnswer& answer) {
        ares_addrinfo_hints hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = ARES_AI_NUMERICSERV;
        ares_getaddrinfo(channel_, host.c_str(), std::to_string(port).c_str(), &hints, OnHostAnswer, &answer);
    }

    // Serves the channel's sockets until `done` is set, the last try has timed out or the deadline has
    // passed. Throws TransportError (Cancelled) once the token, when there is one, is.
    void Wait(const bool& done, const CancelToken* cancel) {
        while (!done) {
            // Rounded up, so a fraction of a microsecond still counts as time left. At zero the
            // loop returns with done unset, and the callers report that as a time-out.
            const auto us = std::chrono::ceil<std::chrono::microseconds>(deadline_ - Clock::now()).count();
            if (us <= 0) return;
            timeval left{.tv_sec = us / 1000000, .tv_usec = us % 1000000};
            std::vector<pollfd> sockets = Sockets();
            // Last, so that the channel's sockets keep their places.
            if (cancel != nullptr) sockets.push_back({cancel->Fd(), POLLIN, 0});
            timeval wait{};
            // ares_timeout gives the shorter of the time left and c-ares's next retry, so poll
            // wakes up in time to resend.
            const timeval* limit = ares_timeout(channel_, &left, &wait);
            // Rounded up to whole milliseconds (1500 µs gives 2 ms), so poll never gets 0 and
            // spins while a retry is still pending.
            const int ms = static_cast<int>(limit->tv_sec * 1000 + (limit->tv_usec + 999) / 1000);
            const int ready = poll(sockets.data(), sockets.size(), ms);
            // An interrupted poll is not an error: the loop processes nothing and polls again.
            if (ready < 0 && errno != EINTR)
                throw SystemError("The DNS lookup failed: " + std::system_category().message(errno));
            // The token is checked before any socket is processed, and its entry is removed so
            // that the loop below sees only the channel's sockets.
            if (cancel != nullptr) {
                if (ready > 0 && sockets.back().revents != 0)
                    throw TransportError(TransportError::Kind::Cancelled, "The DNS lookup was cancelled");
                sockets.pop_back();
            }
            // With nothing ready, processing no socket lets c-ares notice its time-outs.
            if (ready <= 0) ares_process_fd(channel_, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
            for (const pollfd& socket : sockets) {
                if (socket.revents == 0) continue;
                // An error or hang-up is handed to c-ares as readable, so its read notices the
                // failure.
                const bool readable = (socket.revents & (POLLIN | POLLERR | POLLHUP)) != 0;
                const bool writable = (socket.revents & POLLOUT) != 0;
                ares_process_fd(channel_, readable ? socket.fd : ARES_SOCKET_BAD,
                                writable ? socket.fd : ARES_SOCKET_BAD);
            }
        }
    }

private:
    // Any value c-ares refuses throws, and the message names the environment variable to correct.
    void UseResolver(const std::string& resolver) {
        if (ares_set_servers_ports_csv(channel_, resolver.c_str()) != ARES_SUCCESS)
            throw SystemError("The DNS resolver \"" + resolver + "\" of " +
                              std::string(DeploymentVariable(Deployment::DnsResolver)) + " is not an address[:port]");
    }

    // ares_getsock fills a bitmask telling, for each slot, whether c-ares wants to read or write;
    // slots with neither are left out.
    std::vector<pollfd> Sockets() const {
        ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
        const int bits = ares_getsock(channel_, sockets, ARES_GETSOCK_MAXNUM);
        std::vector<pollfd> polled;
        for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
            short events = 0;
            if (ARES_GETSOCK_READABLE(bits, i)) events |= POLLIN;
            if (ARES_GETSOCK_WRITABLE(bits, i)) events |= POLLOUT;
            if (events != 0) polled.push_back({sockets[i], events, 0});
        }
        return polled;
    }

    Clock::time_point deadline_;
    ares_channel channel_ = nullptr;
};

}  // namespace

// With a 10000 ms connection time-out the lookup gets 10 s; with the default of 0 it gets
// kLookupWait, 5 s.
std::chrono::steady_clock::time_point LookupDeadline(std::chrono::milliseconds connectTimeout) {
    return Clock::now() + std::max(connectTimeout, kLookupWait);
}

std::vector<std::string> LookupMx(const std::string& domain, Clock::time_point deadline) {
    // The domain is checked and converted before any channel is made, so an invalid name costs no
    // network traffic.
    const std::optional<std::string> name = AsciiName(domain);
    if (!name) throw SystemError("The DNS lookup failed: \"" + PrintableText(domain) + "\" is not a valid domain name");
    // Declared before the channel: destroying the channel may still call back into it.
    Answer answer;
    Channel channel(deadline);
    channel.AskMx(*name, answer);
    channel.Wait(answer.done, CancelToken::OfThisThread());
    if (!answer.done) Fail(ARES_ETIMEOUT);
    // A name that does not exist, or has no MX record, gives an empty list rather than an
    // exception.
    if (answer.status == ARES_ENODATA || answer.status == ARES_ENOTFOUND) return {};
    if (answer.status != ARES_SUCCESS) Fail(answer.status);
    return answer.hosts;
}

std::optional<HostAddress> NumericAddress(const std::string& host, uint16_t port) {
    HostAddress numeric;
    // Both views alias the zeroed storage, so whichever family matches leaves every field it does
    // not set at zero.
    auto& ipv4 = reinterpret_cast<sockaddr_in&>(numeric.address);
    auto& ipv6 = reinterpret_cast<sockaddr_in6&>(numeric.address);
    // IPv4 is tried first; a text that parses as neither family is taken for a name.
    if (inet_pton(AF_INET, host.c_str(), &ipv4.sin_addr) == 1) {
        ipv4.sin_family = AF_INET;
        // The port is stored in network byte order, as connect() expects.
        ipv4.sin_port = htons(port);
        numeric.length = sizeof ipv4;
    } else if (inet_pton(AF_INET6, host.c_str(), &ipv6.sin6_addr) == 1) {
        ipv6.sin6_family = AF_INET6;
        ipv6.sin6_port = htons(port);
        numeric.length = sizeof ipv6;
    } else {
        return std::nullopt;
    }
    return numeric;
}

std::vector<HostAddress> ResolveHost(const std::string& host, uint16_t port, Clock::time_point deadline,
                                     const CancelToken* cancel) {
    const std::string name = ServerName(host);
    // c-ares would ask the resolver about a numeric address before it takes it as one.
    if (const std::optional<HostAddress> numeric = NumericAddress(name, port)) return {*numeric};
    HostAnswer answer;
    Channel channel(deadline);
    channel.AskHost(name, port, answer);
    // A token the caller passes is used in place of the thread's own.
    channel.Wait(answer.done, cancel != nullptr ? cancel : CancelToken::OfThisThread());
    if (!answer.done) FailConnection(ARES_ETIMEOUT);
    if (answer.status != ARES_SUCCESS) FailConnection(answer.status);
    // A success whose nodes were all skipped, or that had none, is reported like a name without
    // data.
    if (answer.addresses.empty()) FailConnection(ARES_ENODATA);
    return answer.addresses;
}

}  // namespace juv
