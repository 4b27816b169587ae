// The application's random bytes: the system source's bytes and the current millisecond, through SHAKE128.
#pragma once

#include <cstdint>

namespace juv {

class RandomClass {
public:
    // The millisecond field (0 to 999) of the current local time.
    using MillisecondClock = unsigned (*)();

    RandomClass() = default;

    // A random integer in 0 .. 2^31 - 1, or -12 (which also becomes the error) when the source fails.
    int32_t Init();

    // Fills out with n bytes; on a failure of the system source the error is -12 and out is not whitened.
    void GetBytes(uint32_t n, uint8_t* out);

    int32_t GetError() const { return error_; }

    // Replaces the clock (nullptr restores the system clock) and returns the previous one; for tests,
    // which pair it with SetRandomSource to reproduce an output.
    static MillisecondClock SetClock(MillisecondClock clock);

private:
    int32_t error_ = 0;
};

}  // namespace juv
