/*
 * Implements the identity record: the validating constructor, the date and identifier setters, and
 * the making and checking of the 12-byte identifier. Each identifier is held twice, as its
 * 24-character text and as three 32-bit words decoded little-endian from it. GetIdBytes turns the
 * words back into bytes, and IdCheckBytesHold recomputes the three check bytes from them.
 * NewIdentity ties these together: it generates an identifier, decodes it into the words, and
 * copies both forms to the authority fields.
 */
#include "pki/InfoCert.h"

#include "crypto/RandomClass.h"
#include "platform/Text.h"
#include "services/Converter.h"

namespace juv {

namespace {

// The fourth byte of each group checks bit 0 of the group's three data bytes and one more bit: the
// lowest bit of the month (b2 bit 4), of the hour (b6 bit 3) and bit 2 of b9.
struct CheckedGroup {
    size_t extraByte;
    int extraBit;
};
// Group g covers bytes 4g to 4g+2 and writes its check byte to 4g+3. Group 0's extra bit therefore
// lies in one of its own data bytes, so b2 is checked at both bit 0 and bit 4.
constexpr std::array<CheckedGroup, 3> kGroups{{{2, 4}, {6, 3}, {9, 2}}};

int Bit(uint8_t byte, int bit) { return (byte >> bit) & 1; }

// Reads the data bits from whatever b holds at the time of the call, so the group's data bytes
// must be final before its check byte is computed.
uint8_t CheckByteOfGroup(const IdBytes& b, size_t group) {
    const size_t first = 4 * group;
    return TInfoCert::ComputeCheckBits(Bit(b[first], 0), Bit(b[first + 1], 0), Bit(b[first + 2], 0),
                                       Bit(b[kGroups[group].extraByte], kGroups[group].extraBit));
}

uint8_t Low8(uint32_t value) { return static_cast<uint8_t>(value & 0xFF); }

}  // namespace

IdBytes ComposeId(uint32_t r1, uint32_t r2, const DateParts& now) {
    const auto year = static_cast<uint32_t>(now.year);
    const auto month = static_cast<uint32_t>(now.month);
    const auto day = static_cast<uint32_t>(now.day);
    const auto hour = static_cast<uint32_t>(now.hour);
    const auto minute = static_cast<uint32_t>(now.minute);
    const auto second = static_cast<uint32_t>(now.second);
    IdBytes b{};
    b[0] = Low8(r1);
    b[1] = Low8(year + 48);
    // Example: year 2024 gives b1 = (2024 + 48) & 0xFF = 0x18. Month 12 and minute 59 give b2 =
    // 0xC0 | 14 = 0xCE, and the minute's low two bits (3) go to b9.
    b[2] = Low8(month << 4 | minute >> 2);
    b[4] = Low8(r1 >> 8);
    b[5] = Low8(day << 3 | second >> 3);
    b[6] = Low8(hour << 3 | (second & 7));
    b[8] = Low8(r1 >> 16);
    // Fields here are OR-ed together. Bits 0-1 of b9 combine minute & 3 with r2 bits 4-5, and bits
    // 0-2 of b10 combine r2's low nibble with r1 bits 28-30.
    b[9] = Low8(r2 >> 4 | (minute & 3));
    b[10] = Low8((r2 & 15) | Low8(r1 >> 24) >> 4);
    for (size_t group = 0; group < kGroups.size(); ++group) b[4 * group + 3] = CheckByteOfGroup(b, group);
    return b;
}

TInfoCert::TInfoCert(const std::optional<DateTime>& notBefore, const std::optional<DateTime>& notAfter,
                     std::string_view firstName, std::string_view lastName, std::string_view email,
                     std::string_view uid, int32_t type, int32_t rights, int32_t algoCert, int32_t signingAuth,
                     std::string_view suid, int32_t algoAuth)
    : notBefore_(notBefore), notAfter_(notAfter) {
    // The checks run in this order: last name, first name, email, identifier, authority
    // identifier. Each text field is stored only after its own length check passes, with length
    // counted in UTF-16 units.
    if (Utf16Length(lastName) > kMaxNameChars) {
        error_ = kInfoLastNameTooLong;
        return;
    }
    lastName_ = lastName;
    if (Utf16Length(firstName) > kMaxNameChars) {
        error_ = kInfoFirstNameTooLong;
        return;
    }
    firstName_ = firstName;
    if (Utf16Length(email) > kMaxNameChars) {
        error_ = kInfoEmailTooLong;
        return;
    }
    email_ = email;
    // SetId sets error_ itself; a non-zero return stops construction with the kinds, rights and
    // authority fields still at their defaults.
    if (SetId(uid) != 0) return;
    algoCert_ = algoCert;
    type_ = type;
    rights_ = rights;
    signingAuth_ = signingAuth;
    if (SetAuthorityId(suid) != 0) return;
    algoAuth_ = algoAuth;
}

void TInfoCert::Clear() { *this = TInfoCert(); }

std::string TInfoCert::GetValidFromText() const {
    return notBefore_ ? notBefore_->Format(kCertificateDateForm) : std::string();
}

std::string TInfoCert::GetValidToText() const {
    return notAfter_ ? notAfter_->Format(kCertificateDateForm) : std::string();
}

IdBytes TInfoCert::GetIdBytes() const {
    IdBytes bytes{};
    // This is the inverse of DecodeInto: byte i is taken from bits 8*(i%4) upward of word i/4. For
    // example, byte 5 is bits 8-15 of word 1.
    for (size_t i = 0; i < kIdBytes; ++i) bytes[i] = Low8(idWords_[i / 4] >> (8 * (i % 4)));
    return bytes;
}

int32_t TInfoCert::SetDateText(std::string_view text, std::optional<DateTime>& date) {
    error_ = 0;
    const std::optional<DateTime> parsed = DateTime::Parse(text, kCertificateDateForm);
    if (!parsed) return error_ = kInfoDateFormat;
    date = parsed;
    return 0;
}

int32_t TInfoCert::SetValidFromText(std::string_view text) { return SetDateText(text, notBefore_); }

int32_t TInfoCert::SetValidToText(std::string_view text) { return SetDateText(text, notAfter_); }

int32_t TInfoCert::SetIdText(std::string_view text, std::string& field, IdWords& words, int32_t lengthCode,
                             int32_t formatCode) {
    error_ = 0;
    // The length test runs before the hex test. A 23-character hex text gives lengthCode, while a
    // 24-character text containing a 'G' gives formatCode.
    if (Utf16Length(text) != kIdChars) return error_ = lengthCode;
    if (!TConverter().IsHex(text)) return error_ = formatCode;
    field = text;
    return DecodeInto(text, words);
}

int32_t TInfoCert::SetId(std::string_view uid) { return SetIdText(uid, uid_, idWords_, kInfoIdLength, kInfoIdFormat); }

int32_t TInfoCert::SetAuthorityId(std::string_view suid) {
    return SetIdText(suid, suid_, authIdWords_, kInfoAuthorityIdLength, kInfoAuthorityIdFormat);
}

// The bytes are decoded into a local array first, so a converter failure leaves words untouched.
// Word k takes bytes 4k to 4k+3 little-endian: bytes 01 02 03 04 give 0x04030201.
int32_t TInfoCert::DecodeInto(std::string_view text, IdWords& words) {
    error_ = 0;
    IdBytes bytes{};
    TConverter converter;
    if (converter.HexToBytes(text, bytes) != 0) return error_ = converter.GetError();
    for (size_t k = 0; k < words.size(); ++k) {
        words[k] = static_cast<uint32_t>(bytes[4 * k]) | static_cast<uint32_t>(bytes[4 * k + 1]) << 8 |
                   static_cast<uint32_t>(bytes[4 * k + 2]) << 16 | static_cast<uint32_t>(bytes[4 * k + 3]) << 24;
    }
    return 0;
}

int32_t TInfoCert::DecodeId(std::string_view uid) { return DecodeInto(uid, idWords_); }

int32_t TInfoCert::DecodeAuthorityId(std::string_view suid) { return DecodeInto(suid, authIdWords_); }

// Example: d0..d3 = 1, 0, 1, 1 give p1 = 0, p2 = 1, p3 = 0, so bits 0 to 6 are 0,1,1,0,0,1,1,
// which is byte 0x66. Its four one bits make the parity bit 0.
uint8_t TInfoCert::ComputeCheckBits(int d0, int d1, int d2, int d3) {
    // The Hamming (7,4) code word p1 p2 d1 p3 d2 d3 d4 in bits 0 to 6, its parity in bit 7.
    const int code[7] = {d0 ^ d1 ^ d3, d0 ^ d2 ^ d3, d0, d1 ^ d2 ^ d3, d1, d2, d3};
    int byte = 0;
    int parity = 0;
    for (int i = 0; i < 7; ++i) {
        byte |= (code[i] & 1) << i;
        parity ^= code[i] & 1;
    }
    return static_cast<uint8_t>(byte | parity << 7);
}

bool TInfoCert::IdCheckBytesHold() const {
    const IdBytes bytes = GetIdBytes();
    for (size_t group = 0; group < kGroups.size(); ++group)
        if (bytes[4 * group + 3] != CheckByteOfGroup(bytes, group)) return false;
    return true;
}

std::string TInfoCert::GenerateId() {
    RandomClass random;
    const int32_t r1 = random.Init();
    if (random.GetError() != 0) {
        error_ = random.GetError();
        return "";
    }
    const DateParts now = DateTime::Now().Parts();
    const int32_t r2 = random.Init();  // a failure here only weakens the identifier's spread
    // A negative r2 becomes 0, keeping it within the range below 2^31 that ComposeId takes.
    const IdBytes bytes = ComposeId(static_cast<uint32_t>(r1), static_cast<uint32_t>(r2 < 0 ? 0 : r2), now);
    TConverter converter;
    std::string text = converter.BytesToHex(bytes);
    if (converter.GetError() != 0) {
        error_ = converter.GetError();
        return "";
    }
    return text;
}

void TInfoCert::SetValidityOneYear() {
    const DateTime now = DateTime::Now();
    notBefore_ = now;
    notAfter_ = now.AddYears(1);
}

void TInfoCert::SetNames(std::string_view firstName, std::string_view lastName, std::string_view email) {
    firstName_ = firstName;
    lastName_ = lastName;
    email_ = email;
}

bool TInfoCert::ContainsTilde(std::string_view text) { return text.find('~') != std::string_view::npos; }

bool TInfoCert::IsValidAt(const DateTime& date) const {
    return notBefore_ && notAfter_ && *notBefore_ <= date && date <= *notAfter_;
}

int32_t TInfoCert::NewIdentity(std::string_view firstName, std::string_view lastName, std::string_view email,
                               int32_t type, int32_t rights, int32_t algorithm) {
    // All three tilde checks run before any field changes. After them, a failure in GenerateId or
    // DecodeId returns with the names and validity dates already replaced.
    error_ = 0;
    if (ContainsTilde(firstName)) return error_ = kInfoTildeInFirstName;
    if (ContainsTilde(lastName)) return error_ = kInfoTildeInLastName;
    if (ContainsTilde(email)) return error_ = kInfoTildeInEmail;
    SetNames(firstName, lastName, email);
    SetValidityOneYear();
    const std::string uid = GenerateId();
    if (error_ != 0) return error_;
    if (DecodeId(uid) != 0) return error_;
    uid_ = uid;
    type_ = type;
    rights_ = rights;
    algoCert_ = algorithm;
    signingAuth_ = kNotSigned;
    // The authority words and SUID are copied from the own identifier rather than decoded again,
    // so they match it exactly.
    authIdWords_ = idWords_;
    suid_ = uid_;
    algoAuth_ = algoCert_;
    return 0;
}

}  // namespace juv
