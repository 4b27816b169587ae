/*
 * Keeps the mail accounts as a list of owned Account objects and stores them in one AES-256-CBC
 * file as lines: a count, then eight lines per account in ToStringList's order. The key comes from
 * the master store's derivation of a password and salt, or from hex text. LoadAccounts decrypts
 * the file, parses it with ReadAccounts and fills the list; SaveAccounts rebuilds the lines and
 * encrypts them. Each public operation clears error_, opens an OperationTrace and ends it only on
 * success. Plaintext lives in SecureBytes or in texts wiped after use.
 */
#include "mail/AccountManagement.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <optional>

#include "crypto/AES.h"
#include "crypto/AESClass.h"
#include "crypto/FileIO.h"
#include "pki/CertManagement.h"
#include "platform/Exception.h"
#include "platform/LineFile.h"
#include "platform/Text.h"
#include "services/Converter.h"
#include "services/ErrorManagement.h"
#include "services/OperationTrace.h"

namespace juv {

namespace {

// Operation numbers given to OperationTrace; IndexOf and FindAccount share Find but log under
// their own numbers.
constexpr int kTraceAdd = 1;
constexpr int kTraceDelete = 2;
constexpr int kTraceModify = 3;
constexpr int kTraceIndexOf = 4;
constexpr int kTraceLoad = 6;
constexpr int kTraceSave = 7;
constexpr int kTraceFind = 8;
constexpr int kTraceSetCurrent = 10;
constexpr int kTraceEncryptFile = 20;
constexpr int kTraceDecryptFile = 21;
constexpr int kTraceDecryptFileWithKey = 22;

// Address, password, server type, incoming server, incoming port, SMTP server, SMTP port, creation
// date.
constexpr size_t kLinesPerAccount = 8;
constexpr uint32_t kAES256 = 2;
constexpr size_t kKeyBytes = 32;
// Owner read-only, set when the file is written and again after each load.
constexpr mode_t kAccountsFileMode = 0400;
// Far above 100 accounts of long fields: anything bigger is not an accounts file.
constexpr int64_t kMaxFileBytes = 16 << 20;

// Each field is one line of the file, so a line break inside one would shift every later field.
bool HoldsNoLineBreak(const std::string& text) { return text.find_first_of("\r\n") == std::string::npos; }
bool IsPort(int32_t port) { return port >= 1 && port <= 65535; }

// The day number with up to 15 significant digits and a ".", whatever the locale.
std::string DateText(const DateTime& date) {
    char text[32];
    // Precision 15 keeps the fraction of a day: 45123.25 is written as it is.
    const auto end = std::to_chars(text, text + sizeof text, date.Days(), std::chars_format::general, 15).ptr;
    return std::string(text, end);
}

int32_t ReadInteger(const std::string& text) {
    int32_t value = 0;
    // The whole text must be the number: '', ' 7', '+7', '7x' and anything outside int32 all
    // throw.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        throw MailError("'" + PrintableText(text) + "' is not a valid integer value");
    return value;
}

// Either decimal separator: a file written under a locale with a comma reads anywhere.
DateTime ReadDate(std::string text) {
    // '45123,25' becomes '45123.25'.
    std::replace(text.begin(), text.end(), ',', '.');
    double days = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), days);
    // A text that parses but that FromDays refuses throws too.
    const std::optional<DateTime> date = error == std::errc() && end == text.data() + text.size() && !text.empty()
                                             ? DateTime::FromDays(days)
                                             : std::nullopt;
    if (!date) throw MailError("'" + PrintableText(text) + "' is not a valid floating point value");
    return *date;
}

SecureBytes PlainForm(const std::vector<std::string>& lines) {
    std::string bytes = LineFileBytes(lines);
    SecureBytes plain(bytes.begin(), bytes.end());
    // The temporary text is wiped once its bytes are in the wiping vector.
    SecureWipe(bytes.data(), bytes.size());
    return plain;
}

