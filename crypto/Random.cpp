/*
 * Routes every random byte through one replaceable function pointer, getrandom() by default; the
 * pointer is atomic, so swapping it never tears a concurrent read.
 */
#include "crypto/Random.h"

#include <sys/random.h>

#include <atomic>
#include <cerrno>

namespace juv {
namespace {

bool SystemSource(uint8_t* out, size_t n) {
    size_t done = 0;
    while (done < n) {
        // getrandom may return fewer bytes than asked, so the loop resumes at done; an interrupted
        // call is retried and any other error fails.
        const ssize_t got = getrandom(out + done, n - done, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

std::atomic<RandomSource> currentSource{&SystemSource};

}  // namespace

RandomSource SetRandomSource(RandomSource source) {
    return currentSource.exchange(source != nullptr ? source : &SystemSource);
}

int RandomBytes(uint32_t n, uint8_t* out) {
    // Zero bytes succeed before the null check, so a null buffer is accepted then.
    if (n == 0) return 0;
    if (out == nullptr) return kRandomFailure;
    return currentSource.load()(out, n) ? 0 : kRandomFailure;
}

int32_t RandomInt31() {
    uint8_t b[4];
    if (!currentSource.load()(b, sizeof b)) return kRandomFailure;
    return static_cast<int32_t>((uint32_t(b[0] & 0x7F) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) |
                                uint32_t(b[3]));
}

}  // namespace juv
