/*
 * Keeps the authority's keys and records on disk and answers the requests that use them. The
 * constructor must run in order: load or make the root pair, then the recovery pair that the root
 * signs, then an empty revocation list if none exists. Later calls sign certificates and record
 * them per machine, revoke by machine and address through a re-signed list, sign data with the
 * root, and decrypt recovery lines into the reset file. Each of these calls holds mutex_ while it
 * signs, decrypts or rewrites a file, and the signed file is read again under that lock before
 * each append. Failures at start and file errors throw std::runtime_error, while refused requests
 * return nullopt or false.
 */
#include "AuthorityFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "crypto/FileIO.h"
#include "pki/AuthorityClient.h"
#include "pki/CRLText.h"
#include "pki/KeyAlgorithm.h"
#include "platform/AsciiText.h"
#include "platform/DataRoot.h"
#include "platform/LineFile.h"
#include "services/Converter.h"

namespace juv {

namespace {

constexpr std::string_view kSignedFile = "signed.txt";
constexpr std::string_view kResetFile = "reset.txt";
// Certificates made here run 20 years from their valid-from date (see NewRecord).
constexpr int kYearsOfValidity = 20;
// The password key the program wraps: 64 hexadecimal characters taken as text.
constexpr size_t kPasswordKeyChars = 64;
// The wrapped key travels zero-padded to 160 bytes.
constexpr size_t kRecoveryLineBytes = 160;

// Every failure in this file goes through here, so both start-up errors and file errors inside
// requests reach the caller as std::runtime_error.
[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

// Any nonzero status code counts as failure, and the code is kept in the message, for example
// "cannot sign (code 3)".
void Check(int32_t code, const std::string& what) {
    if (code != 0) Fail(what + " (code " + std::to_string(code) + ")");
}

// Created, never replaced: a key written over would orphan every certificate it signed or every
// recovery line wrapped for it.
void WriteNewPrivateFile(const std::string& path, const SecureBytes& bytes) {
    // O_EXCL makes open fail when the file already exists, and mode 0600 is set at creation, so
    // the key never exists with wider permissions.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) Fail("cannot create " + path);
    CFile file(::fdopen(fd, "wb"));
    // When fdopen fails no stream owns the descriptor, so it is closed here by hand before
    // throwing.
    if (!file) {
        ::close(fd);
        Fail("cannot write " + path);
    }
    if (!file.WriteAll(bytes.data(), bytes.size()) || !file.Close()) Fail("cannot write " + path);
}

SecureBytes ReadPrivateFile(const std::string& path) {
    CFile file(path.c_str(), "rb");
    const int64_t size = file ? file.Size() : -1;
    // A missing file or an unknown size gives -1. Anything above 1 << 20 (1,048,576 bytes) is
    // refused before the buffer is allocated.
    if (size < 0 || size > 1 << 20) Fail("cannot read " + path);
    SecureBytes bytes(static_cast<size_t>(size));
    if (file.ReadFull(bytes.data(), bytes.size()) != bytes.size()) Fail("cannot read " + path);
    return bytes;
}

// Makes a new Ed25519 identity with the given rights, whose end date is its start date plus
// kYearsOfValidity years.
TInfoCert NewRecord(std::string_view lastName, std::string_view email, int32_t rights) {
    TInfoCert record;
    Check(record.NewIdentity("Juvelane", lastName, email, kMachine, rights, kAlgoEd25519),
          "cannot make the identity " + std::string(lastName));
    record.SetValidTo(record.GetValidFrom()->AddYears(kYearsOfValidity));
    return record;
}

// The lines of a file, none when it does not exist yet.
std::vector<std::string> LinesOf(const std::string& path) {
    std::vector<std::string> lines;
    // A read error counts only when the file exists, so a signed file that was never written reads
    // as no lines.
    if (ReadLineFile(path, lines) && std::filesystem::exists(path)) Fail("cannot read " + path);
    return lines;
}

void WriteLines(const std::string& path, const std::vector<std::string>& lines) {
    if (WriteLineFile(path, lines)) Fail("cannot write " + path);
}

}  // namespace

AuthorityFolder::AuthorityFolder(std::string folder) : folder_(std::move(folder)) {
    // Adds the trailing slash so that file names can be appended straight to folder_.
    if (!folder_.ends_with('/')) folder_ += '/';
    bool created = false;
    if (CreatePrivateFolder(folder_, created)) Fail("cannot create the folder " + folder_);
    // The root must be loaded first: LoadOrMake for the recovery pair calls SignAsRoot, which
    // needs rootKey_ to be filled.
    auto root = LoadOrMake("root", NewRecord("Authority", "authority@juvelane.example", kRightsSignature), false,
                           rootKey_);
    rootText_ = root->ToString(true);
    pin_ = CertificatePin(*root);
    auto recovery = LoadOrMake("recovery", NewRecord("Recovery", "recovery@juvelane.example", kRightsEncryption), true,
                               recoveryKey_);
    recoveryText_ = recovery->ToString(true);
    // The list is issued empty only when no list file exists, so a restart keeps the earlier
    // revocations.
    if (!std::filesystem::exists(folder_ + std::string(kCRLFileName))) IssueRevocationListLocked({});
}

// name.prv and name.pub as stored, or made from the record: self-signed, or signed by the root.
std::unique_ptr<TCertificate> AuthorityFolder::LoadOrMake(const std::string& name, const TInfoCert& record,
                                                          bool signedByRoot, TKeyPairCert& key) {
    const std::string prv = folder_ + name + ".prv", pub = folder_ + name + ".pub";
    // Only a missing .prv triggers creation. WriteNewPrivateFile throws rather than replace an
    // existing key.
    if (!std::filesystem::exists(prv)) {
        TKeyPairCert pair(record, true);
        Check(pair.GetError(), "cannot make the key pair " + name);
        // Passes true (self-signed) unless the root is to sign, in which case SignAsRoot replaces
        // the signer fields and the signature.
        auto made = pair.MakeCertificate(!signedByRoot);
        Check(pair.GetError(), "cannot make the certificate " + name);
        if (signedByRoot) SignAsRoot(*made);
        WriteNewPrivateFile(prv, pair.ToFileBytes());
        Check(made->SaveToFile(pub), "cannot write " + pub);
    }
    // Both paths end here: a pair just made is read back from disk exactly like a stored one.
    Check(key.FromFileBytes(ReadPrivateFile(prv)), "cannot read " + prv);
    auto certificate = std::make_unique<TCertificate>(pub);
    Check(certificate->GetError(), "cannot read " + pub);
    // A certificate rebuilt from the private key must match the stored .pub in both public key and
    // identifier, so files from different pairs are rejected.
    const auto own = key.MakeCertificate(false);
    if (!own || !own->SamePublicKey(*certificate) || own->GetInfoCert().GetId() != certificate->GetInfoCert().GetId())
        Fail(pub + " is not the certificate of " + prv);
    return certificate;
}

void AuthorityFolder::SignAsRoot(TCertificate& certificate) {
    TInfoCert& info = certificate.GetInfoCert();
    info.SetAuthorityType(kSignedByRoot);
    // The root's identifier and algorithm are written before SignedForm is taken, so the signature
    // is computed on the certificate with these fields set.
    Check(info.SetAuthorityId(rootKey_.GetInfo().GetId()), "cannot name the root as signer");
    info.SetAuthorityAlgorithm(rootKey_.GetInfo().GetAlgorithm());
    CertSignature signature{};
    Check(rootKey_.Sign(certificate.SignedForm(), signature, false), "cannot sign");
    certificate.SetSignature(signature);
}

std::vector<std::string> AuthorityFolder::RevocationList() const {
    std::vector<std::string> lines;
    if (ReadLineFile(folder_ + std::string(kCRLFileName), lines)) Fail("cannot read the revocation list");
    return lines;
}

void AuthorityFolder::IssueRevocationListLocked(const std::vector<std::string>& entries) {
    CRLContents list;
    list.entries = entries;
    // Each issue is dated now, so a revocation produces a newer list even when the entries did not
    // change.
    list.date = DateTime::Now();
    Check(SignCRL(list, rootKey_), "cannot sign the revocation list");
    WriteLines(folder_ + std::string(kCRLFileName), CRLLines(list, rootKey_.GetInfo().GetAlgorithm()));
}

std::vector<AuthorityFolder::SignedRecord> AuthorityFolder::SignedRecordsLocked() const {
    std::vector<SignedRecord> records;
    for (const std::string& line : LinesOf(folder_ + std::string(kSignedFile))) {
        // The machine identifier is the text before the first space. Lines with no space, or whose
        // text after it does not read as a certificate, are skipped.
        const size_t space = line.find(' ');
        TCertificate certificate;
        if (space == std::string::npos || certificate.FromString(std::string_view(line).substr(space + 1)) != 0)
            continue;
        records.push_back(
            {line.substr(0, space), certificate.GetInfoCert().GetId(), certificate.GetInfoCert().GetEmail()});
    }
    return records;
}

std::optional<std::string> AuthorityFolder::SignCertificate(std::string_view machineId, std::string_view text) {
    // The text comes without its signature: it reads with a zero one (the reader takes what its signer's
    // algorithm needs and leaves the rest).
    TCertificate certificate;
    // Appends 2 * kCertSignatureBytes '0' characters so the unsigned text parses as a certificate
    // whose signature is all zeros.
    if (certificate.FromString(std::string(text) + std::string(2 * kCertSignatureBytes, '0')) != 0) return std::nullopt;
    // Parsing happens before the lock because it touches no shared state.
    std::lock_guard lock(mutex_);
    // An identifier belongs to the machine it was first signed for: another machine could otherwise
    // revoke it in that machine's name.
    for (const SignedRecord& record : SignedRecordsLocked())
        if (EqualsIgnoringAsciiCase(record.uid, certificate.GetInfoCert().GetId()) && record.machineId != machineId)
            return std::nullopt;
    SignAsRoot(certificate);
    std::string signedText = certificate.ToString(true);
    // The error is checked after ToString, so a certificate that fails to serialise is refused
    // instead of recorded.
    if (certificate.GetError() != 0) return std::nullopt;
    // Reading, appending and rewriting the whole file all happen under the lock, so concurrent
    // signers cannot drop each other's lines.
    std::vector<std::string> lines = LinesOf(folder_ + std::string(kSignedFile));
    lines.push_back(std::string(machineId) + " " + signedText);
    WriteLines(folder_ + std::string(kSignedFile), lines);
    return signedText;
}

bool AuthorityFolder::Revoke(std::string_view machineId, std::string_view email) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> revoked;
    for (const SignedRecord& record : SignedRecordsLocked())
        if (record.machineId == machineId && record.email == email) revoked.push_back(record.uid);
    if (revoked.empty()) return false;
    CRLContents list;
    Check(ParseCRL(RevocationList(), list), "cannot read the revocation list");
    for (const std::string& uid : revoked)
        if (std::find(list.entries.begin(), list.entries.end(), uid) == list.entries.end()) list.entries.push_back(uid);
    IssueRevocationListLocked(list.entries);
    return true;
}

std::vector<uint8_t> AuthorityFolder::SignWithRoot(std::span<const uint8_t> data) {
    // The buffer is sized from the root's algorithm before locking, and Sign fills it.
    std::vector<uint8_t> signature(SignatureBytes(rootKey_.GetInfo().GetAlgorithm()));
    std::lock_guard lock(mutex_);
    Check(rootKey_.Sign(data, signature, false), "cannot sign");
    return signature;
}

bool AuthorityFolder::ResetPassword(std::string_view email, std::string_view recoveryLine) {
    SecureBytes wrapped(kRecoveryLineBytes);
    TConverter converter;
    // The line must be exactly 320 hexadecimal characters, which are the 160 padded bytes.
    if (recoveryLine.size() != 2 * kRecoveryLineBytes || !converter.IsHex(recoveryLine) ||
        converter.HexToBytes(recoveryLine, wrapped) != 0)
        return false;
    std::lock_guard lock(mutex_);
    // Only the first `used` bytes hold the wrapped 64-character key. The rest of the 160 bytes is
    // zero padding that is left out of the decryption.
    const uint64_t used = WrappedKeyBytes(recoveryKey_.GetInfo().GetAlgorithm(), kPasswordKeyChars);
    SecureBytes key(kPasswordKeyChars);
    uint32_t length = 0;
    // An empty password is passed for the recovery key, and the result must be exactly 64 bytes
    // long.
    if (used > wrapped.size() || recoveryKey_.DecryptKey(std::span(wrapped).first(used), "", key, &length) != 0 ||
        length != key.size())
        return false;
    const std::string resetString(key.begin(), key.end());
    if (!converter.IsHex(resetString)) return false;
    // The file is replaced each time, so it holds only the latest reset: the address line, then
    // the string.
    WriteLines(folder_ + std::string(kResetFile), {std::string(email), resetString});
    return true;
}

}  // namespace juv
