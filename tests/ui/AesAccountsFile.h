// The accounts file in its stored form (a random IV, then AES-256-CBC with PKCS#7 padding of the plain
// lines, under the master store's DeriveKey of the password: the account count, then eight lines per
// account), for the password dialogs' suites. Each account here is its address and seven fixed lines.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "crypto/AESClass.h"
#include "pki/CertManagement.h"
#include "platform/Exception.h"
#include "services/Converter.h"
#include "services/ErrorManagement.h"
#include "support/TestSupport.h"
#include "ui/AccountsFile.h"

namespace juvtest {

class AesAccountsFile : public juv::AccountsFile {
public:
    AesAccountsFile(juv::TCertManager& masterStore, std::string path) : store_(masterStore), path_(std::move(path)) {}

    const std::string& Path() const { return path_; }

    void CreateEmpty(std::string_view password, std::string_view salt) override {
        Write(path_, Key(password, salt), {"0"});
    }
    void Remove() override { std::filesystem::remove(path_); }
    std::vector<std::string> Reprotect(std::string_view oldKey, std::string_view newPassword, std::string_view salt,
                                       juv::StagedFiles& staged) override {
        const std::vector<std::string> lines = Decrypt(oldKey);
        Write(staged.Stage(path_), Key(newPassword, salt), lines);
        std::vector<std::string> addresses;
        for (size_t i = 1; i + 7 < lines.size(); i += 8) addresses.push_back(lines[i]);
        return addresses;
    }

    // A file of these accounts under the password.
    void WriteAccounts(std::string_view password, std::string_view salt, const std::vector<std::string>& addresses) {
        std::vector<std::string> lines{std::to_string(addresses.size())};
        for (const std::string& address : addresses)
            lines.insert(lines.end(),
                         {address, "pw", "0", "imap.example.test", "993", "smtp.example.test", "465", "45000"});
        Write(path_, Key(password, salt), lines);
    }
    // The plain lines, when the password opens the file.
    std::optional<std::vector<std::string>> Read(std::string_view password, std::string_view salt) {
        try {
            return Decrypt(Key(password, salt));
        } catch (const juv::Exception&) {
            return std::nullopt;
        }
    }

private:
    std::string Key(std::string_view password, std::string_view salt) {
        const juv::SecureText key = store_.DeriveKey(password, salt);
        if (key.empty()) throw juv::Exception(store_.GetErrorMessage());
        return std::string(key.begin(), key.end());
    }
    static std::vector<uint8_t> KeyBytes(std::string_view key) {
        juv::TConverter converter;
        std::vector<uint8_t> bytes(32);
        if (key.size() != 64 || !converter.IsHex(key)) throw juv::Exception(juv::GetErrorText(-16));
        converter.HexToBytes(key, bytes);
        return bytes;
    }
    static void Write(const std::string& path, std::string_view key, const std::vector<std::string>& lines) {
        std::string plain;
        for (const std::string& line : lines) plain += line + "\r\n";
        std::vector<uint8_t> encrypted(plain.size() + 32);
        uint32_t length = 0;
        juv::TAESEncryption aes(KeyBytes(key).data(), 2, 1);
        aes.EncryptBuffer(reinterpret_cast<const uint8_t*>(plain.data()), static_cast<uint32_t>(plain.size()),
                          encrypted.data(), length);
        encrypted.resize(length);
        std::filesystem::remove(path);
        WriteFile(path, encrypted);
        ::chmod(path.c_str(), 0400);
    }
    // Throws the AES text for a key that does not open the file, or for a text that is no accounts list.
    std::vector<std::string> Decrypt(std::string_view key) {
        const Bytes encrypted = ReadFile(path_);
        std::vector<uint8_t> plain(encrypted.size());
        uint32_t length = 0;
        juv::TAESEncryption aes(KeyBytes(key).data(), 2, 1);
        aes.DecryptBuffer(encrypted.data(), static_cast<uint32_t>(encrypted.size()), plain.data(), length);
        if (aes.GetLastError() != 0) throw juv::Exception(juv::GetErrorText(aes.GetLastError()));
        std::vector<std::string> lines;
        const std::string text(plain.begin(), plain.begin() + length);
        for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
            lines.push_back(text.substr(start, end - start));
        if (lines.empty() || lines[0] != std::to_string((lines.size() - 1) / 8))
            throw juv::Exception(juv::GetErrorText(-208));
        return lines;
    }

    juv::TCertManager& store_;
    std::string path_;
};

}  // namespace juvtest
