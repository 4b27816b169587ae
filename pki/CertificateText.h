// What the certificate ("PUB") and key-pair ("PRV") texts share: the three-letter marker and the
// identity fields after it, and keys and signatures as upper-case hexadecimal. Positions and lengths
// count characters, that is UTF-16 units.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "crypto/Codecs.h"
#include "crypto/SecureMemory.h"
#include "pki/InfoCert.h"

namespace juv {

constexpr int32_t kCertBadType = -11237;
constexpr int32_t kCertBadRights = -11238;
constexpr int32_t kCertBadAlgorithm = -11239;
constexpr int32_t kCertBadAuthorityType = -11240;
constexpr int32_t kCertBadAuthorityAlgorithm = -11241;

// A text that wipes its memory, for texts that carry a private key.
using SecureText = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

// The marker, the two dates, the three names each followed by "~", UID, type, rights, algoCert,
// signingAuth, SUID and algoAuth. 0, or -11230 when a date is absent (nothing is appended then).
int32_t AppendIdentityFields(std::string_view marker, const TInfoCert& info, std::string& out);

// 2n upper-case hexadecimal characters of the bytes.
template <class Text>
void AppendHex(std::span<const uint8_t> bytes, Text& out) {
    const size_t at = out.size();
    out.resize(at + 2 * bytes.size());
    CharToHexa(bytes.data(), static_cast<uint32_t>(bytes.size()), out.data() + at);
}

// The text without its CR and LF characters.
std::string RemoveLineBreaks(std::string_view text);

// Reads a certificate or key-pair text field by field. A text that ends before a field, and a key or
// signature that is not hexadecimal, give the caller's format code; the reader's own copy of the text
// is wiped.
class CertTextReader {
public:
    CertTextReader(std::string_view text, int32_t formatCode);
    ~CertTextReader();
    CertTextReader(const CertTextReader&) = delete;
    CertTextReader& operator=(const CertTextReader&) = delete;

    // True when the text starts with the three marker letters (case-sensitive); they are then passed.
    bool TakeMarker(std::u16string_view marker);
    // The identity fields into info: 0, the identity record's code of a date or identifier that does
    // not parse, the code of a code field that is not a digit of its range, or the format code.
    int32_t ReadIdentity(TInfoCert& info);
    // 2 x out.size() hexadecimal characters decoded into out: 0, or the format code for a text that
    // ends early or any other character (the library's decoder would skip it and give a wrong key).
    int32_t ReadHex(std::span<uint8_t> out);

private:
    std::optional<std::u16string_view> Take(size_t n);
    std::optional<std::u16string_view> TakeName();
    int32_t ReadCode(int32_t maximum, int32_t code, int32_t& value);

    std::u16string text_;
    size_t position_ = 0;
    int32_t formatCode_;
};

}  // namespace juv
