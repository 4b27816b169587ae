#include "services/Parameters.h"

#include "crypto/FileIO.h"
#include "crypto/RandomClass.h"
#include "crypto/SHA3Hash.h"
#include "crypto/SecureMemory.h"
#include "platform/DataRoot.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/LineFile.h"
#include "platform/Text.h"
#include "services/Converter.h"
#include "services/ErrorManagement.h"
#include "services/Language.h"
#include "services/Version.h"

#include <sys/stat.h>

#include <array>
#include <charconv>
#include <filesystem>
#include <optional>

namespace juv {

TParameters* AppParameters = nullptr;

namespace {

constexpr int32_t kErrorSettingsCorrupted = -11209;
constexpr int32_t kErrorCannotDelete = -12344;

constexpr size_t kLanguageLine = 1;
constexpr size_t kUserEmailLine = 3;
constexpr size_t kRecoveryEmailLine = 4;
constexpr size_t kStyleLine = 5;
constexpr size_t kSessionDurationLine = 6;

constexpr std::string_view kDefaultStyle = "Windows";
constexpr std::string_view kTempFilePrefix = "__juv__";
constexpr int kTraceLoadSession = 142;
constexpr int kTraceGetSessionPassword = 143;
constexpr int kTraceCreateSession = 144;
constexpr int kTraceIsSessionValid = 145;
constexpr int kTraceCreateSettingsFile = 146;
constexpr int kTraceChangePassword = 147;
constexpr int kTraceSetSessionDuration = 148;
constexpr int kTraceGetMacAddress = 151;
constexpr int kTraceGetMachineId = 152;
constexpr int kTraceEnsureSalt = 155;
constexpr int kTraceGetSalt = 156;

constexpr uint32_t kSaltBytes = 32;
constexpr uint32_t kSessionIdBytes = 32;
constexpr size_t kSessionLines = 5;
constexpr size_t kSessionSignatureLine = 4;
constexpr size_t kMaxSessionSignatureBytes = 512;
// The system's date-and-time form of the session's start.
constexpr std::string_view kSessionStartForm = kMailListForm;
constexpr mode_t kSaltFileMode = 0400;
constexpr std::string_view kNoAddress = "0.0.0.0";
// Where the two certificate stores keep their private-key files, "<UID>.priv".
constexpr std::array<std::string_view, 2> kKeyFolders = {"JUVCert/", "MailsCert/"};

std::string TraceLine(std::string_view word, int number) { return std::string(word) + " " + std::to_string(number); }

// Returns true when the folder had to be created.
bool CreateFolder(const std::string& path) {
    bool created = false;
    if (const auto error = CreatePrivateFolder(path, created))
        throw SettingsError("Unable to create the directory " + path + ": " + error.message());
    return created;
}

// A decimal integer, optionally signed, and nothing else.
std::optional<int32_t> ParseDecimal(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string HardwareAddressText(const std::vector<uint8_t>& address) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (const uint8_t byte : address) {
        if (!text.empty()) text += '-';
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

bool Qualifies(const NetworkAdapter& adapter) {
    return !adapter.hardwareAddress.empty() && !adapter.ipv4Addresses.empty() &&
           adapter.ipv4Addresses.front() != kNoAddress;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

off_t FileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

std::string LineOr(const std::vector<std::string>& lines, size_t index, std::string_view fallback) {
    return index < lines.size() ? lines[index] : std::string(fallback);
}

// What the session file's signature covers: the 8-bit characters of lines 0 to 3, without separators.
std::vector<uint8_t> SignedSessionData(const std::vector<std::string>& lines) {
    std::string data;
    for (size_t i = 0; i < kSessionSignatureLine && i < lines.size(); ++i) data += lines[i];
    return LowBytes(data);
}

// The signature of line 4; nothing for a line that is not whole hexadecimal bytes of a signature.
std::optional<std::vector<uint8_t>> DecodeSessionSignature(std::string_view line) {
    TConverter converter;
    if (line.empty() || line.size() % 2 != 0 || line.size() > 2 * kMaxSessionSignatureBytes || !converter.IsHex(line))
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
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

}  // namespace

TParameters::TParameters() {
    dataDir_ = GetAppDataRoot() + "/JUV/";
    parametersDir_ = dataDir_ + "Parameters/";
    firstRun_ = CreateFolder(parametersDir_);
    logDir_ = parametersDir_ + "Log/";
    CreateFolder(logDir_);
    attachmentsDir_ = dataDir_ + "PJ/";
    CreateFolder(attachmentsDir_);
    versionText_ = FileVersionText(GetFileVersion());
    // The day is fixed at start: a run that passes midnight keeps its first day's file.
    logFile_ = logDir_ + "juv_" + DateTime::Now().Format(kDayForm) + ".log";
    settingsFile_ = parametersDir_ + "juv_parameters.txt";
    sessionFile_ = parametersDir_ + "juv_param.txt";
    saltFile_ = parametersDir_ + "juv_salt.txt";
    session_ = std::make_unique<PasswordSession>(sessionFile_);
    DeleteTempFiles();
    DeleteStaleOutputs();
}

void TParameters::DeleteTempFiles() {
    namespace fs = std::filesystem;
    std::error_code error;
    for (fs::directory_iterator it(parametersDir_, error), end; !error && it != end; it.increment(error)) {
        if (!it->path().filename().string().starts_with(kTempFilePrefix)) continue;
        std::error_code ignored;
        if (!it->is_directory(ignored)) fs::remove(it->path(), ignored);
    }
}

void TParameters::DeleteStaleOutputs() { RemoveStaleOutputs(dataDir_); }

std::string TParameters::GetErrorMessage() const { return GetErrorText(GetError()); }

void TParameters::SetAgreementAnswer(bool accepted) {
    error_ = 0;
    if (accepted) {
        firstRun_ = false;
        return;
    }
    std::lock_guard lock(logMutex_);
    std::error_code error;
    if (!std::filesystem::remove(logFile_, error) && error) error_ = kErrorCannotDelete;
}

bool TParameters::SettingsExist() const { return FileExists(settingsFile_); }

std::vector<std::string> TParameters::LoadSettings() const {
    std::vector<std::string> lines;
    if (const auto error = ReadLineFile(settingsFile_, lines))
        throw SettingsError("Cannot open file \"" + settingsFile_ + "\". " + error.message());
    return lines;
}

void TParameters::SaveSettings(const std::vector<std::string>& lines) const {
    if (const auto error = WriteLineFile(settingsFile_, lines))
        throw SettingsError("Cannot create file \"" + settingsFile_ + "\". " + error.message());
}

void TParameters::ApplyStyle(const std::string& name) const {
    if (styleApplier_) styleApplier_(name);
}

std::string TParameters::GetPasswordHash() {
    error_ = 0;
    return LineOr(LoadSettings(), 0, "");
}

int32_t TParameters::GetLanguage() {
    error_ = 0;
    int32_t code = kLanguageEnglish;
    if (SettingsExist()) {
        const auto lines = LoadSettings();
        if (lines.size() > kLanguageLine) {
            const auto parsed = ParseDecimal(lines[kLanguageLine]);
            if (parsed)
                code = *parsed;
            else
                error_ = kErrorSettingsCorrupted;  // a damaged file must not stop the start
        }
    }
    CurrentLanguage().SetLanguage(code);
    return code;
}

void TParameters::SetLanguage(int32_t code) {
    error_ = 0;
    if (SettingsExist()) {
        auto lines = LoadSettings();
        if (lines.size() > kLanguageLine) lines[kLanguageLine] = std::to_string(code);
        SaveSettings(lines);
    }
    CurrentLanguage().SetLanguage(code);
}

std::string TParameters::GetUserEmail() {
    error_ = 0;
    return LineOr(LoadSettings(), kUserEmailLine, "");
}

std::string TParameters::GetRecoveryEmail() {
    error_ = 0;
    return LineOr(LoadSettings(), kRecoveryEmailLine, "");
}

void TParameters::SetRecoveryEmail(const std::string& address) {
    error_ = 0;
    auto lines = LoadSettings();
    if (lines.size() > kRecoveryEmailLine) lines[kRecoveryEmailLine] = address;
    SaveSettings(lines);
}

std::string TParameters::GetStyle() {
    error_ = 0;
    const std::string style = SettingsExist() ? LineOr(LoadSettings(), kStyleLine, kDefaultStyle)
                                              : std::string(kDefaultStyle);
    ApplyStyle(style);
    return style;
}

void TParameters::SetStyle(const std::string& name) {
    error_ = 0;
    if (SettingsExist()) {
        auto lines = LoadSettings();
        if (lines.size() > kStyleLine) lines[kStyleLine] = name;
        SaveSettings(lines);
    }
    ApplyStyle(name);
}

int32_t TParameters::GetSessionDuration() {
    error_ = 0;
    if (!SettingsExist()) return 0;
    const auto lines = LoadSettings();
    if (lines.size() <= kSessionDurationLine) return 0;
    return ParseDecimal(lines[kSessionDurationLine]).value_or(0);
}

void TParameters::SetSessionDuration(int32_t code) {
    Log(TraceLine("Start", kTraceSetSessionDuration));
    error_ = 0;
    auto lines = LoadSettings();
    if (lines.size() < kSessionDurationLine) {
        error_ = kErrorSettingsCorrupted;
        return;
    }
    if (lines.size() == kSessionDurationLine)
        lines.push_back(std::to_string(code));
    else
        lines[kSessionDurationLine] = std::to_string(code);
    SaveSettings(lines);
    Log(TraceLine("End", kTraceSetSessionDuration));
}

SessionSigner& TParameters::Signer() const {
    if (sessionSigner_ == nullptr) throw SettingsError("The password session has no master key pair to sign it");
    return *sessionSigner_;
}

void TParameters::CreateSession(const std::string& password, int32_t code) {
    Log(TraceLine("Start", kTraceCreateSession));
    error_ = 0;
    SessionSigner& signer = Signer();
    TConverter converter;
    SecureBytes share1(Utf16Length(password));
    if (share1.size() > kMaxPasswordLength) {
        error_ = kConverterTooLong;
        return;
    }
    converter.StringToBytes(password, share1);
    SecureBytes pad(share1.size());
    std::array<uint8_t, kSessionIdBytes> id{};
    RandomClass random;
    if (!pad.empty()) random.GetBytes(static_cast<uint32_t>(pad.size()), pad.data());
    random.GetBytes(kSessionIdBytes, id.data());
    if (random.GetError() != 0) {
        error_ = random.GetError();
        return;
    }
    for (size_t i = 0; i < share1.size(); ++i) share1[i] ^= pad[i];
    std::string idText = converter.BytesToHex(id);
    std::vector<std::string> lines = {idText, "", DateTime::Now().Format(kSessionStartForm), std::to_string(code)};
    std::vector<uint8_t> signature;
    if (const int32_t failure = signer.Sign(password, SignedSessionData(lines), signature)) {
        error_ = failure;
        return;
    }
    lines.push_back(converter.BytesToHex(signature));
    session_->Open(std::move(share1), std::move(pad), std::move(idText), code, lines);
    LoadSession();
    Log(TraceLine("End", kTraceCreateSession));
}

void TParameters::LoadSession() {
    Log(TraceLine("Start", kTraceLoadSession));
    error_ = 0;
    session_->Reload();
    Log(TraceLine("End", kTraceLoadSession));
}

bool TParameters::IsSessionValid() {
    Log(TraceLine("Start", kTraceIsSessionValid));
    error_ = 0;
    SessionSigner& signer = Signer();
    std::vector<std::string> lines;
    bool valid = false;
    if (!ReadLineFile(sessionFile_, lines) && lines.size() >= kSessionLines && session_->IsOpenAs(lines[0])) {
        if (const auto signature = DecodeSessionSignature(lines[kSessionSignatureLine])) {
            if (const int32_t failure = signer.Verify(SignedSessionData(lines), *signature, valid)) {
                error_ = failure;
                return false;
            }
        }
    }
    Log(TraceLine("End", kTraceIsSessionValid));
    return valid;
}

std::string TParameters::GetSessionPassword() {
    Log(TraceLine("Start", kTraceGetSessionPassword));
    error_ = 0;
    std::string password = EightBitText(session_->Password());
    Log(TraceLine("End", kTraceGetSessionPassword));
    return password;
}

void TParameters::ClearSessionShare1() { session_->ClearShare1(); }

void TParameters::ClearSessionShare2() { session_->ClearShare2(); }

bool TParameters::EndSessionIfExpired() { return session_->EndIfExpired(); }

std::string TParameters::HashMasterPassword(const std::string& password) {
    error_ = 0;
    // The password's 8-bit form, at most 255 characters, and the zero that ends it.
    SecureBytes text(kMaxPasswordLength + 1, 0);
    TConverter converter;
    converter.StringToBytes(password, std::span(text).first(kMaxPasswordLength));
    if (converter.GetError() != 0) {
        error_ = converter.GetError();
        return "";
    }
    uint8_t digest[32];
    WipeOnExit wipeDigest(digest);
    TSHA3Hash hash(256, TSHA3Hash::kSHA3);
    if (hash.HashString(reinterpret_cast<const char*>(text.data()), digest) != 0) {
        error_ = hash.GetError();
        return "";
    }
    std::string hex = converter.BytesToHex(digest);
    if (converter.GetError() != 0) error_ = converter.GetError();
    return hex;
}

bool TParameters::IsMasterPassword(const std::string& password) {
    const std::string stored = GetPasswordHash();
    const std::string typed = HashMasterPassword(password);
    return !typed.empty() && typed.size() == stored.size() &&
           ConstantTimeEqual(typed.data(), stored.data(), typed.size());
}

void TParameters::CreateSettingsFile(const std::string& password, int32_t language, const std::string& email,
                                     const std::string& recoveryEmail) {
    Log(TraceLine("Start", kTraceCreateSettingsFile));
    const std::string hash = HashMasterPassword(password);
    if (hash.empty()) return;
    SaveSettings({hash, std::to_string(language), "0", email, recoveryEmail, std::string(kDefaultStyle), "0"});
    Log(TraceLine("End", kTraceCreateSettingsFile));
}

void TParameters::ChangePassword(const std::string& newPassword) {
    Log(TraceLine("Start", kTraceChangePassword));
    const std::string hash = HashMasterPassword(newPassword);
    if (hash.empty()) return;
    auto lines = LoadSettings();
    if (!lines.empty()) lines[0] = hash;
    SaveSettings(lines);
    Log(TraceLine("End", kTraceChangePassword));
}

bool TParameters::KeyFilesExist() const {
    namespace fs = std::filesystem;
    for (const auto folder : kKeyFolders) {
        std::error_code error;
        for (fs::directory_iterator it(dataDir_ + std::string(folder), error), end; !error && it != end;
             it.increment(error)) {
            std::error_code ignored;
            if (it->path().extension() == ".priv" && it->is_regular_file(ignored)) return true;
        }
    }
    return false;
}

void TParameters::CreateSalt() {
    uint8_t salt[kSaltBytes];
    WipeOnExit wipeSalt(salt);
    RandomClass random;
    random.GetBytes(kSaltBytes, salt);
    if (random.GetError() != 0) {
        error_ = random.GetError();
        return;
    }
    TConverter converter;
    std::string text = converter.BytesToHex(salt);
    if (converter.GetError() != 0) {
        error_ = converter.GetError();
        return;
    }
    if (const auto error = WriteLineFile(saltFile_, {text}, {.mode = kSaltFileMode}))
        throw SettingsError("Cannot create file \"" + saltFile_ + "\". " + error.message());
    saltCache_ = std::move(text);
}

void TParameters::EnsureSalt() {
    Log(TraceLine("Start", kTraceEnsureSalt));
    error_ = 0;
    if (FileExists(saltFile_)) {
        saltCache_.clear();
        GetSalt();
    } else if (!firstRun_ && KeyFilesExist()) {
        error_ = kErrorSaltMissingWithKeys;
        return;
    } else {
        CreateSalt();
        if (error_ != 0) return;
    }
    ::chmod(saltFile_.c_str(), kSaltFileMode);  // read-only again at every start; a failure changes nothing
    Log(TraceLine("End", kTraceEnsureSalt));
}

std::string TParameters::GetSalt() {
    Log(TraceLine("Start", kTraceGetSalt));
    error_ = 0;
    std::string salt;
    if (FileExists(saltFile_)) {
        // Read once: later calls give the cached text even if the file changes.
        if (saltCache_.empty()) {
            std::vector<std::string> lines;
            if (const auto error = ReadLineFile(saltFile_, lines))
                throw SettingsError("Cannot open file \"" + saltFile_ + "\". " + error.message());
            if (!lines.empty()) saltCache_ = lines[0];
        }
        salt = saltCache_;
    }
    Log(TraceLine("End", kTraceGetSalt));
    return salt;
}

std::string TParameters::GetMacAddress() {
    Log(TraceLine("Start", kTraceGetMacAddress));
    error_ = 0;
    std::string text;
    for (const auto& adapter : adapterLister_())
        if (Qualifies(adapter)) text = HardwareAddressText(adapter.hardwareAddress);
    Log(TraceLine("End", kTraceGetMacAddress));
    return text;
}

std::string TParameters::GetMachineId() {
    Log(TraceLine("Start", kTraceGetMachineId));
    const std::string address = GetMacAddress();
    error_ = 0;
    TConverter converter;
    std::vector<uint8_t> bytes(Utf16Length(address));
    converter.StringToBytes(address, bytes);
    uint8_t digest[32];
    TSHA3Hash hash(256, TSHA3Hash::kSHA3);
    if (hash.Hash(bytes.data(), static_cast<uint32_t>(bytes.size()), digest) != 0) {
        error_ = hash.GetError();
        return "";
    }
    std::string id = converter.BytesToBase64Url(digest);
    if (converter.GetError() != 0) {
        error_ = converter.GetError();
        return "";
    }
    Log(TraceLine("End", kTraceGetMachineId));
    return id;
}

void TParameters::OpenLog() {
    error_ = 0;
    firstShowPending_ = true;
    std::lock_guard lock(logMutex_);
    if (FileExists(logFile_)) {
        std::vector<std::string> earlier;
        if (const auto error = ReadLineFile(logFile_, earlier))
            throw SettingsError("Cannot open file \"" + logFile_ + "\". " + error.message());
        // Lines logged before the log was open come after the day's earlier runs, not instead of them.
        if (logState_ == LogState::NotOpened) earlier.insert(earlier.end(), logLines_.begin(), logLines_.end());
        logLines_ = std::move(earlier);
        logBytes_ = -1;  // written whole at the next save, in the log's own form
    } else {
        if (const auto error = WriteLineFile(logFile_, {}, {.sync = false}))
            throw SettingsError("Cannot create file \"" + logFile_ + "\". " + error.message());
        if (logState_ == LogState::Closed) logLines_.clear();
        logBytes_ = 0;
    }
    logWritten_ = 0;
    logState_ = LogState::Open;
}

void TParameters::AppendDatedLine(std::string_view label) {
    const DateTime now = DateTime::Now();
    logLines_.push_back(std::string(label) + now.Format(kDayForm) + " " + now.Format(kTimeForm));
}

void TParameters::LogOpened() {
    error_ = 0;
    std::lock_guard lock(logMutex_);
    AppendDatedLine(CurrentLanguage().Get(Text::logOpened));
    SaveLogLocked(true);
}

void TParameters::Log(const std::string& line) {
    std::lock_guard lock(logMutex_);
    if (logState_ == LogState::Closed) return;
    logLines_.push_back(line);
    SaveLogLocked(false);
}

void TParameters::Trace(std::string_view word, int number) { Log(TraceLine(word, number)); }

void TParameters::CloseLog() {
    error_ = 0;
    std::lock_guard lock(logMutex_);
    AppendDatedLine(CurrentLanguage().Get(Text::logClosed));
    logLines_.push_back("********");
    SaveLogLocked(false);
    if (session_->Close()) {
        error_ = kErrorCannotDelete;
        return;
    }
    logLines_.clear();
    logState_ = LogState::Closed;
}

std::vector<std::string> TParameters::GetLogLines() const {
    std::lock_guard lock(logMutex_);
    return logLines_;
}

// The file ends up holding every line of logLines_, as a whole rewrite would leave it; when it already
// holds the earlier ones, only the new lines are appended. Nothing is written before the log is open:
// the file may hold lines of the day's earlier runs that are not loaded yet.
void TParameters::SaveLogLocked(bool createWhenMissing) {
    if (logState_ != LogState::Open) return;
    const off_t size = FileSize(logFile_);
    if (size < 0 && !createWhenMissing) return;
    std::error_code error;
    if (size >= 0 && size == logBytes_) {
        const std::vector<std::string> fresh(logLines_.begin() + static_cast<ptrdiff_t>(logWritten_), logLines_.end());
        error = AppendLineFile(logFile_, fresh);
    } else {
        error = WriteLineFile(logFile_, logLines_, {.sync = false});
    }
    if (error) {
        logBytes_ = -1;
        throw SettingsError("Cannot write file \"" + logFile_ + "\". " + error.message());
    }
    logWritten_ = logLines_.size();
    logBytes_ = FileSize(logFile_);
}

std::vector<std::string> TParameters::SplitAddresses(const std::string& text) {
    error_ = 0;
    std::vector<std::string> items;
    size_t start = 0;
    for (size_t semicolon = text.find(';'); semicolon != std::string::npos; semicolon = text.find(';', start)) {
        items.push_back(text.substr(start, semicolon - start));
        start = semicolon + 1;
    }
    return items;
}

std::string TParameters::JoinAddresses(const std::vector<std::string>& addresses) {
    error_ = 0;
    std::string text;
    for (const auto& address : addresses) text += address + "; ";
    return text;
}

void LogLine(const std::string& line) {
    if (AppParameters != nullptr) AppParameters->Log(line);
}

void Trace(std::string_view word, int number) {
    if (AppParameters != nullptr) AppParameters->Trace(word, number);
}

}  // namespace juv
