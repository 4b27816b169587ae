// The one entry point through which the mail layer encrypts a file for its recipients and the sender
// into the ".jvf" container, and decrypts a container with the current account's key pair that was
// valid at the mail's date. Certificates and key pairs come from the correspondents' store
// "MailsCert"; the password comes from the open password session.
//
// Every entry must be usable before anything is written: a certificate that does not read, is not
// valid (expired, revoked, a damaged identifier, a broken authority chain), is reserved for signatures
// or cannot fit the container's 256-byte slot is refused with its code, and no container is written.
// The container key is wiped on every path. A source is deleted only after a success.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "crypto/FileIO.h"
#include "pki/CertManagement.h"
#include "pki/ContainerHeader.h"
#include "platform/DateTime.h"
#include "services/LogSink.h"
#include "services/SessionPasswordSource.h"

namespace juv {

constexpr int32_t kEncryptNoKeyPair = -12235;
constexpr int32_t kEncryptNotContainer = -12236;

class MCryptoWithCert;

class TEncrypt {
public:
    // Shows an error message with one OK button; the user interface supplies it. Without one, the text
    // goes to the log.
    using ErrorDialog = std::function<void(const std::string& text)>;

    // The store, the session and the log (the trace lines, and the texts without a dialog) must outlive
    // the object.
    TEncrypt(TCertManager& mailsStore, SessionPasswordSource& session, LogSink& log, ErrorDialog dialog = {});
    TEncrypt(const TEncrypt&) = delete;
    TEncrypt& operator=(const TEncrypt&) = delete;

    // Writes path + ".jvf" for the recipients, in their order, and the sender last, each found by the
    // first row of its address; the sender UID of the inner header is that of the sender's own row. An
    // address without a row, or a sender without an own row, is refused with -11255; a store failure
    // with its code. On success the result text is path + " encrypted"; with deleteSource the plain
    // file is then deleted, and when that fails the user sees "Can't delete " + path and the result
    // text becomes "BAD_FILE_DELETION" (the code stays 0). Returns the error.
    int32_t EncryptFile(const std::vector<std::string>& recipients, const std::string& path, bool deleteSource,
                        const std::string& sender, const ContainerLabels& labels, std::span<const uint8_t> comment);
    // The same, never deleting the source, with the plain bytes read from sourcePath: the container is
    // path's, as if the file had been copied there first.
    int32_t EncryptFileAs(const std::vector<std::string>& recipients, const std::string& sourcePath,
                          const std::string& path, const std::string& sender, const ContainerLabels& labels,
                          std::span<const uint8_t> comment);
    // The same with the plain bytes in memory: the container is path's, as if they had been written
    // there first, and no plain file is ever written.
    int32_t EncryptBytesAs(const std::vector<std::string>& recipients, std::span<const uint8_t> plain,
                           const std::string& path, const std::string& sender, const ContainerLabels& labels,
                           std::span<const uint8_t> comment);
    // Writes the container path less its last 4 characters with the key pair of the account valid at
    // the mail's date (the current one, else an archived one), opened with the session's password and
    // the salt text. A path not ending in "jvf" -12236; no such key pair (or a password that does not
    // open it) -12235; a store failure or the container's failure with its code. With deleteSource the
    // container is deleted after a success, as EncryptFile deletes its source. Returns the error.
    int32_t DecryptFile(const std::string& containerPath, bool deleteSource, const std::string& account,
                        ContainerLabels& labels, const DateTime& mailDate, ContainerComment& comment,
                        uint32_t& commentLength, const std::string& salt);
    // The same with the plain bytes written to out at its position, where nothing else sees them; the
    // container is kept.
    int32_t DecryptFileTo(const std::string& containerPath, CFile& out, const std::string& account,
                          ContainerLabels& labels, const DateTime& mailDate, ContainerComment& comment,
                          uint32_t& commentLength, const std::string& salt);

    int32_t GetError() const { return error_; }
    // The result text of the last operation when it set one, else the error's text in the current
    // language.
    std::string GetErrorText() const;

private:
    int32_t Fail(int32_t code) { return error_ = code; }
    void Reset();
    // The entry of the first row of the address, its slot holding the key wrapped for that certificate;
    // 0 or the refusal's code.
    int32_t MakeEntry(const std::string& address, std::span<const uint8_t, kContainerKeyBytes> key,
                      ContainerEntry& entry);
    // The UID of the sender's own row; 0 or the refusal's code. Called while the store's error is 0.
    int32_t OwnUid(const std::string& sender, std::string& uid);
    void DeleteSource(const std::string& path);
    // Opens the account's key pair valid at the mail's date for decrypt, which returns the error.
    using Decryption = std::function<int32_t(MCryptoWithCert& container, TKeyPairCert& keyPair)>;
    int32_t DecryptWith(const std::string& containerPath, const std::string& account, const DateTime& mailDate,
                        const std::string& salt, const Decryption& decrypt);
    // The container of the plain stream's bytes as path's; with deleteSource, path is deleted after a
    // success.
    int32_t Encrypt(const std::vector<std::string>& recipients, CFile& plain, const std::string& path,
                    bool deleteSource, const std::string& sender, const ContainerLabels& labels,
                    std::span<const uint8_t> comment);

    TCertManager& store_;
    SessionPasswordSource& session_;
    LogSink& log_;
    ErrorDialog dialog_;
    std::string result_;
    int32_t error_ = 0;
};

}  // namespace juv
