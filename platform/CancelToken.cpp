/*
 * Cancellation rests on a non-blocking eventfd counter: Cancel adds one, IsCancelled polls for a
 * non-zero count without taking it, and Reset reads it back to zero. CancelScope keeps the
 * thread's token in a thread-local pointer and puts the outer one back when it ends, so scopes
 * nest.
 */
#include "platform/CancelToken.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "platform/Exception.h"

namespace juv {

namespace {

thread_local const CancelToken* threadToken = nullptr;

int NewEventFd() {
    const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) throw SystemError(std::string("eventfd: ") + std::strerror(errno));
    return fd;
}

}  // namespace

CancelToken::CancelToken() : fd_(NewEventFd()) {}

void CancelToken::Cancel() {
    const uint64_t one = 1;
    // Only a counter at its maximum refuses, and that is cancelled already.
    (void)!write(fd_.get(), &one, sizeof one);
}

bool CancelToken::IsCancelled() const {
    pollfd p{fd_.get(), POLLIN, 0};
    return poll(&p, 1, 0) > 0;
}

// One read returns and clears the whole count, however many Cancel calls built it up; on an
// uncancelled token the non-blocking read just fails.
void CancelToken::Reset() {
    uint64_t count = 0;
    (void)!read(fd_.get(), &count, sizeof count);
}

const CancelToken* CancelToken::OfThisThread() { return threadToken; }

CancelScope::CancelScope(const CancelToken& token) : outer_(std::exchange(threadToken, &token)) {}

CancelScope::~CancelScope() { threadToken = outer_; }

}  // namespace juv
