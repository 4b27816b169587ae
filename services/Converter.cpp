/*
 * Converts between the application's texts and byte buffers, handing hexadecimal and base64url to
 * the library's codec functions. Every conversion passes its outcome through Fail, which writes
 * only non-zero codes into error_. GetError and GetErrorMessage therefore show the last failure,
 * not the last call. StringToBytes wipes the 8-bit copy it makes, and Encode wipes a failed
 * encoding's partial output before dropping it.
 */
#include "services/Converter.h"

#include "crypto/Codecs.h"
#include "crypto/SecureMemory.h"
#include "platform/Text.h"
#include "services/ErrorManagement.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace juv {

namespace {

// HexToBytes returns and records this when its buffer cannot be allocated. It ends in 02, like
// kConverterNoMemory, so GetErrorText reads both as the generic no-memory failure.
constexpr int32_t kHexNoMemory = -2;

// Four characters per started group of three bytes: 32 bytes give 4 * (34 / 3) = 44, 31 bytes give
// 44 too, and 0 bytes give 0.
size_t Base64Length(size_t n) { return 4 * ((n + 2) / 3); }

}  // namespace

int32_t TConverter::Fail(int32_t code) {
    if (code != 0) error_ = code;
    return code;
}

std::string TConverter::GetErrorMessage() const { return GetErrorText(error_); }

void TConverter::StringToBytes(std::string_view text, std::span<uint8_t> out) {
    // The text is often a password: its 8-bit copy is wiped before it is released.
    std::vector<uint8_t> bytes = LowBytes(text);
    if (bytes.size() > out.size())
        Fail(kConverterTooLong);
    else
        std::copy(bytes.begin(), bytes.end(), out.begin());
    // This runs on both paths, so the copy of a refused text is wiped as well.
    SecureWipe(bytes.data(), bytes.size());
}

bool TConverter::IsHex(std::string_view text) const {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    });
}

int32_t TConverter::HexToBytes(std::string_view text, std::span<uint8_t> out) {
    try {
        // The text may be a key or a salt: its 8-bit copy is wiped whatever happens. Its last byte stays
        // zero, the end the decoder looks for.
        SecureBytes digits(Utf16Length(text) + 1, 0);
        StringToBytes(text, digits);
        // The capacity is clamped to what the decoder's 32-bit length can hold. Fail passes the
        // code back, so 0 is still returned but leaves an earlier error in place.
        return Fail(HexaToChar(reinterpret_cast<const char*>(digits.data()), out.data(),
                               static_cast<uint32_t>(std::min<size_t>(out.size(), UINT32_MAX))));
    } catch (const std::bad_alloc&) {
        return Fail(kHexNoMemory);
    }
}

template <class Encoder>
std::string TConverter::Encode(std::span<const uint8_t> bytes, size_t length, Encoder encode) {
    try {
        std::string text(length, '\0');
        // The encoder writes straight into the string's pre-sized buffer. On a non-zero code the
        // buffer is wiped, "" is returned and the code stays in error_.
        if (Fail(encode(bytes.data(), static_cast<uint32_t>(bytes.size()), text.data())) != 0) {
            SecureWipe(text.data(), text.size());
            return "";
        }
        return text;
    } catch (const std::bad_alloc&) {
        Fail(kConverterNoMemory);
        return "";
    }
}

std::string TConverter::BytesToHex(std::span<const uint8_t> bytes) {
    return Encode(bytes, 2 * bytes.size(), CharToHexa);
}

std::string TConverter::BytesToBase64Url(std::span<const uint8_t> bytes) {
    return Encode(bytes, Base64Length(bytes.size()), Base64UrlEncode);
}

std::string TConverter::BytesToString(std::span<const uint8_t> bytes) const {
    return ToValidUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void TConverter::StringToUtf8(std::string_view text, std::span<uint8_t> out) {
    const std::string utf8 = ToValidUtf8(text);
    // The zero byte counts: "é" is two UTF-8 bytes, so out needs three.
    if (utf8.size() + 1 > out.size()) {
        Fail(kConverterTooLong);
        return;
    }
    std::memcpy(out.data(), utf8.data(), utf8.size());
    out[utf8.size()] = 0;
}

int32_t TConverter::Utf8Length(std::string_view text) const { return static_cast<int32_t>(ToValidUtf8(text).size()); }

void TConverter::HexCharsToBytes(const char* hex, std::span<uint8_t> out) {
    // Unlike HexToBytes, the caller's digits are passed as they are, with no copy to wipe and no
    // check for memory.
    Fail(HexaToChar(hex, out.data(), static_cast<uint32_t>(std::min<size_t>(out.size(), UINT32_MAX))));
}

void TConverter::BytesToHexChars(std::span<const uint8_t> bytes, std::span<char> out) {
    if (2 * bytes.size() > out.size()) {
        Fail(kConverterTooLong);
        return;
    }
    Fail(CharToHexa(bytes.data(), static_cast<uint32_t>(bytes.size()), out.data()));
}

}  // namespace juv
