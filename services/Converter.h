// Turns the application's texts into byte buffers and back: the 8-bit form of a text, upper-case
// hexadecimal both ways, base64url and UTF-8. A failure sets the error, and no operation clears it: a
// converter that failed once keeps its code until it is deleted, so callers make one per task.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace juv {

constexpr int32_t kConverterNoMemory = -10102;
constexpr int32_t kConverterTooLong = -10104;

class TConverter {
public:
    // Byte i := the low 8 bits of UTF-16 unit i of the text (U+0141 gives 0x41); no terminator. A text of
    // more units than out holds is refused (-10104) and nothing is written.
    void StringToBytes(std::string_view text, std::span<uint8_t> out);

    // True when every character is 0-9, A-F or a-f; true for an empty text.
    bool IsHex(std::string_view text) const;

    // Decodes the hexadecimal digits of the text's 8-bit form, up to its first zero byte (other
    // characters are skipped; a lone last digit gives a byte whose low digit is 0). Returns 0, or the
    // error: -16 when the bytes do not fit out (nothing is written then), -2 without memory.
    int32_t HexToBytes(std::string_view text, std::span<uint8_t> out);

    // 2n upper-case digits; "" with the error set on failure (-10102 without memory).
    std::string BytesToHex(std::span<const uint8_t> bytes);
    // Base64url with "=" padding (32 bytes give 44 characters); "" with the error set on failure.
    std::string BytesToBase64Url(std::span<const uint8_t> bytes);

    // The bytes decoded as UTF-8; ill-formed parts become U+FFFD.
    std::string BytesToString(std::span<const uint8_t> bytes) const;
    // The UTF-8 bytes of the text, then one zero byte: out needs Utf8Length(text) + 1 bytes, else the
    // text is refused (-10104) and nothing is written.
    void StringToUtf8(std::string_view text, std::span<uint8_t> out);
    // The number of bytes StringToUtf8 writes before its zero.
    int32_t Utf8Length(std::string_view text) const;

    // The library's decoder over zero-terminated 8-bit digits, within the capacity of out; its code
    // becomes the error.
    void HexCharsToBytes(const char* hex, std::span<uint8_t> out);
    // 2n upper-case digits into out, no terminator; out must hold them (else -10104, nothing written).
    void BytesToHexChars(std::span<const uint8_t> bytes, std::span<char> out);

    int32_t GetError() const { return error_; }
    std::string GetErrorMessage() const;

private:
    // Records a failure's code (0 changes nothing: a success never clears it) and returns the code.
    int32_t Fail(int32_t code);
    template <class Encoder>
    std::string Encode(std::span<const uint8_t> bytes, size_t length, Encoder encode);

    int32_t error_ = 0;
};

}  // namespace juv