std::vector<std::string> PlainLines(const SecureBytes& plain) {
    // The lines come back as plain texts; the caller wipes them.
    return LineFileLines(std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()));
}

// The bytes become the file only once all of them are on the disk, read-only: a crash or a full disk
// leaves the previous file as it was.
bool ReplaceFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    TempOutputFile out(path.c_str(), OutputOptions{.mode = kAccountsFileMode, .sync = true});
    // Commit runs only after every byte is written; any failing step gives false.
    return out && out.file().WriteAll(bytes.data(), bytes.size()) && out.Commit();
}

int32_t ReadFile(const std::string& path, std::vector<uint8_t>& out) {
    CFile file(path.c_str(), "rb");
    // -1 stands for a file that did not open; it and a size over kMaxFileBytes both give
    // kAESFileFailed.
    const int64_t size = file ? file.Size() : -1;
    if (size < 0 || size > kMaxFileBytes) return kAESFileFailed;
    out.resize(static_cast<size_t>(size));
    // An empty file reads as zero bytes and returns 0.
    return file.ReadFull(out.data(), out.size()) == out.size() ? 0 : kAESFileFailed;
}

// Every account of the plain form's lines, up to a number that does not read (thrown after them).
std::vector<std::unique_ptr<Account>> ReadAccounts(const std::vector<std::string>& lines,
                                                   std::optional<MailError>& failure) {
    std::vector<std::unique_ptr<Account>> accounts;
    try {
        // No lines means no accounts; a negative count reads none.
        const int32_t count = lines.empty() ? 0 : ReadInteger(lines[0]);
        for (size_t i = 0; i < static_cast<size_t>(std::max(count, 0)); ++i) {
            const size_t first = kLinesPerAccount * i + 1;
            if (lines.size() <= first + kLinesPerAccount - 1) break;
            const auto line = [&](size_t n) -> const std::string& { return lines[first + n]; };
            // The new-message count is not stored in the file and starts at 0.
            accounts.push_back(std::make_unique<Account>(line(0), line(1), ReadInteger(line(2)), line(3),
                                                         ReadInteger(line(4)), line(5), ReadInteger(line(6)),
                                                         ReadDate(line(7)), 0));
        }
    } catch (const MailError& e) {
        // Accounts built before the failing line stay in the result.
        failure = e;
    }
    return accounts;
}

}  // namespace

// The incoming server and port go to the IMAP fields or the type1 fields by server type; for any
// other type they are dropped, and IsStorable then refuses the account.
Account::Account(std::string address, std::string password, int32_t serverType, std::string incomingServer,
                 int32_t incomingPort, std::string smtpServer, int32_t smtpPort, DateTime creationDate,
                 int32_t newMessageCount)
    : address_(std::move(address)),
      password_(std::move(password)),
      serverType_(serverType),
      smtpServer_(std::move(smtpServer)),
      smtpPort_(smtpPort),
      creationDate_(creationDate),
      newMessageCount_(newMessageCount) {
    if (serverType == kServerTypeImap) {
        imapServer_ = std::move(incomingServer);
        imapPort_ = incomingPort;
    } else if (serverType == kServerTypeOther) {
        type1Server_ = std::move(incomingServer);
        type1Port_ = incomingPort;
    }
}

std::string Account::GetErrorMessage() const { return GetErrorText(error_); }

std::vector<std::string> Account::ToStringList() const {
    // Any type but kServerTypeOther writes the IMAP fields.
    const bool imap = serverType_ != kServerTypeOther;
    // The password is in the list as plain text; SaveAccounts wipes the list after use.
    return {address_,
            password_.get(),
            std::to_string(serverType_),
            imap ? imapServer_ : type1Server_,
            std::to_string(imap ? imapPort_ : type1Port_),
            smtpServer_,
            std::to_string(smtpPort_),
            DateText(creationDate_)};
}

