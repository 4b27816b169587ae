#include "crypto/SecureMemory.h"

#include <string.h>

namespace juv {

void SecureWipe(void* p, size_t n) {
    if (p != nullptr && n > 0) explicit_bzero(p, n);
}

void WipeText(std::string& text) noexcept {
    // Growing to the capacity never moves the buffer, and makes the whole of it the text's own.
    text.resize(text.capacity());
    SecureWipe(text.data(), text.size());
    text.clear();
}

void WipeText(std::vector<std::string>& texts) noexcept {
    for (std::string& text : texts) WipeText(text);
    texts.clear();
}

bool ConstantTimeEqual(const void* a, const void* b, size_t n) {
    const volatile uint8_t* x = static_cast<const volatile uint8_t*>(a);
    const volatile uint8_t* y = static_cast<const volatile uint8_t*>(b);
    uint8_t diff = 0;
    for (size_t i = 0; i < n; ++i) diff |= static_cast<uint8_t>(x[i] ^ y[i]);
    return diff == 0;
}

}  // namespace juv
