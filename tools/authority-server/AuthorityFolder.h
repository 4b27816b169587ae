// The authority's own folder (0700), made on first start: its root key pair ("root.prv", the key-pair
// file's plain bytes, 0600) and self-signed root certificate ("root.pub"); the recovery key pair and
// certificate the root signs ("recovery.prv", "recovery.pub"), for which the program encrypts its
// password key; the signed revocation list it serves ("CRL.txt", in the format the program's stores
// keep), issued empty on first start; the certificates it signed ("signed.txt", one line each: the
// requesting machine's identifier, a space, the signed certificate text); and the last password-reset
// string it decrypted ("reset.txt": the recovery address, then the string), which the maker would mail.
// Whatever cannot be read or made at start throws std::runtime_error. Requests are served on several
// threads: every operation that uses a key or writes a file holds one lock, since a key object keeps
// its last error.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pki/Certificate.h"
#include "pki/KeyPairCert.h"

namespace juv {

class AuthorityFolder {
public:
    explicit AuthorityFolder(std::string folder);

    // The root certificate's text, and its pin (the value of JUV_AUTHORITY_PIN that trusts it).
    const std::string& RootText() const { return rootText_; }
    const std::string& Pin() const { return pin_; }
    const std::string& RecoveryText() const { return recoveryText_; }
    // The lines of the list file as they stand.
    std::vector<std::string> RevocationList() const;

    // The certificate text signed by the root (signer fields set to the root's) and recorded with the
    // machine that asked; nothing for a text that is not a certificate, or whose identifier (in either
    // case) was signed for another machine.
    std::optional<std::string> SignCertificate(std::string_view machineId, std::string_view text);
    // Puts every certificate signed for this address and machine on the revocation list; false when
    // there is none.
    bool Revoke(std::string_view machineId, std::string_view email);
    // Decrypts a recovery line (hexadecimal of the wrapped password key, zero-padded) with the recovery
    // key and writes the password key as the reset string for the address; false when it does not
    // decrypt to 64 hexadecimal characters.
    bool ResetPassword(std::string_view email, std::string_view recoveryLine);
    // The root's signature of the data (the SHA-256 of the data, signed), as the program verifies it
    // with the root certificate.
    std::vector<uint8_t> SignWithRoot(std::span<const uint8_t> data);

private:
    // One line of the signed file: the machine that asked, and the identifier and address it was signed for.
    struct SignedRecord {
        std::string machineId;
        std::string uid;
        std::string email;
    };

    std::unique_ptr<TCertificate> LoadOrMake(const std::string& name, const TInfoCert& record, bool signedByRoot,
                                             TKeyPairCert& key);
    void SignAsRoot(TCertificate& certificate);
    // Signs a list of these entries, dated now, and makes it the list file (under the lock, or at start).
    void IssueRevocationListLocked(const std::vector<std::string>& entries);
    // The records of the signed file, under the lock; lines that do not read are skipped.
    std::vector<SignedRecord> SignedRecordsLocked() const;

    std::string folder_;
    TKeyPairCert rootKey_;
    TKeyPairCert recoveryKey_;
    std::string rootText_;
    std::string pin_;
    std::string recoveryText_;
    std::mutex mutex_;
};

}  // namespace juv
