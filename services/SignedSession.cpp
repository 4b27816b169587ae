#include "services/SignedSession.h"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "crypto/RandomClass.h"
#include "crypto/SHA3Hash.h"
#include "crypto/SecureMemory.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/LineFile.h"
#include "platform/Text.h"
#include "services/Converter.h"

namespace juv {

namespace {

constexpr uint32_t kSessionIdBytes = 32;
constexpr size_t kSessionLines = 5;
constexpr size_t kSignatureLine = 4;
constexpr size_t kMaxSignatureBytes = 512;
// The system's date-and-time form of the session's start.
constexpr std::string_view kStartForm = kMailListForm;

// What the signature covers: the 8-bit characters of lines 0 to 3, without separators.
std::vector<uint8_t> SignedData(const std::vector<std::string>& lines) {
    std::string data;
    for (size_t i = 0; i < kSignatureLine && i < lines.size(); ++i) data += lines[i];
    return LowBytes(data);
}

// The signature of line 4; nothing for a line that is not whole hexadecimal bytes of a signature.
std::optional<std::vector<uint8_t>> DecodeSignature(std::string_view line) {
    TConverter converter;
    // Rejects an empty or odd-length line, one over 1024 characters (512 bytes), or any
    // non-hexadecimal character before decoding.
    if (line.empty() || line.size() % 2 != 0 || line.size() > 2 * kMaxSignatureBytes || !converter.IsHex(line))
        return std::nullopt;
    std::vector<uint8_t> signature(line.size() / 2);
    if (converter.HexToBytes(line, signature) != 0) return std::nullopt;
    return signature;
}

// Each byte as the character of the same code, so the text's 8-bit form is the bytes again.
std::string EightBitText(const SecureBytes& bytes) {
    std::string text;
    text.reserve(2 * bytes.size());  // no reallocation leaves a copy behind
    for (const uint8_t byte : bytes) {
        if (byte < 0x80) {
            text += static_cast<char>(byte);
        } else {
            // Bytes from 0x80 become two UTF-8 units: 0xE9 gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 |
            // 0x29).
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

}  // namespace

// filePath_ is declared before session_, so it copies the path before the move empties it.
SignedSession::SignedSession(std::string filePath) : filePath_(filePath), session_(std::move(filePath)) {}

SessionSigner& SignedSession::Signer() const {
    if (signer_ == nullptr) throw SettingsError("The password session has no master key pair to sign it");
    return *signer_;
}

int32_t SignedSession::Create(const std::string& password, int32_t code) {
    SessionSigner& signer = Signer();
    TConverter converter;
    SecureBytes share1(Utf16Length(password));
    // The length check comes before any bytes are converted or drawn, so a too-long password
    // changes nothing.
    if (share1.size() > kMaxPasswordLength) return kConverterTooLong;
    converter.StringToBytes(password, share1);
    SecureBytes pad(share1.size());
    std::array<uint8_t, kSessionIdBytes> id{};
    RandomClass random;
    if (!pad.empty()) random.GetBytes(static_cast<uint32_t>(pad.size()), pad.data());
    random.GetBytes(kSessionIdBytes, id.data());
    // One error check covers both draws, and it returns before signing or writing, so no session
    // changes.
    if (random.GetError() != 0) return random.GetError();
    for (size_t i = 0; i < share1.size(); ++i) share1[i] ^= pad[i];
    std::string idText = converter.BytesToHex(id);
    std::vector<std::string> lines = {idText, "", DateTime::Now().Format(kStartForm), std::to_string(code)};
    std::vector<uint8_t> signature;
    // Signing comes before Open, so a signer failure leaves the earlier session and file as they
    // were.
    if (const int32_t failure = signer.Sign(password, SignedData(lines), signature)) return failure;
    lines.push_back(converter.BytesToHex(signature));
    session_.Open(std::move(share1), std::move(pad), std::move(idText), code, lines);
    return 0;
}

int32_t SignedSession::Verify(bool& valid) {
    SessionSigner& signer = Signer();
    valid = false;
    std::vector<std::string> lines;
    if (ReadLineFile(filePath_, lines) || lines.size() < kSessionLines || !session_.IsOpenAs(lines[0])) return 0;
    const auto signature = DecodeSignature(lines[kSignatureLine]);
    return signature ? signer.Verify(SignedData(lines), *signature, valid) : 0;
}

Wiped<std::string> SignedSession::Password() const { return EightBitText(session_.Password()); }

}  // namespace juv