bool Account::IsStorable() const {
    if (serverType_ != kServerTypeImap && serverType_ != kServerTypeOther) return false;
    // Both incoming servers are checked, the unused one too, but the port only of the active type.
    for (const std::string* text : {&address_, &password_.get(), &imapServer_, &type1Server_, &smtpServer_})
        if (!HoldsNoLineBreak(*text)) return false;
    return IsPort(serverType_ == kServerTypeImap ? imapPort_ : type1Port_) && IsPort(smtpPort_);
}

AccountManagement::AccountManagement(const std::string& parametersDir, TCertManager& masterStore, LogSink& log)
    : accountsFile_(parametersDir + std::string(kAccountsFileName)), masterStore_(masterStore), log_(log) {}

std::string AccountManagement::GetErrorMessage() const { return GetErrorText(error_); }

int32_t AccountManagement::AddAccount(std::unique_ptr<Account>&& account) {
    error_ = 0;
    OperationTrace trace(log_, kTraceAdd);
    // Checks in this order: null, full list, address already listed, not storable.
    if (!account) return Fail(kAccountNull);
    if (accounts_.size() >= kMaxAccounts) return Fail(kAccountsFull);
    if (IndexOf(account->GetAddress()) >= 0) return Fail(kAccountExists);
    if (!account->IsStorable()) return Fail(kAccountInvalid);
    accounts_.push_back(std::move(account));
    trace.End();
    return 0;
}

std::unique_ptr<Account> AccountManagement::DeleteAccount(const std::string& address) {
    error_ = 0;
    OperationTrace trace(log_, kTraceDelete);
    if (accounts_.empty()) {
        Fail(kAccountsEmpty);
        return nullptr;
    }
    std::unique_ptr<Account> removed;
    // An empty or unknown address returns null with error_ 0; a found account passes to the
    // caller.
    const int32_t index = address.empty() ? -1 : IndexOf(address);
    if (index >= 0) {
        removed = std::move(accounts_[static_cast<size_t>(index)]);
        accounts_.erase(accounts_.begin() + index);
    }
    trace.End();
    return removed;
}

int32_t AccountManagement::ModifyAccount(const Account& source, int32_t index) {
    error_ = 0;
    OperationTrace trace(log_, kTraceModify);
    Account* target = GetAccount(index);
    // GetAccount has set kAccountNotListed for a bad index.
    if (target == nullptr) return error_;
    if (!source.IsStorable()) return Fail(kAccountInvalid);
    target->SetAddress(source.GetAddress());
    target->SetPassword(source.GetPassword());
    target->SetServerType(source.GetServerType());
    // Only the incoming fields of the source's type are copied; the other pair keeps its old
    // values.
    if (source.GetServerType() == kServerTypeImap) {
        target->SetIMAPServer(source.GetIMAPServer());
        target->SetIMAPPort(source.GetIMAPPort());
    } else {
        target->SetType1Server(source.GetType1Server());
        target->SetType1Port(source.GetType1Port());
    }
    target->SetSMTPServer(source.GetSMTPServer());
    target->SetSMTPPort(source.GetSMTPPort());
    target->SetCreationDate(source.GetCreationDate());
    target->SetNewMessageCount(source.GetNewMessageCount());
    trace.End();
    return 0;
}

int32_t AccountManagement::Find(const std::string& address, int traceNumber) {
    OperationTrace trace(log_, traceNumber);
    // Linear search by exact address; -1 when absent, with the trace left unended and error_
    // untouched.
    const auto found = std::find_if(accounts_.begin(), accounts_.end(),
                                    [&](const auto& account) { return account->GetAddress() == address; });
    if (found == accounts_.end()) return -1;
    trace.End();
    return static_cast<int32_t>(found - accounts_.begin());
}

int32_t AccountManagement::IndexOf(const std::string& address) { return Find(address, kTraceIndexOf); }

int32_t AccountManagement::FindAccount(const std::string& address) { return Find(address, kTraceFind); }

