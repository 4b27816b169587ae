// The worker of RSA key generation: builds one provable prime on a thread of its own while its
// creator builds the other.
#pragma once

#include <cstdint>
#include <thread>

#include "crypto/BigInt.h"

namespace juv {

class GenRandPrime {
public:
    // Starts building a prime of k bits into target at once; the creator owns target and reads it
    // only after WaitFor.
    GenRandPrime(uint32_t k, BigInt* target);
    // Waits for the thread, so it never outlives the record it writes.
    ~GenRandPrime();
    GenRandPrime(const GenRandPrime&) = delete;
    GenRandPrime& operator=(const GenRandPrime&) = delete;

    // Waits for the thread and returns its result: 0 with the prime in target, or the failing code.
    int WaitFor();

private:
    void Execute();

    uint32_t k_;
    BigInt* target_;
    int result_ = 0;
    std::thread thread_;  // last: it starts once the fields above are set
};

// Two provable primes of k bits: a on the calling thread, b on a GenRandPrime worker (an RSAPrimeDraw).
int RSADrawPrimePairInParallel(uint32_t k, BigInt* a, BigInt* b);

}  // namespace juv
