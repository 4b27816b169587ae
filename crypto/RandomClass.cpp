#include "crypto/RandomClass.h"

#include <atomic>
#include <chrono>
#include <cstdio>

#include "crypto/Keccak.h"
#include "crypto/Random.h"
#include "crypto/SHA3.h"

namespace juv {
namespace {

// Time-zone offsets are whole seconds, so the millisecond of local time is that of the system clock.
unsigned SystemMillisecond() {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<unsigned>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000);
}

std::atomic<RandomClass::MillisecondClock> currentClock{&SystemMillisecond};

}  // namespace

RandomClass::MillisecondClock RandomClass::SetClock(MillisecondClock clock) {
    return currentClock.exchange(clock != nullptr ? clock : &SystemMillisecond);
}

int32_t RandomClass::Init() {
    error_ = 0;
    const int32_t value = RandomInt31();
    if (value < 0) error_ = value;
    return value;
}

void RandomClass::GetBytes(uint32_t n, uint8_t* out) {
    error_ = 0;
    const int result = RandomBytes(n, out);
    if (result != 0) {
        error_ = result;
        return;
    }
    // The millisecond as "%d" text in four zero-filled bytes: 7 gives '7' 0 0 0, 123 gives '1' '2' '3' 0.
    char millisecond[4] = {};
    std::snprintf(millisecond, sizeof millisecond, "%u", currentClock.load()() % 1000);

    // SHAKE128 over the n source bytes followed by those four, streamed so the seed is never copied; the
    // output then overwrites the source bytes, and the sponge wipes its state.
    KeccakState sponge(XofRateBytes(256));
    sponge.Absorb(out, n);
    sponge.Absorb(reinterpret_cast<const uint8_t*>(millisecond), sizeof millisecond);
    sponge.Finish(kSHAKESuffix);
    sponge.Squeeze(out, n);
}

}  // namespace juv