Account* AccountManagement::GetAccount(int32_t index) {
    error_ = 0;
    // A -1 from Find lands here and becomes kAccountNotListed.
    if (index < 0 || index >= GetCount()) {
        Fail(kAccountNotListed);
        return nullptr;
    }
    return accounts_[static_cast<size_t>(index)].get();
}

Account* AccountManagement::GetCurrentAccount() {
    error_ = 0;
    if (currentAddress_.empty()) {
        Fail(kAccountNotListed);
        return nullptr;
    }
    // The address is looked up on each call, so a deleted current account reads as not listed.
    return GetAccount(FindAccount(currentAddress_));
}

void AccountManagement::SetCurrentAccount(const std::string& text) {
    OperationTrace trace(log_, kTraceSetCurrent);
    std::string current;
    for (const auto& account : accounts_) {
        const std::string& address = account->GetAddress();
        if (address.size() >= current.size() && text.find(address) != std::string::npos) current = address;
    }
    currentAddress_ = current;
    trace.End();
}

std::vector<std::string> AccountManagement::GetAddressList() const {
    std::vector<std::string> addresses;
    for (const auto& account : accounts_) addresses.push_back(account->GetAddress());
    return addresses;
}

void AccountManagement::SetProgress(int32_t value) {
    progress_ = value;
    // The callback receives the manager itself.
    if (onProgress_) onProgress_(*this);
}

int32_t AccountManagement::KeyBytes(std::string_view keyText, SecureBytes& key) {
    // The key starts as 32 zero bytes for HexToBytes to fill.
    key.assign(kKeyBytes, 0);
    TConverter converter;
    return Fail(converter.HexToBytes(keyText, key));
}

int32_t AccountManagement::DerivedKey(std::string_view password, std::string_view salt, SecureBytes& key) {
    const SecureText keyText = masterStore_.DeriveKey(password, salt);
    // An empty derived text is the master store's failure, and its code is taken over.
    if (keyText.empty()) return Fail(masterStore_.GetError());
    return KeyBytes(keyText, key);
}

int32_t AccountManagement::EncryptWith(const SecureBytes& key, const SecureBytes& plain, StagedFiles* staged) {
    // Room for the plaintext rounded down to 16 bytes plus two blocks: 100 bytes give 96 + 32 =
    // 128, and the reported length trims it.
    std::vector<uint8_t> encrypted((plain.size() & ~size_t{15}) + 32);
    uint32_t length = 0;
    TAESEncryption aes(key.data(), kAES256, kAESModeCBC);
    aes.EncryptBuffer(plain.data(), static_cast<uint32_t>(plain.size()), encrypted.data(), length);
    if (aes.GetLastError() != 0) return Fail(aes.GetLastError());
    encrypted.resize(length);
    // With staged files the bytes go to the path Stage gives for the accounts file, else straight
    // to the file.
    const std::string path = staged != nullptr ? staged->Stage(accountsFile_) : accountsFile_;
    return ReplaceFile(path, encrypted) ? 0 : Fail(kAESFileFailed);
}

int32_t AccountManagement::DecryptWith(const SecureBytes& key, SecureBytes& plain) {
    std::vector<uint8_t> encrypted;
    if (const int32_t code = ReadFile(accountsFile_, encrypted)) return Fail(code);
    // Two blocks less than the ciphertext, at least 16: 128 bytes give 112, an empty file 16.
    plain.assign(std::max<size_t>(encrypted.size(), 32) - 16, 0);
    uint32_t length = 0;
    TAESEncryption aes(key.data(), kAES256, kAESModeCBC);
    aes.DecryptBuffer(encrypted.data(), static_cast<uint32_t>(encrypted.size()), plain.data(), length);
    if (aes.GetLastError() != 0) return Fail(aes.GetLastError());
    plain.resize(length);
    return 0;
}

