/*
 * Implements the run's settings object. The constructor builds every path under the data root,
 * creates the Parameters, Log and attachment folders, and removes what an earlier run left behind.
 * The accessors then read and write the settings file's lines by position, while the session, salt
 * and log work is handed to SignedSession, SaltFile and DailyLog. Most public methods first reset
 * error_ to 0 and leave a failure code there. Traced methods write "Start N" on entry but call
 * End() only on their normal exit, so an early failure return leaves a Start line with no End
 * line.
 */
#include "services/Parameters.h"

#include <array>
#include <charconv>
#include <filesystem>
#include <optional>

#include "crypto/FileIO.h"
#include "crypto/SHA3Hash.h"
#include "crypto/SecureMemory.h"
#include "platform/DataRoot.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Text.h"
#include "services/Converter.h"
#include "services/ErrorManagement.h"
#include "services/Language.h"
#include "services/OperationTrace.h"
#include "services/Version.h"

namespace juv {

// Null until something assigns it; nothing in this file sets it.
TParameters* AppParameters = nullptr;

namespace {

// Reported when today's log or the session file cannot be deleted (SetAgreementAnswer, CloseLog).
constexpr int32_t kErrorCannotDelete = -12344;

constexpr size_t kLanguageLine = 1;
constexpr size_t kUserEmailLine = 3;
constexpr size_t kRecoveryEmailLine = 4;
constexpr size_t kStyleLine = 5;
constexpr size_t kSessionDurationLine = 6;

constexpr std::string_view kParametersFolder = "Parameters/";
constexpr std::string_view kSettingsFileName = "juv_parameters.txt";
constexpr std::string_view kDefaultStyle = "Windows";
constexpr std::string_view kTempFilePrefix = "__juv__";
// Numbers passed to OperationTrace, so each traced method writes its own "Start N" and "End N"
// pair.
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

constexpr std::string_view kNoAddress = "0.0.0.0";
// Where the two certificate stores keep their private-key files, "<UID>.priv".
constexpr std::array<std::string_view, 2> kKeyFolders = {"JUVCert/", "MailsCert/"};

// Returns true when the folder had to be created.
bool CreateFolder(const std::string& path) {
    // CreatePrivateFolder reports failure through its returned error code. That error becomes a
    // thrown SettingsError, so a folder that cannot be created aborts the constructor.
    bool created = false;
    if (const auto error = CreatePrivateFolder(path, created))
        throw SettingsError("Unable to create the directory " + path + ": " + error.message());
    return created;
}

// A decimal integer, optionally signed, and nothing else.
std::optional<int32_t> ParseDecimal(std::string_view text) {
    // from_chars does not accept a leading '+', so one is stripped first. "+7" gives 7; "7x" fails
    // because end stops short; "" or "+" fails; a value beyond int32_t fails with
    // result_out_of_range.
    if (text.starts_with('+')) text.remove_prefix(1);
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string HardwareAddressText(const std::vector<uint8_t>& address) {
    // Each byte becomes two digits, high nibble first, joined by '-': {0x0A, 0x1B} gives "0A-1B".
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (const uint8_t byte : address) {
        if (!text.empty()) text += '-';
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

// The code of the settings file's language line; English without the file or the line. A line that is
// not a number gives English too, and says so (damaged).
int32_t LanguageCode(const SettingsFile& settings, bool& damaged) {
    // Reset first so that a missing file or line reports no damage.
    damaged = false;
    if (!settings.Exists()) return kLanguageEnglish;
    const auto lines = settings.Read();
    if (lines.size() <= kLanguageLine) return kLanguageEnglish;
    const auto parsed = ParseDecimal(lines[kLanguageLine]);
    damaged = !parsed;
    return parsed.value_or(kLanguageEnglish);
}

bool Qualifies(const NetworkAdapter& adapter) {
    return !adapter.hardwareAddress.empty() && !adapter.ipv4Addresses.empty() &&
           adapter.ipv4Addresses.front() != kNoAddress;
}

}  // namespace

// These initializers use earlier members (parametersDir_ uses dataDir_, settings_ uses
// parametersDir_). They work only because the header declares the members in this same order;
// reordering the declarations would read empty strings.
TParameters::TParameters()
    : dataDir_(GetAppDataRoot() + "/JUV/"),
      parametersDir_(dataDir_ + std::string(kParametersFolder)),
      logDir_(parametersDir_ + "Log/"),
      attachmentsDir_(dataDir_ + "PJ/"),
      versionText_(FileVersionText(GetFileVersion())),
      settings_(parametersDir_ + std::string(kSettingsFileName)),
      // The day is fixed at start: a run that passes midnight keeps its first day's file.
      log_(logDir_ + "juv_" + DateTime::Now().Format(kDayForm) + ".log"),
      session_(parametersDir_ + "juv_param.txt"),
      salt_(parametersDir_ + "juv_salt.txt") {
    // True only when Parameters/ did not exist yet; Log/ is created after it because it lies
    // inside it.
    firstRun_ = CreateFolder(parametersDir_);
    CreateFolder(logDir_);
    CreateFolder(attachmentsDir_);
    // Both sweeps run before anything of this run is written in these folders.
    DeleteTempFiles();
    DeleteStaleOutputs();
}

void TParameters::DeleteTempFiles() {
    namespace fs = std::filesystem;
    std::error_code error;
    // Iteration stops at the first error, so a missing or unreadable folder deletes nothing.
    // Entries that are folders are skipped.
    for (fs::directory_iterator it(parametersDir_, error), end; !error && it != end; it.increment(error)) {
        if (!it->path().filename().string().starts_with(kTempFilePrefix)) continue;
        std::error_code ignored;
        if (!it->is_directory(ignored)) fs::remove(it->path(), ignored);
    }
}

// Outputs are made through TempOutputFile in this folder (settings, salt, session, recovery and
// accounts files, the containers of a mail being sent) and the log's; the certificate stores sweep their
// own folders (TCertManager), which hold a file per correspondent's certificate: a start does not list
// them. The mail stores and the attachments folder create their files whole under their own names, and
// plain outputs go to the private temporary folders, emptied apart: so the start never walks the stored
// mails either.
void TParameters::DeleteStaleOutputs() {
    RemoveStaleOutputs(parametersDir_);
    RemoveStaleOutputs(logDir_);
}

std::string TParameters::GetErrorMessage() const { return GetErrorText(GetError()); }

void TParameters::SetAgreementAnswer(bool accepted) {
    error_ = 0;
    // Clearing firstRun_ also changes EnsureSalt: after that, a missing salt with existing key
    // files is refused rather than recreated.
    if (accepted) {
        firstRun_ = false;
        return;
    }
    if (!log_.DeleteFile()) error_ = kErrorCannotDelete;
}

void TParameters::ApplyStyle(const std::string& name) const {
    if (styleApplier_) styleApplier_(name);
}

std::string TParameters::GetPasswordHash() {
    error_ = 0;
    return settings_.Line(0, "");
}

int32_t TParameters::GetLanguage() {
    bool damaged = false;
    const int32_t code = LanguageCode(settings_, damaged);
    // A damaged file must not stop the start.
    error_ = damaged ? kErrorSettingsCorrupted : 0;
    // The code is applied even when the line was damaged, in which case it is English.
    CurrentLanguage().SetLanguage(code);
    return code;
}

// Static, so it builds its own SettingsFile on the same path as the constructor without creating
// folders or sweeping. Any std::exception from reading gives English.
int32_t TParameters::StoredLanguage() {
    bool damaged = false;
    try {
        return LanguageCode(
            SettingsFile(GetAppDataRoot() + "/JUV/" + std::string(kParametersFolder) + std::string(kSettingsFileName)),
            damaged);
    } catch (const std::exception&) {
        return kLanguageEnglish;
    }
}

void TParameters::SetLanguage(int32_t code) {
    error_ = 0;
    // Without a settings file only the in-memory language changes; SetStyle behaves the same way.
    if (settings_.Exists()) settings_.SetLine(kLanguageLine, std::to_string(code));
    CurrentLanguage().SetLanguage(code);
}

std::string TParameters::GetUserEmail() {
    error_ = 0;
    return settings_.Line(kUserEmailLine, "");
}

std::string TParameters::GetRecoveryEmail() {
    error_ = 0;
    return settings_.Line(kRecoveryEmailLine, "");
}

void TParameters::SetRecoveryEmail(const std::string& address) {
    error_ = 0;
    settings_.SetLine(kRecoveryEmailLine, address);
}

std::string TParameters::GetStyle() {
    error_ = 0;
    const std::string style = settings_.Exists() ? settings_.Line(kStyleLine, kDefaultStyle)
                                                 : std::string(kDefaultStyle);
    ApplyStyle(style);
    return style;
}

void TParameters::SetStyle(const std::string& name) {
    error_ = 0;
    if (settings_.Exists()) settings_.SetLine(kStyleLine, name);
    ApplyStyle(name);
}

int32_t TParameters::GetSessionDuration() {
    error_ = 0;
    if (!settings_.Exists()) return 0;
    const auto lines = settings_.Read();
    if (lines.size() <= kSessionDurationLine) return 0;
    return ParseDecimal(lines[kSessionDurationLine]).value_or(0);
}

void TParameters::SetSessionDuration(int32_t code) {
    OperationTrace trace(log_, kTraceSetSessionDuration);
    error_ = 0;
    auto lines = settings_.Read();
    // With fewer than six lines the file is treated as damaged. With exactly six, the code becomes
    // a seventh line; with seven or more, lines[6] is replaced. For example, a seven-line file
    // keeps its length.
    if (lines.size() < kSessionDurationLine) {
        error_ = kErrorSettingsCorrupted;
        return;
    }
    if (lines.size() == kSessionDurationLine)
        lines.push_back(std::to_string(code));
    else
        lines[kSessionDurationLine] = std::to_string(code);
    settings_.Write(lines);
    trace.End();
}

void TParameters::CreateSession(const std::string& password, int32_t code) {
    OperationTrace trace(log_, kTraceCreateSession);
    error_ = 0;
    // A nonzero code leaves the session unloaded and the open listener uncalled.
    if (const int32_t failure = session_.Create(password, code)) {
        error_ = failure;
        return;
    }
    // The nested LoadSession writes its own Start 142/End 142 pair inside this operation's pair.
    LoadSession();
    trace.End();
    // Called after End and only on success.
    if (sessionOpenListener_) sessionOpenListener_();
}

void TParameters::LoadSession() {
    OperationTrace trace(log_, kTraceLoadSession);
    error_ = 0;
    session_.Reload();
    trace.End();
}

bool TParameters::IsSessionValid() {
    OperationTrace trace(log_, kTraceIsSessionValid);
    error_ = 0;
    bool valid = false;
    // On a failure valid stays false and the code is kept.
    if (const int32_t failure = session_.Verify(valid)) {
        error_ = failure;
        return false;
    }
    trace.End();
    return valid;
}

Wiped<std::string> TParameters::GetSessionPassword() {
    OperationTrace trace(log_, kTraceGetSessionPassword);
    error_ = 0;
    Wiped<std::string> password = session_.Password();
    trace.End();
    return password;
}

void TParameters::ClearSessionShare1() { session_.ClearShare1(); }

void TParameters::ClearSessionShare2() { session_.ClearShare2(); }

bool TParameters::EndSessionIfExpired() { return session_.EndIfExpired(); }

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
    // Clears the digest on every return path.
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
    // An empty hash (a failed hashing) is never accepted. The size check comes first, so
    // ConstantTimeEqual reads both buffers only over the same length.
    return !typed.empty() && typed.size() == stored.size() &&
           ConstantTimeEqual(typed.data(), stored.data(), typed.size());
}

void TParameters::CreateSettingsFile(const std::string& password, int32_t language, const std::string& email,
                                     const std::string& recoveryEmail, StagedFiles* staged) {
    OperationTrace trace(log_, kTraceCreateSettingsFile);
    const std::string hash = HashMasterPassword(password);
    // HashMasterPassword has already set error_. Nothing is written, and no End line follows.
    if (hash.empty()) return;
    settings_.Write({hash, std::to_string(language), "0", email, recoveryEmail, std::string(kDefaultStyle), "0"},
                    staged);
    trace.End();
}

void TParameters::ChangePassword(const std::string& newPassword, StagedFiles* staged) {
    OperationTrace trace(log_, kTraceChangePassword);
    const std::string hash = HashMasterPassword(newPassword);
    if (hash.empty()) return;
    settings_.SetLine(0, hash, staged);
    trace.End();
}

bool TParameters::KeyFilesExist() const {
    namespace fs = std::filesystem;
    // True at the first regular ".priv" file in either folder; a folder that cannot be listed
    // counts as empty.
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

void TParameters::EnsureSalt() {
    OperationTrace trace(log_, kTraceEnsureSalt);
    error_ = 0;
    // An existing salt is reloaded and read. The nested GetSalt writes a 156 pair and resets
    // error_ to 0.
    if (salt_.Exists()) {
        salt_.Reload();
        GetSalt();
    } else if (!firstRun_ && KeyFilesExist()) {
        error_ = kErrorSaltMissingWithKeys;
        return;
    } else if (const int32_t failure = salt_.Create()) {
        error_ = failure;
        return;
    }
    // Reached both for an existing salt and for a newly created one.
    salt_.KeepReadOnly();  // read-only again at every start
    trace.End();
}

std::string TParameters::GetSalt() {
    OperationTrace trace(log_, kTraceGetSalt);
    error_ = 0;
    std::string salt = salt_.Read();
    trace.End();
    return salt;
}

std::string TParameters::GetMacAddress() {
    OperationTrace trace(log_, kTraceGetMacAddress);
    error_ = 0;
    std::string text;
    // Every qualifying adapter overwrites text, so the last one in the list wins.
    for (const auto& adapter : adapterLister_())
        if (Qualifies(adapter)) text = HardwareAddressText(adapter.hardwareAddress);
    trace.End();
    return text;
}

std::string TParameters::GetMachineId() {
    OperationTrace trace(log_, kTraceGetMachineId);
    const std::string address = GetMacAddress();
    // Reset after GetMacAddress, which clears error_ on its own as well.
    error_ = 0;
    TConverter converter;
    std::vector<uint8_t> bytes(Utf16Length(address));
    converter.StringToBytes(address, bytes);
    uint8_t digest[32];
    TSHA3Hash hash(256, TSHA3Hash::kSHA3);
    // A failure returns "" without End; the digest is not wiped here, unlike in
    // HashMasterPassword.
    if (hash.Hash(bytes.data(), static_cast<uint32_t>(bytes.size()), digest) != 0) {
        error_ = hash.GetError();
        return "";
    }
    std::string id = converter.BytesToBase64Url(digest);
    if (converter.GetError() != 0) {
        error_ = converter.GetError();
        return "";
    }
    trace.End();
    return id;
}

void TParameters::OpenLog() {
    error_ = 0;
    // Marks that the first showing is still to come each time the log is opened.
    firstShowPending_ = true;
    log_.Open();
}

void TParameters::LogOpened() {
    error_ = 0;
    log_.LogOpened();
}

void TParameters::Log(const std::string& line) { log_.Log(line); }

// The session ends under the log's lock, so that no line follows the closing ones.
void TParameters::CloseLog() {
    error_ = 0;
    // log_.Close runs the lambda under its lock, and the lambda reports success when
    // session_.Close() returns false. A false result from log_.Close sets -12344.
    if (!log_.Close([this] { return !session_.Close(); })) error_ = kErrorCannotDelete;
}

std::vector<std::string> TParameters::GetLogLines() const { return log_.GetLines(); }

std::vector<std::string> TParameters::SplitAddresses(const std::string& text) {
    error_ = 0;
    std::vector<std::string> items;
    size_t start = 0;
    // Only text ended by ';' becomes an item and items are not trimmed. "a; b;c" gives "a" and "
    // b"; "" gives nothing.
    for (size_t semicolon = text.find(';'); semicolon != std::string::npos; semicolon = text.find(';', start)) {
        items.push_back(text.substr(start, semicolon - start));
        start = semicolon + 1;
    }
    return items;
}

std::string TParameters::JoinAddresses(const std::vector<std::string>& addresses) {
    error_ = 0;
    std::string text;
    // {"a","b"} gives "a; b; ". Splitting that again gives "a" and " b", and drops the final
    // space.
    for (const auto& address : addresses) text += address + "; ";
    return text;
}

}  // namespace juv
