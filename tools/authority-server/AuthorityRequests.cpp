#include "AuthorityRequests.h"

#include "crypto/Codecs.h"

namespace juv {

namespace {

constexpr std::string_view kFrameBefore = "<html>\n<body><pre id=a>";
constexpr std::string_view kFrameAfter = "</pre>\n</body></html>\n";
static_assert(kFrameBefore.size() == 23 && kFrameAfter.size() == 22, "the program cuts the frame by position");
// The machine identifier that follows some words: base64url of a 32-byte digest with its padding.
constexpr size_t kMachineIdBytes = 32;
constexpr size_t kMachineIdChars = 44;
constexpr std::string_view kRefused = "Err";
constexpr std::string_view kDone = "OK";

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

std::string Answered(bool done) { return std::string(done ? kDone : kRefused); }

// Whether the parameters start with a machine identifier as the program writes it: the decoder skips
// blanks and accepts other forms of the same bytes, so the text must be what encoding them gives back.
// Anything else (a line break, a second "=") would reach the signed file or stand for another machine.
bool StartsWithMachineId(std::string_view parameters) {
    if (parameters.size() < kMachineIdChars) return false;
    const std::string text(parameters.substr(0, kMachineIdChars));
    uint8_t digest[kMachineIdBytes];
    uint32_t written = 0;
    char encoded[kMachineIdChars];
    return Base64UrlDecode(text.c_str(), digest, sizeof digest, &written) == 0 && written == sizeof digest &&
           Base64UrlEncode(digest, sizeof digest, encoded) == 0 && text == std::string_view(encoded, sizeof encoded);
}

// SIGJUV and SIGMAI: the machine identifier, then the certificate text to sign.
std::string Sign(AuthorityFolder& folder, std::string_view parameters) {
    if (!StartsWithMachineId(parameters)) return std::string(kRefused);
    return folder.SignCertificate(parameters.substr(0, kMachineIdChars), parameters.substr(kMachineIdChars))
        .value_or(std::string(kRefused));
}

// REVMAI00: the machine identifier, then the address whose certificates it revokes.
std::string Revoke(AuthorityFolder& folder, std::string_view parameters) {
    if (!StartsWithMachineId(parameters)) return std::string(kRefused);
    return Answered(folder.Revoke(parameters.substr(0, kMachineIdChars), parameters.substr(kMachineIdChars)));
}

// RECPAS: the language code (one digit), the recovery address, "~", the machine identifier and the
// recovery line. The maker mails the reset string; this server leaves it in its folder.
std::string ResetPassword(AuthorityFolder& folder, std::string_view parameters) {
    const size_t tilde = parameters.rfind('~');
    if (parameters.empty() || tilde == std::string_view::npos || !StartsWithMachineId(parameters.substr(tilde + 1)))
        return std::string(kRefused);
    return Answered(
        folder.ResetPassword(parameters.substr(1, tilde - 1), parameters.substr(tilde + 1 + kMachineIdChars)));
}

// ISUPDA: the SHA-256 of the running program file in hexadecimal, then its name.
std::string IsUpdateAvailable(const UpdateFolder& updates, std::string_view parameters) {
    constexpr size_t kDigestChars = 64;
    if (parameters.size() < kDigestChars) return "FALSE";
    return updates.HasUpdate(parameters.substr(0, kDigestChars), parameters.substr(kDigestChars)) ? "TRUE" : "FALSE";
}

std::string Frame(std::string_view usefulText) {
    std::string answer(kFrameBefore);
    answer += usefulText;
    answer += kFrameAfter;
    return answer;
}

}  // namespace

AuthorityRequests::AuthorityRequests(AuthorityFolder& folder, const UpdateFolder& updates) {
    words_ = {
        {"IMPCER", [&folder](std::string_view) { return folder.RootText(); }},
        {"IMPCRL", [&folder](std::string_view) { return JoinLines(folder.RevocationList()); }},
        {"IMPREC", [&folder](std::string_view) { return folder.RecoveryText(); }},
        {"SIGJUV", [&folder](std::string_view parameters) { return Sign(folder, parameters); }},
        {"SIGMAI", [&folder](std::string_view parameters) { return Sign(folder, parameters); }},
        {"REVMAI00", [&folder](std::string_view parameters) { return Revoke(folder, parameters); }},
        {"RECPAS", [&folder](std::string_view parameters) { return ResetPassword(folder, parameters); }},
        {"ISUPDA", [&updates](std::string_view parameters) { return IsUpdateAvailable(updates, parameters); }},
        {"DOWUPD", [&updates](std::string_view name) { return updates.DigestAndSignature(name); }},
    };
}

std::optional<std::string> AuthorityRequests::Answer(std::string_view request) const {
    // The longest word that starts the request: words differ in length ("REVMAI00").
    const std::pair<std::string, Handler>* match = nullptr;
    for (const auto& word : words_)
        if (request.starts_with(word.first) && (match == nullptr || word.first.size() > match->first.size()))
            match = &word;
    if (match == nullptr) return std::nullopt;
    return Frame(match->second(request.substr(match->first.size())));
}

}  // namespace juv
