/*
 * Encrypts a file or bytes for a list of recipients, and decrypts containers addressed to the
 * user. Encryption draws a random key, wraps it with each recipient's certificate and then the
 * sender's, and finds the sender's own UID in the store. It then hands the work to MCryptoWithCert
 * and can delete the source. Decryption opens the user's key pair with the session password and
 * runs a callback that decrypts into a file or a stream. error_ keeps the code, and result_ keeps
 * a success text or a deletion marker that GetErrorText shows in place of the error text.
 */
#include "pki/Encrypt.h"

#include <array>
#include <filesystem>

#include "crypto/RandomClass.h"
#include "crypto/SecureMemory.h"
#include "pki/CryptoWithCert.h"
#include "services/ErrorManagement.h"
#include "services/Language.h"
#include "services/OperationTrace.h"

namespace juv {

namespace {

constexpr int kTraceEncryptFile = 112;
constexpr int kTraceDecryptFile = 113;

constexpr std::string_view kContainerSuffix = "jvf";
constexpr std::string_view kEncryptedSuffix = " encrypted";
constexpr std::string_view kBadFileDeletion = "BAD_FILE_DELETION";

}  // namespace

// The dialog may be empty, and then a failed deletion is reported in the log instead.
TEncrypt::TEncrypt(TCertManager& mailsStore, SessionPasswordSource& session, LogSink& log, ErrorDialog dialog)
    : store_(mailsStore), session_(session), log_(log), dialog_(std::move(dialog)) {}

// result_ is set only after success, or after a failed deletion that follows success; otherwise
// error_ is translated.
std::string TEncrypt::GetErrorText() const { return result_.empty() ? juv::GetErrorText(error_) : result_; }

int32_t TEncrypt::MakeEntry(const std::string& address, std::span<const uint8_t, kContainerKeyBytes> key,
                            ContainerEntry& entry) {
    const std::unique_ptr<TCertificate> certificate = store_.GetCertificateByEmail(address);
    // A store error is checked before the certificate is used, then the certificate's own error,
    // then its validity.
    if (store_.GetError() != 0) return store_.GetError();
    if (certificate->GetError() != 0) return certificate->GetError();
    // Valid now: dates, identifier, the authority chain when it has one, and the revocation list.
    if (const int32_t validity = store_.GetAuthorityClient().VerifyCertificate(*certificate, store_.GetCertFolder()))
        return validity;
    entry.uid = certificate->GetInfoCert().GetId();
    // Wraps the container key with this certificate into the entry's slot.
    return certificate->Encrypt(key, "", entry.slot, nullptr);
}

int32_t TEncrypt::OwnUid(const std::string& sender, std::string& uid) {
    const int32_t index = store_.GetOwnIndexByEmail(sender);
    if (store_.GetError() != 0) return store_.GetError();
    // A negative index leaves uid empty, and a UID longer than the limit is truncated to it.
    if (index >= 0) uid = store_.GetUID(index).substr(0, kContainerUidChars);
    if (store_.GetError() != 0) return store_.GetError();
    // An ID shorter than kContainerUidChars also counts as not found.
    return uid.size() == kContainerUidChars ? 0 : kStoreNotFound;
}

int32_t TEncrypt::EncryptFile(const std::vector<std::string>& recipients, const std::string& path, bool deleteSource,
                              const std::string& sender, const ContainerLabels& labels,
                              std::span<const uint8_t> comment) {
    CFile plain(path.c_str(), "rb");
    return Encrypt(recipients, plain, path, deleteSource, sender, labels, comment);
}

int32_t TEncrypt::EncryptFileAs(const std::vector<std::string>& recipients, const std::string& sourcePath,
                                const std::string& path, const std::string& sender, const ContainerLabels& labels,
                                std::span<const uint8_t> comment) {
    CFile plain(sourcePath.c_str(), "rb");
    // The bytes come from sourcePath, but the container is named after path, and the source is
    // never deleted.
    return Encrypt(recipients, plain, path, false, sender, labels, comment);
}

int32_t TEncrypt::EncryptBytesAs(const std::vector<std::string>& recipients, std::span<const uint8_t> plain,
                                 const std::string& path, const std::string& sender, const ContainerLabels& labels,
                                 std::span<const uint8_t> comment) {
    CFile source = MemorySource(plain);
    return Encrypt(recipients, source, path, false, sender, labels, comment);
}

int32_t TEncrypt::Encrypt(const std::vector<std::string>& recipients, CFile& plain, const std::string& path,
                          bool deleteSource, const std::string& sender, const ContainerLabels& labels,
                          std::span<const uint8_t> comment) {
    OperationTrace trace(log_, kTraceEncryptFile);
    Reset();
    std::array<uint8_t, kContainerKeyBytes> key{};
    // The key is wiped on every return path, including each failure below.
    WipeOnExit wipeKey(key);
    RandomClass random;
    random.GetBytes(kContainerKeyBytes, key.data());
    if (random.GetError() != 0) return Fail(random.GetError());

    // One slot per recipient, plus a last slot made from the sender's own certificate like any
    // other.
    std::vector<ContainerEntry> entries(recipients.size() + 1);
    for (size_t i = 0; i < recipients.size(); ++i)
        if (Fail(MakeEntry(recipients[i], key, entries[i])) != 0) return error_;
    std::string senderUid;
    // The sender's entry is made before the UID lookup, so a sender missing from the store fails
    // at the certificate step first.
    if (Fail(MakeEntry(sender, key, entries.back())) != 0 || Fail(OwnUid(sender, senderUid)) != 0) return error_;

    MCryptoWithCert container(log_);
    if (Fail(container.EncryptForRecipients(plain, path, key, entries, senderUid, labels, comment)) != 0) return error_;
    // Set before the deletion, which replaces this text with the deletion marker if removal fails.
    result_ = path + std::string(kEncryptedSuffix);
    // The stream is closed before the source is removed.
    plain.Close();
    if (deleteSource) DeleteSource(path);
    trace.End();
    // error_ is 0 at this point, even when the deletion failed.
    return error_;
}

int32_t TEncrypt::DecryptFile(const std::string& containerPath, bool deleteSource, const std::string& account,
                              ContainerLabels& labels, const DateTime& mailDate, ContainerComment& comment,
                              uint32_t& commentLength, const std::string& salt) {
    return DecryptWith(containerPath, account, mailDate, salt, [&](MCryptoWithCert& container, TKeyPairCert& keyPair) {
        // The container is deleted only after a fully successful decryption.
        if (Fail(container.DecryptForRecipient(containerPath, keyPair, labels, comment, commentLength)) == 0 &&
            deleteSource)
            DeleteSource(containerPath);
        return error_;
    });
}

int32_t TEncrypt::DecryptFileTo(const std::string& containerPath, CFile& out, const std::string& account,
                                ContainerLabels& labels, const DateTime& mailDate, ContainerComment& comment,
                                uint32_t& commentLength, const std::string& salt) {
    return DecryptWith(containerPath, account, mailDate, salt, [&](MCryptoWithCert& container, TKeyPairCert& keyPair) {
        return Fail(container.DecryptForRecipientTo(containerPath, out, keyPair, labels, comment, commentLength));
    });
}

int32_t TEncrypt::DecryptWith(const std::string& containerPath, const std::string& account, const DateTime& mailDate,
                              const std::string& salt, const Decryption& decrypt) {
    OperationTrace trace(log_, kTraceDecryptFile);
    Reset();
    if (!containerPath.ends_with(kContainerSuffix)) {
        Fail(kEncryptNotContainer);
    } else {
        OpenedKeyPair keyPair;
        {
            // The password lives only inside this block and is wiped when the block ends, before
            // any decryption starts.
            const Wiped<std::string> password = session_.GetSessionPassword();
            keyPair = store_.OpenOwnKeyPairAt(password.get(), account, mailDate, salt);
        }
        // A store error takes precedence over an absent key pair.
        if (store_.GetError() != 0) return Fail(store_.GetError());
        if (!keyPair) {
            Fail(kEncryptNoKeyPair);
        } else {
            MCryptoWithCert container(log_);
            // The callback stores its own code through Fail, so error_ already holds it here.
            if (decrypt(container, *keyPair) != 0) return error_;
        }
    }
    trace.End();
    return error_;
}

// A failure must not show the success text of an earlier operation.
void TEncrypt::Reset() {
    error_ = 0;
    result_.clear();
}

void TEncrypt::DeleteSource(const std::string& path) {
    std::error_code error;
    // The error_code form does not throw. A path that no longer exists makes remove return false
    // without an error, so nothing is reported.
    std::filesystem::remove(path, error);
    if (!error) return;
    const std::string text = CurrentLanguage().Get(Text::cannotDelete) + path;
    if (dialog_)
        dialog_(text);
    else
        log_.Log(text);
    // Replaces the success text, while error_ stays 0, so the operation still succeeds and
    // GetErrorText shows the marker.
    result_ = std::string(kBadFileDeletion);
}

}  // namespace juv
