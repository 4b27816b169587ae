// Feeds arbitrary text to every decoder with an arbitrary capacity: no decoder may write past the
// capacity it is given (AddressSanitizer watches a buffer of exactly that size), and whatever decodes
// must encode and decode again to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "crypto/Codecs.h"

namespace {

using Decoder = int (*)(const char*, uint8_t*, uint32_t, uint32_t*);
using Encoder = int (*)(const uint8_t*, uint32_t, char*);

void Check(Decoder decode, Encoder encode, size_t groupChars, size_t groupBytes, const std::string& text,
           uint32_t capacity) {
    std::vector<uint8_t> out(capacity);
    uint32_t written = 0;
    const int code = decode(text.c_str(), out.data(), capacity, &written);
    if (code != 0) return;
    if (written > capacity) std::abort();
    std::string again(groupChars * ((written + groupBytes - 1) / groupBytes) + 1, '\0');
    if (encode(out.data(), written, again.data()) != 0) std::abort();
    std::vector<uint8_t> back(written);
    uint32_t backWritten = 0;
    if (decode(again.c_str(), back.data(), written, &backWritten) != 0 || backWritten != written) std::abort();
    for (uint32_t i = 0; i < written; ++i)
        if (back[i] != out[i]) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint32_t capacity = data[0] % 64;  // small capacities find overflows soonest
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);  // stops at a zero byte
    Check(juv::HexaToChar, juv::CharToHexa, 2, 1, text, capacity);
    Check(juv::Base32Decode, juv::Base32Encode, 8, 5, text, capacity);
    Check(juv::Base64Decode, juv::Base64Encode, 4, 3, text, capacity);
    Check(juv::Base64UrlDecode, juv::Base64UrlEncode, 4, 3, text, capacity);
    return 0;
}
