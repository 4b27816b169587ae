/*
 * Writes and reads the shared front of certificate and key-pair texts. AppendIdentityFields
 * appends the marker and the identity fields in the order that CertTextReader::ReadIdentity takes
 * them back. The reader converts its input to UTF-16 once, then moves a single cursor through
 * TakeMarker, ReadIdentity and ReadHex. These must be called in that order, because TakeMarker
 * sets the cursor to the marker's length instead of advancing it.
 */
#include "pki/CertificateText.h"

#include <algorithm>

#include "platform/Text.h"

namespace juv {

namespace {

constexpr char16_t kNameEnd = u'~';
// The largest digit ReadCode accepts for each code field; for example, kMaxRights lets '0' through
// '0' + kRightsBoth pass.
constexpr int32_t kMaxType = kMachine;
constexpr int32_t kMaxRights = kRightsBoth;
constexpr int32_t kMaxAlgorithm = kAlgoRsa4096;
constexpr int32_t kMaxAuthorityType = kNotSigned;

// The character itself, not its low 8 bits: U+2030 (Windows-1252 0x89) is not the digit 0.
bool IsHexDigit(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f'); }

}  // namespace

int32_t AppendIdentityFields(std::string_view marker, const TInfoCert& info, std::string& out) {
    if (!info.GetValidFrom() || !info.GetValidTo()) return kInfoDateFormat;
    out += marker;
    out += info.GetValidFromText();
    out += info.GetValidToText();
    // Every name gets its terminator, so an empty name still writes one "~", and TakeName reads it
    // back as an empty view.
    for (const std::string* name : {&info.GetFirstName(), &info.GetLastName(), &info.GetEmail()}) {
        out += *name;
        out += static_cast<char>(kNameEnd);
    }
    out += info.GetId();
    for (const int32_t code : {info.GetType(), info.GetRights(), info.GetAlgorithm(), info.GetAuthorityType()})
        out += std::to_string(code);
    out += info.GetAuthorityId();
    out += std::to_string(info.GetAuthorityAlgorithm());
    return 0;
}

std::string RemoveLineBreaks(std::string_view text) {
    std::string out(text);
    // CR and LF are removed wherever they appear, not only at line ends, so a text wrapped at any
    // width joins back into one run.
    std::erase_if(out, [](char c) { return c == '\r' || c == '\n'; });
    return out;
}

CertTextReader::CertTextReader(std::string_view text, int32_t formatCode)
    : text_(Utf8ToUtf16(text)), formatCode_(formatCode) {}

CertTextReader::~CertTextReader() { SecureWipe(text_.data(), text_.size() * sizeof(char16_t)); }

std::optional<std::u16string_view> CertTextReader::Take(size_t n) {
    // position_ never exceeds text_.size(), because every move is either checked or lands inside
    // the text, so this subtraction cannot wrap. On failure the cursor stays where it was.
    if (text_.size() - position_ < n) return std::nullopt;
    const std::u16string_view field = std::u16string_view(text_).substr(position_, n);
    position_ += n;
    return field;
}

std::optional<std::u16string_view> CertTextReader::TakeName() {
    // Without a "~" the cursor does not move, so the later TakeName calls in ReadIdentity fail as
    // well, and testing only the last result is enough.
    const size_t end = text_.find(kNameEnd, position_);
    if (end == std::u16string::npos) return std::nullopt;
    const std::u16string_view name = std::u16string_view(text_).substr(position_, end - position_);
    position_ = end + 1;
    return name;
}

bool CertTextReader::TakeMarker(std::u16string_view marker) {
    if (!std::u16string_view(text_).starts_with(marker)) return false;
    position_ = marker.size();
    return true;
}

int32_t CertTextReader::ReadCode(int32_t maximum, int32_t code, int32_t& value) {
    const auto digit = Take(1);
    if (!digit) return formatCode_;
    // Only one character from '0' to '0' + maximum is accepted; with maximum 2, a '3' or an 'A'
    // gives the field's own code and leaves value untouched.
    if ((*digit)[0] < u'0' || (*digit)[0] > u'0' + maximum) return code;
    value = (*digit)[0] - u'0';
    return 0;
}

int32_t CertTextReader::ReadIdentity(TInfoCert& info) {
    const auto from = Take(14);
    const auto to = Take(14);
    // A failed first Take leaves fewer than 14 characters, so the second Take fails too, and
    // testing to covers both.
    if (!to) return formatCode_;
    if (info.SetValidFromText(Utf16ToUtf8(*from)) != 0 || info.SetValidToText(Utf16ToUtf8(*to)) != 0)
        return info.GetError();
    const auto first = TakeName();
    const auto last = TakeName();
    const auto email = TakeName();
    if (!email) return formatCode_;
    info.SetNames(Utf16ToUtf8(*first), Utf16ToUtf8(*last), Utf16ToUtf8(*email));
    const auto uid = Take(kIdChars);
    if (!uid) return formatCode_;
    if (info.SetId(Utf16ToUtf8(*uid)) != 0) return info.GetError();
    int32_t type = 0, rights = 0, algorithm = 0, authorityType = 0, authorityAlgorithm = 0;
    if (const int32_t code = ReadCode(kMaxType, kCertBadType, type)) return code;
    info.SetType(type);
    if (const int32_t code = ReadCode(kMaxRights, kCertBadRights, rights)) return code;
    info.SetRights(rights);
    if (const int32_t code = ReadCode(kMaxAlgorithm, kCertBadAlgorithm, algorithm)) return code;
    info.SetAlgorithm(algorithm);
    if (const int32_t code = ReadCode(kMaxAuthorityType, kCertBadAuthorityType, authorityType)) return code;
    info.SetAuthorityType(authorityType);
    const auto suid = Take(kIdChars);
    if (!suid) return formatCode_;
    if (info.SetAuthorityId(Utf16ToUtf8(*suid)) != 0) return info.GetError();
    if (const int32_t code = ReadCode(kMaxAlgorithm, kCertBadAuthorityAlgorithm, authorityAlgorithm)) return code;
    info.SetAuthorityAlgorithm(authorityAlgorithm);
    return 0;
}

int32_t CertTextReader::ReadHex(std::span<uint8_t> out) {
    const auto digits = Take(2 * out.size());
    // Each character is checked as a whole UTF-16 unit before the narrowing below, so the low-byte
    // copy only ever holds ASCII hex digits.
    if (!digits || !std::all_of(digits->begin(), digits->end(), IsHexDigit)) return formatCode_;
    SecureBytes low(digits->size() + 1, 0);  // zero-terminated for the decoder
    std::transform(digits->begin(), digits->end(), low.begin(), [](char16_t c) { return static_cast<uint8_t>(c); });
    std::fill(out.begin(), out.end(), 0);
    return HexaToChar(reinterpret_cast<const char*>(low.data()), out.data(), static_cast<uint32_t>(out.size()));
}

}  // namespace juv
