#include "platform/CurlLibrary.h"

#include <curl/curl.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "crypto/SecureMemory.h"

namespace juv {

namespace {

void* Allocate(size_t size) { return std::malloc(size); }

void* AllocateZeroed(size_t count, size_t size) { return std::calloc(count, size); }

void WipeAndFree(void* block) {
    if (block == nullptr) return;
    SecureWipe(block, malloc_usable_size(block));
    std::free(block);
}

// Always into a new block, so that the old one is wiped before it goes back.
void* Reallocate(void* block, size_t size) {
    if (block == nullptr) return Allocate(size);
    void* moved = Allocate(std::max<size_t>(size, 1));
    if (moved == nullptr) return nullptr;
    std::memcpy(moved, block, std::min(size, malloc_usable_size(block)));
    WipeAndFree(block);
    return moved;
}

char* Duplicate(const char* text) {
    const size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(Allocate(size));
    if (copy != nullptr) std::memcpy(copy, text, size);
    return copy;
}

}  // namespace

bool CurlReady() {
    // libcurl takes memory functions only at its first set-up: every use of libcurl in the program
    // comes through here first.
    static const bool ready = curl_global_init_mem(CURL_GLOBAL_DEFAULT, Allocate, WipeAndFree, Reallocate, Duplicate,
                                                   AllocateZeroed) == CURLE_OK;
    return ready;
}

}  // namespace juv
