#include "crypto/GenRandPrime.h"

#include <system_error>

#include "crypto/RSAPrimes.h"

namespace juv {

GenRandPrime::GenRandPrime(uint32_t k, BigInt* target) : k_(k), target_(target) {
    try {
        thread_ = std::thread(&GenRandPrime::Execute, this);
    } catch (const std::system_error&) {
        // No thread to be had: build the prime here, slower but the same result.
        Execute();
    }
}

GenRandPrime::~GenRandPrime() { WaitFor(); }

int GenRandPrime::WaitFor() {
    if (thread_.joinable()) thread_.join();
    return result_;
}

void GenRandPrime::Execute() { result_ = MaurerProvablePrime(k_, target_); }

int RSADrawPrimePairInParallel(uint32_t k, BigInt* a, BigInt* b) {
    GenRandPrime worker(k, b);
    const int rc = MaurerProvablePrime(k, a);
    // The worker's result counts as much as ours: a failed prime on either side fails the draw.
    const int workerRc = worker.WaitFor();
    return rc != 0 ? rc : workerRc;
}

}  // namespace juv
