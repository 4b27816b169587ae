// The one door to the operating system's random source: every key, seed, salt, pad and IV starts here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace juv {

constexpr int kRandomFailure = -12;

// Fills out with n random bytes: 0, or -12 when the source fails (the buffer may then hold part of them).
int RandomBytes(uint32_t n, uint8_t* out);

// A random integer in 0 .. 2^31 - 1 from four bytes taken big-endian with the top bit cleared; -12 on failure.
int32_t RandomInt31();

// The source behind both functions: fills n bytes and returns true, or false on failure.
using RandomSource = bool (*)(uint8_t* out, size_t n);

// Replaces the source (nullptr restores getrandom()) and returns the previous one; for tests.
RandomSource SetRandomSource(RandomSource source);

}  // namespace juv
