// The identity record of every certificate and key pair: the holder's names and address, the period of
// validity, the certificate identifier (UID) with its built-in check bytes, the kinds of certificate
// and key, and who signed it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/DateTime.h"

namespace juv {

// type
constexpr int32_t kHuman = 0;
constexpr int32_t kMachine = 1;
// rights
constexpr int32_t kRightsEncryption = 0;
constexpr int32_t kRightsSignature = 1;
constexpr int32_t kRightsBoth = 2;
// algoCert and algoAuth
constexpr int32_t kAlgoEd25519 = 0;
constexpr int32_t kAlgoEd511187 = 1;
constexpr int32_t kAlgoRsa2048 = 2;
constexpr int32_t kAlgoRsa3072 = 3;
constexpr int32_t kAlgoRsa4096 = 4;
// signingAuth
constexpr int32_t kSignedByRoot = 0;
constexpr int32_t kSelfSigned = 1;
constexpr int32_t kNotSigned = 2;

constexpr int32_t kInfoEmailTooLong = -11205;
constexpr int32_t kInfoLastNameTooLong = -11213;
constexpr int32_t kInfoFirstNameTooLong = -11214;
constexpr int32_t kInfoIdLength = -11226;
constexpr int32_t kInfoIdFormat = -11227;
constexpr int32_t kInfoAuthorityIdLength = -11228;
constexpr int32_t kInfoAuthorityIdFormat = -11229;
constexpr int32_t kInfoDateFormat = -11230;
constexpr int32_t kInfoTildeInFirstName = -11234;
constexpr int32_t kInfoTildeInLastName = -11235;
constexpr int32_t kInfoTildeInEmail = -11236;

constexpr size_t kIdBytes = 12;
constexpr size_t kIdChars = 24;
constexpr size_t kMaxNameChars = 255;

using IdBytes = std::array<uint8_t, kIdBytes>;

class TInfoCert {
public:
    // No dates, empty texts, zero words, codes 0 and signingAuth 2 (none).
    TInfoCert() = default;
    // The validating constructor: the dates are taken as they are (an absent one stays absent); then
    // the first failing check leaves its code in the error, and the fields it did not reach keep their
    // defaults.
    TInfoCert(const std::optional<DateTime>& notBefore, const std::optional<DateTime>& notAfter,
              std::string_view firstName, std::string_view lastName, std::string_view email, std::string_view uid,
              int32_t type, int32_t rights, int32_t algoCert, int32_t signingAuth, std::string_view suid,
              int32_t algoAuth);

    void Clear();

    // An absent date (a default record) has no text: "".
    const std::optional<DateTime>& GetValidFrom() const { return notBefore_; }
    const std::optional<DateTime>& GetValidTo() const { return notAfter_; }
    std::string GetValidFromText() const;
    std::string GetValidToText() const;
    const std::string& GetFirstName() const { return firstName_; }
    const std::string& GetLastName() const { return lastName_; }
    const std::string& GetEmail() const { return email_; }
    const std::string& GetId() const { return uid_; }
    const std::string& GetAuthorityId() const { return suid_; }
    IdBytes GetIdBytes() const;
    int32_t GetType() const { return type_; }
    int32_t GetRights() const { return rights_; }
    int32_t GetAlgorithm() const { return algoCert_; }
    int32_t GetAuthorityType() const { return signingAuth_; }
    int32_t GetAuthorityAlgorithm() const { return algoAuth_; }
    int32_t GetError() const { return error_; }

    void SetValidFrom(const DateTime& date) { notBefore_ = date; }
    void SetValidTo(const DateTime& date) { notAfter_ = date; }
    // YYYYMMDDhhmmss read by position (characters after the 14th ignored); a text that does not give a
    // calendar date leaves the date alone with -11230. Returns the error.
    int32_t SetValidFromText(std::string_view text);
    int32_t SetValidToText(std::string_view text);
    void SetFirstName(std::string_view text) { firstName_ = text; }
    void SetLastName(std::string_view text) { lastName_ = text; }
    void SetEmail(std::string_view text) { email_ = text; }
    // 24 hexadecimal characters, else -11226 (length) or -11227 (format) and nothing changes.
    int32_t SetId(std::string_view uid);
    // The same for SUID, with -11228 and -11229.
    int32_t SetAuthorityId(std::string_view suid);
    void SetType(int32_t value) { type_ = value; }
    void SetRights(int32_t value) { rights_ = value; }
    void SetAlgorithm(int32_t value) { algoCert_ = value; }
    void SetAuthorityType(int32_t value) { signingAuth_ = value; }
    void SetAuthorityAlgorithm(int32_t value) { algoAuth_ = value; }

    // Hexadecimal to the 12 identifier bytes, through the converter; its failure code is the error and
    // the words stay as they were.
    int32_t DecodeId(std::string_view uid);
    int32_t DecodeAuthorityId(std::string_view suid);

    // The extended Hamming (8,4) check byte of four data bits (each 0 or 1): every check byte has an
    // even number of one bits.
    static uint8_t ComputeCheckBits(int d0, int d1, int d2, int d3);
    // True when the three check bytes of the identifier hold.
    bool IdCheckBytesHold() const;

    // A new identifier from the current local time and two random numbers: 24 upper-case hexadecimal
    // characters, or "" with the error set.
    std::string GenerateId();
    // From now to the same local date and time one year later (29 February gives 28 February).
    void SetValidityOneYear();
    void SetNames(std::string_view firstName, std::string_view lastName, std::string_view email);
    static bool ContainsTilde(std::string_view text);
    // notBefore <= date <= notAfter; false while a date is absent.
    bool IsValidAt(const DateTime& date) const;
    // Fills the record of a new own certificate, not yet signed (signingAuth 2, SUID = UID). A "~" in a
    // name (-11234, -11235, -11236) changes nothing. Returns the error.
    int32_t NewIdentity(std::string_view firstName, std::string_view lastName, std::string_view email, int32_t type,
                        int32_t rights, int32_t algorithm);

private:
    using IdWords = std::array<uint32_t, 3>;
    int32_t SetDateText(std::string_view text, std::optional<DateTime>& date);
    int32_t SetIdText(std::string_view text, std::string& field, IdWords& words, int32_t lengthCode,
                      int32_t formatCode);
    int32_t DecodeInto(std::string_view text, IdWords& words);

    std::optional<DateTime> notBefore_;
    std::optional<DateTime> notAfter_;
    std::string firstName_;
    std::string lastName_;
    std::string email_;
    IdWords idWords_{};
    std::string uid_;
    int32_t type_ = kHuman;
    int32_t rights_ = kRightsEncryption;
    int32_t algoCert_ = kAlgoEd25519;
    int32_t signingAuth_ = kNotSigned;
    IdWords authIdWords_{};
    std::string suid_;
    int32_t algoAuth_ = kAlgoEd25519;
    int32_t error_ = 0;
};

// The 12 identifier bytes of the random numbers r1 and r2 (each below 2^31) and a local date-time:
// three groups of three data bytes and a check byte over four of their bits.
IdBytes ComposeId(uint32_t r1, uint32_t r2, const DateParts& now);

}  // namespace juv
