#include "pki/CRLText.h"

#include <charconv>
#include <optional>

#include "pki/CertificateText.h"
#include "pki/KeyAlgorithm.h"
#include "platform/Text.h"
#include "services/Converter.h"

namespace juv {

namespace {

// Line 0: decimal digits only, a count that the lines after it can hold (entries, then four lines).
bool ReadCount(const std::vector<std::string>& lines, size_t& count) {
    if (lines.empty()) return false;
    const std::string& text = lines[0];
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, count);
    return error == std::errc() && stop == end && count <= lines.size() - 1 && lines.size() - 1 - count >= 4;
}

bool StartsWithIdentifier(const std::string& entry) { return Utf16Length(entry) >= kIdChars; }

// Whole bytes in hexadecimal digits, at most 1024 of them, and nothing else: a character the 8-bit
// reduction would turn into a digit, or one a decoder would skip, damages the list.
bool DecodeSignature(const std::string& line, CertSignature& signature) {
    TConverter converter;
    if (line.size() > kCRLMaxSignatureChars || line.size() % 2 != 0 || !converter.IsHex(line)) return false;
    CertSignature decoded{};
    if (converter.HexToBytes(line, decoded) != 0) return false;
    signature = decoded;
    return true;
}

// The date line holds the date alone: bytes after it would ride outside the signed text.
std::optional<DateTime> ReadDate(const std::string& line) {
    if (line.size() != kCertificateDateForm.size()) return std::nullopt;
    return DateTime::Parse(line, kCertificateDateForm);
}

}  // namespace

int32_t ParseCRL(const std::vector<std::string>& lines, CRLContents& out) {
    size_t count = 0;
    if (!ReadCount(lines, count)) return kCRLCompromised;
    CRLContents list;
    list.entries.assign(lines.begin() + 1, lines.begin() + 1 + static_cast<std::ptrdiff_t>(count));
    for (const std::string& entry : list.entries)
        if (!StartsWithIdentifier(entry)) return kCRLCompromised;
    const std::optional<DateTime> date = ReadDate(lines[count + 2]);
    if (!date) return kCRLCompromised;
    list.date = *date;
    list.issuerUID = lines[count + 3];
    if (!DecodeSignature(lines[count + 4], list.signature)) return kCRLCompromised;
    out = std::move(list);
    return 0;
}

std::vector<uint8_t> CRLSignedForm(const CRLContents& list) {
    std::string text = std::to_string(list.entries.size());
    text += '~';
    for (const std::string& entry : list.entries) {
        text += entry;
        text += '~';
    }
    for (const std::string& field : {std::string(), list.date.Format(kCertificateDateForm), list.issuerUID}) {
        text += field;
        text += '~';
    }
    return LowBytes(text);
}

int32_t SignCRL(CRLContents& list, TKeyPairCert& authority) {
    list.issuerUID = authority.GetInfo().GetId();
    list.signature.fill(0);
    return authority.Sign(CRLSignedForm(list), list.signature, false);
}

std::vector<std::string> CRLLines(const CRLContents& list, int32_t signatureAlgorithm) {
    std::vector<std::string> lines = {std::to_string(list.entries.size())};
    lines.insert(lines.end(), list.entries.begin(), list.entries.end());
    std::string signature;
    AppendHex(std::span(list.signature).first(SignatureBytes(signatureAlgorithm)), signature);
    lines.insert(lines.end(), {"", list.date.Format(kCertificateDateForm), list.issuerUID, signature});
    return lines;
}

}  // namespace juv