int32_t AccountManagement::EncryptAccountsFile(const SecureBytes& plain, std::string_view password,
                                               std::string_view salt, StagedFiles* staged) {
    error_ = 0;
    OperationTrace trace(log_, kTraceEncryptFile);
    SecureBytes key;
    // The key is a SecureBytes and is wiped on either path out.
    if (DerivedKey(password, salt, key) != 0 || EncryptWith(key, plain, staged) != 0) return error_;
    trace.End();
    return 0;
}

int32_t AccountManagement::DecryptAccountsFile(std::string_view password, std::string_view salt, SecureBytes& plain) {
    error_ = 0;
    OperationTrace trace(log_, kTraceDecryptFile);
    SecureBytes key;
    if (DerivedKey(password, salt, key) != 0 || DecryptWith(key, plain) != 0) return error_;
    trace.End();
    return 0;
}

int32_t AccountManagement::DecryptAccountsFileWithKey(std::string_view keyText, SecureBytes& plain) {
    error_ = 0;
    OperationTrace trace(log_, kTraceDecryptFileWithKey);
    SecureBytes key;
    if (KeyBytes(keyText, key) != 0 || DecryptWith(key, plain) != 0) return error_;
    trace.End();
    return 0;
}

int32_t AccountManagement::LoadAccounts(bool flag, std::string_view key, std::string_view password,
                                        std::string_view salt, StagedFiles* staged) {
    error_ = 0;
    OperationTrace trace(log_, kTraceLoad);
    // With accounts already listed and flag set nothing is done. With the list filled and flag
    // clear, the file is still decrypted and re-encrypted, but nothing is added.
    const bool loaded = !accounts_.empty();
    if (!(loaded && flag)) {
        // No file yet: an empty form, count 0, is written under the password key.
        if (::access(accountsFile_.c_str(), F_OK) != 0) {
            if (EncryptAccountsFile(PlainForm({"0"}), password, salt, staged) != 0) return error_;
            trace.End();
            return 0;
        }
        SecureBytes plain;
        // flag selects the password-derived key, else the hex key.
        if ((flag ? DecryptAccountsFile(password, salt, plain) : DecryptAccountsFileWithKey(key, plain)) != 0)
            return error_;
        std::vector<std::string> lines = PlainLines(plain);
        std::optional<MailError> failure;
        std::vector<std::unique_ptr<Account>> read = ReadAccounts(lines, failure);
        WipeText(lines);
        // A form that does not read is not written again: a wrong key may have given it.
        if (!flag && !failure && EncryptAccountsFile(plain, password, salt, staged) != 0) return error_;
        ::chmod(accountsFile_.c_str(), kAccountsFileMode);
        // Each AddAccount clears error_, so the code returned is that of the last one; accounts it
        // refuses are dropped.
        if (!loaded)
            for (auto& account : read) AddAccount(std::move(account));
        // The parse failure is thrown only after the accounts read before it are listed.
        if (failure) throw *failure;
    }
    trace.End();
    return error_;
}

int32_t AccountManagement::SaveAccounts(std::string_view password, std::string_view salt) {
    error_ = 0;
    // One unstorable account refuses the whole save, and the file is left as it was.
    OperationTrace trace(log_, kTraceSave);
    if (std::any_of(accounts_.begin(), accounts_.end(), [](const auto& a) { return !a->IsStorable(); }))
        return Fail(kAccountInvalid);
    // Room for every line first: a list that grows would leave short passwords behind in the buffers
    // it gives up.
    std::vector<std::string> lines;
    lines.reserve(1 + kLinesPerAccount * accounts_.size());
    lines.push_back(std::to_string(accounts_.size()));
    for (const auto& account : accounts_) {
        std::vector<std::string> accountLines = account->ToStringList();
        lines.insert(lines.end(), accountLines.begin(), accountLines.end());
        WipeText(accountLines);
    }
    const SecureBytes plain = PlainForm(lines);
    WipeText(lines);
    // Written straight to the accounts file, without staging.
    if (EncryptAccountsFile(plain, password, salt) != 0) return error_;
    trace.End();
    return 0;
}

}  // namespace juv
