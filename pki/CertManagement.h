// A certificate store ("JUVCert" for the master identity, "MailsCert" for the accounts and the
// correspondents): one SQLite table in "certificateslist.db" of its certificate folder, beside the
// certificate files "<UID>.pub", the own private-key files "<UID>.priv", the authority's root
// certificate and its revocation list; and an archive folder that keeps the files of deleted and
// renewed own certificates (and the ".pub" of deleted correspondents) so that older mails stay
// readable.
//
// The table, its rows and its statements are CertificateTable's (row index = id - 1); this class holds
// the store's rules: the checks, the replacement rules, the files and the archive moves. Operations
// write "Start N" and "End N" trace lines to the store's log and keep their outcome in the error (0 or a
// negative code).
//
// One class over six source files, by concern: CertManagement.cpp (the start, the authority's root
// and list, lookups, private keys, rows), OwnCertificates.cpp, OwnIdentityReplacement.cpp,
// CertificateImport.cpp, SignatureRequests.cpp and StoreRecovery.cpp. They share the error, the table,
// the folders and the checks, so the parts stay members rather than classes of their own that would
// call back into the store for each of them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pki/AuthorityClient.h"
#include "pki/Certificate.h"
#include "pki/CertificateMailer.h"
#include "pki/CertificateText.h"
#include "pki/EncryptedKeyPairCert.h"
#include "pki/KeyPairCert.h"
#include "pki/OpenedKeyPairs.h"
#include "pki/StoreChangeRecord.h"
#include "platform/DateTime.h"
#include "platform/HttpClient.h"
#include "services/LogSink.h"
#include "services/MachineIdSource.h"

namespace juv {

class CertificateTable;

constexpr int32_t kRevocationRefused = -10605;
constexpr int32_t kStoreLastNameEmpty = -11204;
constexpr int32_t kStoreCertFolder = -11206;
constexpr int32_t kStoreArchiveFolder = -11207;
constexpr int32_t kStoreDatabaseFile = -11208;
constexpr int32_t kStoreConnection = -11211;
constexpr int32_t kStoreInvalidEmail = -11216;
constexpr int32_t kStoreQuery = -11217;
constexpr int32_t kStoreAlreadyRevoked = -11222;
constexpr int32_t kStoreOwnCertificate = -11254;
constexpr int32_t kStoreNotFound = -11255;
constexpr int32_t kStoreNotSignedByAuthority = -11257;
constexpr int32_t kStoreOwnerMismatch = -11262;
constexpr int32_t kStoreUnsignedOverSigned = -11263;
constexpr int32_t kStoreAnswerMismatch = -11264;

inline constexpr std::string_view kDatabaseFileName = "certificateslist.db";
// Line 0 of a certificate list file; every later line is one signed certificate text.
inline constexpr std::string_view kCertificateListMarker = "BEGIN";

// A certificate that names the authority as its signer and carries a signature, not yet verified.
bool CarriesAuthoritySignature(const TCertificate& certificate);

class TCertManager {
public:
    // Folders end with "/". Creates the certificate folder, then the archive folder (0700, with any
    // missing parent), the empty database file (0600) when missing, opens the store's one connection
    // and creates the table when missing. Then fetches and installs the authority's root and its
    // revocation list through the client (not kept); when the server cannot be reached or its answer
    // is refused, the stored root and list are installed instead, and the construction still succeeds.
    // A folder, database-file or connection failure (-11206, -11207, -11208, -11211) is written to
    // the log and thrown as Exception with its text. Before anything reads its files, the store settles
    // a change of them that a killed run left part-way, when a record of one is there (StoreRecovery.cpp).
    // The log receives the trace and error lines, the source gives the machine identifier of the
    // requests that carry it; both must outlive the store.
    TCertManager(std::string tableName, const HttpClient& client, std::string certFolder, std::string archiveFolder,
                 LogSink& log, MachineIdSource& machineId);
    ~TCertManager();
    TCertManager(const TCertManager&) = delete;
    TCertManager& operator=(const TCertManager&) = delete;

    TAuthorityClient& GetAuthorityClient() { return authority_; }
    const std::string& GetCertFolder() const { return certFolder_; }
    const std::string& GetArchiveFolder() const { return archiveFolder_; }
    int32_t GetError() const { return error_; }
    std::string GetErrorMessage() const;

    // The authority's root and revocation list. Each returns the error.
    // Asks the server for the root ("IMPCER"); a pinned root is stored as "S_SecurityServerRoot.pub".
    // Then the stored root is installed, also when the server could not be reached (error 0 then) or
    // its answer was refused (the refusal's code, the stored root still installed).
    int32_t ImportAuthorityCertificate(const HttpClient& client);
    // The pinned root of the file becomes the authority's, with its copy "<UID>.pub" in the folder.
    int32_t InstallAuthorityCertificate(const std::string& path);
    // Asks the server for the list ("IMPCRL"), which replaces "CRL.txt" once verified. Until a list is
    // verified, the stored one is loaded, also when the server could not be reached.
    int32_t ImportCRL(const HttpClient& client);
    // The list of the file replaces "CRL.txt" and is loaded once it verifies with the root.
    int32_t ReloadCRL(const std::string& path);

    // Lookups. A database failure sets -11217 and gives the failure value (-1, "", null, false).
    // Those marked "error reset" set the error to 0 first; the others leave it when they succeed.
    // Exact comparisons: an address that differs in letter case is another address. Identifiers are
    // hexadecimal and stored in upper case: one given in lower case finds the same row.
    int32_t GetIndexByUID(std::string_view uid);           // error reset; -1 when none
    int32_t GetIndexByEmail(std::string_view address);     // -1 when none (first row found)
    int32_t GetOwnIndexByEmail(std::string_view address);  // the same among own rows
    std::string GetUID(int32_t index);                     // "" when no row
    std::string GetEmail(int32_t index);                   // "" when no row
    // error reset. The certificate of the row, from "<UID>.pub", owned by the caller; null when no row
    // has the index or its file cannot be read (-11217). A file that holds no certificate gives a
    // certificate carrying that error, the store's error staying 0.
    std::unique_ptr<TCertificate> GetCertificate(int32_t index);
    // The same by 0-based position in the table's row order (no row before position 0).
    std::unique_ptr<TCertificate> GetCertificateAt(int32_t position);
    // error reset. The certificate of the first row of the address; an empty certificate with -11255
    // when no row has it (or its UID is not 24 characters); -11203 when its file cannot be read.
    std::unique_ptr<TCertificate> GetCertificateByEmail(std::string_view address);
    bool IsOwn(int32_t index);               // error reset; false when no row
    bool ContainsUID(std::string_view uid);  // exactly one row holds the UID
    int32_t GetCount();                      // error reset; -1 on a database failure
    // Whether the rows can tell which certificates and key files the store holds: not when this opening
    // made the table (its file missing, emptied or without it), nor when it holds no row or cannot be
    // read. Rows that cannot tell decide no change of the files (StoreRecovery.cpp).
    bool RowsDecide();

    // Private keys. The salt is 64 hexadecimal characters.
    // error reset. The key-file object of the first row of the address (its UID, "" when none), on the
    // store's folders; null on a database failure. Nothing is opened yet.
    std::unique_ptr<TEncryptedKeyPairCert> OpenKeyPairStore(std::string_view address, std::string_view salt);
    // The key pairs below are opened once per password session: one opened earlier from the same
    // unchanged key file with the same password is lent again (OpenedKeyPairs), until
    // ForgetOpenedKeys. The key file of an address is looked up once too, while nothing is written to
    // the table: a key pair still lent from it is lent again without OpenKeyPairStore.
    // error reset. The decrypted key pair of the address, or null with the key file's error.
    OpenedKeyPair OpenOwnKeyPair(std::string_view password, std::string_view address, std::string_view salt);
    // error reset. The key pair of the address valid at the date: the current one, else the archived
    // one (FindArchivedKeyPair with the address); null when none, with the archive search's error.
    OpenedKeyPair OpenOwnKeyPairAt(std::string_view password, std::string_view address, const DateTime& date,
                                   std::string_view salt);
    // error reset. The first archived key pair, in file-name order, valid at the date whose address is
    // the given one or whose last name is the given non-empty one. An archived file that does not open
    // with the password (a key archived under an earlier password, a damaged file) is passed over.
    // Null with error 0 when none fits.
    OpenedKeyPair FindArchivedKeyPair(const DateTime& date, std::string_view address, std::string_view lastName,
                                      std::string_view password, std::string_view salt);
    // Opens the key pair of every own row's address as OpenOwnKeyPair will, each key file on a thread
    // of its own (its key derivation takes milliseconds), so that a password session opened now has
    // them at hand from its first use. A key file that does not open is passed over: its use reports
    // it. Resets the error; a database failure leaves -11217 and opens nothing.
    void OpenEveryOwnKeyPair(std::string_view password, std::string_view salt);
    // Drops the key pairs opened so far: the password session ended.
    void ForgetOpenedKeys() { opened_.Clear(); }

    // Rows. Each returns the error.
    // Checks the certificate: a self-signed one by its identifier and dates, one signed by the
    // authority through the chain and the revocation list, an unsigned one not at all. A failed check
    // refuses a signed certificate (the check's code); an unsigned one is written with the code in
    // `validity`. A UID already in exactly one row writes nothing. Inserts a row, or rewrites every row
    // of the address in place (id and own kept). Refused with nothing written: rows of the address
    // owned by the other party (-11262: an own row never becomes a correspondent's, nor the reverse),
    // and an unsigned or not authority-signed certificate over a row signed by the authority (-11263).
    int32_t AddCertificate(TCertificate& certificate, uint8_t own);
    // Checks the certificate (anything not self-signed through the authority chain) and rewrites the
    // row of its UID (id and own kept); no such row changes nothing and succeeds.
    int32_t UpdateCertificate(TCertificate& certificate);
    // error reset.
    int32_t DeleteRow(int32_t index);
    // Deletes the own rows of the address; the error is not reset first.
    int32_t DeleteOwnRows(std::string_view address);
    // Copies the row's certificate into the archive, deletes the row, then the certificate file. No row
    // -11255; a file that cannot be read or holds no certificate: its code, and nothing changes.
    int32_t ArchiveAndDelete(int32_t index);
    // Refuses an own row (-11254), else ArchiveAndDelete.
    int32_t DeleteCertificate(int32_t index);
    // Moves the certificate and key files of the address's own certificate into the archive (the key
    // stays encrypted under the password that protected it) and deletes its own rows. No own row
    // -11255. The files are copied into the archive first and leave the certificate folder only once the
    // rows' deletion is committed: a failure leaves the rows, the files and the archive as they were.
    // The password is not used.
    int32_t DeleteOwnCertificate(std::string_view password, std::string_view address, std::string_view salt);

    // ---- Own certificates (OwnCertificates.cpp; the revocation in SignatureRequests.cpp) ----
    // An address with an "@" and, somewhere after it, a "." that is not its last character.
    bool IsValidEmail(std::string_view address);
    // A new key pair and its certificate, not signed (or self-signed), for an identity of these fields:
    // "<UID>.pub", the key file "<UID>.priv" under the password and the salt, and an own row. Refused:
    // an empty last name (-11204), a last or first name or an address of more than 256 characters
    // (-11213, -11214, -11205), a non-empty address IsValidEmail refuses (-11216). A failure at any
    // step takes the files the operation wrote out of the certificate folder, into the archive.
    int32_t CreateOwnCertificate(std::string_view lastName, std::string_view firstName, std::string_view email,
                                 int32_t type, int32_t rights, int32_t algorithm, uint8_t selfSign,
                                 std::string_view password, std::string_view salt);
    // 1 when the certificate file holds the address's certificate and the key path names its UID;
    // else -11212 (no certificate path, a file that is not a certificate, another address) or -11215
    // (no key path, or one without the UID).
    int32_t CheckOwnImport(const std::string& certificatePath, const std::string& keyPath, std::string_view email);
    // An own certificate with its key file from elsewhere: the key (which must be the certificate's,
    // else -11215) is stored under the master password, with the certificate's file and row, all or
    // nothing. Refused before anything is written: an identifier held by a correspondent's row (-11262)
    // or by another own certificate (-11212), and the authority root's (-11260). The own certificate
    // already stored may be imported again: its key is stored again.
    int32_t ImportOwnCertificate(const std::string& certificatePath, const std::string& keyPath,
                                 std::string_view keyPassword, std::string_view masterPassword, std::string_view email,
                                 std::string_view salt);
    // Replaces the own certificate of the address by a new, unsigned one of the same identity fields
    // (new keys, new validity). The new files are made first and the old ones copied into the archive,
    // where older mails find them; then the own row becomes the new one in one commit, and only after it
    // do the old files leave the certificate folder. Any failure leaves the old certificate with its key
    // file and moves the new one's files into the archive. No own row: -11255.
    int32_t RenewOwnCertificate(std::string_view password, std::string_view email, std::string_view salt);
    // Marks the own certificate of the address revoked (-11250 in its row) and asks the authority to
    // revoke it. A certificate the revocation list already names: -11222.
    int32_t RevokeOwnCertificate(std::string_view email, const HttpClient& client);
    // Judges every own certificate and renews (under the password) those expired, revoked or damaged;
    // the addresses renewed, or nothing on a database failure (-11217). A certificate judged only
    // unverifiable (no trusted revocation list, an issuer's file missing) or not yet signed stays.
    std::optional<std::vector<std::string>> CheckOwnCertificates(std::string_view password, std::string_view salt);
    // The validity code of the row's certificate: a self-signed one by its dates and identifier, one
    // signed by the authority through the chain and the revocation list, an unsigned one by its dates
    // and, a calendar month after its start, -11257. No row: -11255.
    int32_t CheckCertificate(int32_t index);
    // The same, except that a certificate signed by the authority is judged valid at once.
    int32_t CheckCertificateOffline(int32_t index);
    // Writes the code into the row's `validity`.
    int32_t SetValidity(int32_t index, int32_t code);
    // The password key: PBKDF2-HMAC-SHA-256 of the password and the salt, 64 hexadecimal characters;
    // "" with the error on failure.
    SecureText DeriveKey(std::string_view password, std::string_view salt);

    // ---- Setting every own certificate aside for a new one (OwnIdentityReplacement.cpp) ----
    // The identifiers (upper case) of the own rows, in the table's row order; the error (-11217: none
    // given).
    int32_t GetOwnUIDs(std::vector<std::string>& uids);
    // A new own certificate, as CreateOwnCertificate makes it and refuses it, in place of every own
    // certificate of the store: their certificate and key files are copied into the archive first (each
    // key under the password that protected it), then their rows give way to the new one in one commit,
    // and only after it do their files leave the certificate folder. All or nothing: a failure leaves
    // the rows, the files and the archive as they were. `replaced` gets the identifiers set aside.
    int32_t ReplaceOwnCertificates(std::string_view lastName, std::string_view firstName, std::string_view email,
                                   int32_t type, int32_t rights, int32_t algorithm, uint8_t selfSign,
                                   std::string_view password, std::string_view salt,
                                   std::vector<std::string>& replaced);
    // The inverse, for an installation that fails after that commit: the archived certificate and key
    // files of these identifiers are copied back into the certificate folder, their rows take the place
    // of every own row in one commit, then the files of the rows given up leave the certificate folder
    // for the archive and the archive's copies of those put back go. All or nothing.
    int32_t ReinstateOwnCertificates(const std::vector<std::string>& uids);

    // ---- Correspondents' certificates (CertificateImport.cpp) ----
    // Adds the certificate of a ".pub"-style file (no file: -11212) or of a text. An identifier already
    // stored changes nothing. The store's rules hold: an own row is never replaced, nor a certificate
    // the authority signed by anything but a valid one it signed. One the revocation list names: -11222.
    int32_t ImportCertificateFile(const std::string& path);
    int32_t ImportCertificateText(std::string_view text);
    // Adds every valid certificate of a list file not stored yet; a listed certificate that is not valid
    // (or that the store refuses) is passed over and leaves -11212 (or the refusal's code). A line that
    // is not a certificate, or a database failure, ends the import.
    int32_t ImportCertificateList(const std::string& path);
    // 1 for a file whose line 0 begins with "BEGIN", 0 for another, -1 for a file without lines.
    int32_t IsCertificateList(const std::string& path);
    // Writes the list file of these identifiers' certificates (each 24 hexadecimal characters, else its
    // code); a certificate that cannot be read ends the export with its code and nothing written.
    int32_t ExportCertificates(const std::vector<std::string>& uids, const std::string& path);

    // ---- Requests to the authority (SignatureRequests.cpp) ----
    // Sends the certificate without its signature after the request word and its parameters ("SIGJUV"
    // or "SIGMAI" + machine identifier) and stores the signed answer when it is that certificate. The
    // client's exceptions reach the caller.
    int32_t RequestSignature(TCertificate& certificate, std::string_view request, const HttpClient& client);
    // Stores an authority's answer over the own certificate of its UID, only when it carries the same
    // identity and public key (else -11264; no such own row -11255) and its signature holds through the
    // chain to the pinned root (else the chain's code, -11257 when not signed by the authority). The row
    // is rewritten, and the ".pub" file replaced, together or not at all.
    int32_t StoreSignedCertificate(std::string_view text);
    // "REVMAI00" + machine identifier + address. Done only on an answer that says so: an empty answer or
    // "Err" gives -10605. The client's exceptions reach the caller.
    int32_t RequestRevocation(std::string_view email, const HttpClient& client);

    // ---- Password changes and mailing (OwnCertificates.cpp) ----
    // Re-encrypts the key file of the address's row under the new password; oldKey is DeriveKey of the
    // old password. The file is replaced whole or not at all; with staged files, its new version is
    // staged and replaces it at their commit.
    int32_t ChangeKeyPassword(std::string_view oldKey, std::string_view newPassword, std::string_view email,
                              std::string_view salt, StagedFiles* staged = nullptr);
    // The same for every key file of the archive folder, in name order, going on past failures: the
    // names of the files left under the old password (the error holds the last failure's code).
    std::vector<std::string> ChangeArchivedKeysPassword(std::string_view oldKey, std::string_view newPassword,
                                                        std::string_view salt, StagedFiles* staged = nullptr);
    // Mails the signed own certificate of the address to each recipient through the mailer. A
    // certificate that cannot be found is reported in the error only, with nothing sent; the mailer's
    // exceptions reach the caller.
    int32_t SendOwnCertificate(std::string_view email, CertificateMailer& mailer,
                               const std::vector<std::string>& recipients);

private:
    int32_t Fail(int32_t code) { return error_ = code; }
    [[noreturn]] void FailConstruction(int32_t code);
    void OpenTable(const std::string& databasePath, std::string tableName);
    // The body's result; a database failure (or a certificate file that cannot be read) sets -11217 and
    // gives nothing.
    template <class Result, class Body>
    std::optional<Result> Query(Body&& body);
    // The same between "Start N" and "End N"; a failure gives `failed` without the End line.
    template <class Result, class Body>
    Result Lookup(int number, Result failed, Body&& body);
    std::unique_ptr<TCertificate> LoadCertificate(const std::optional<std::string>& uid);
    int32_t ValidityCode(TCertificate& certificate, bool checkUnsignedThroughChain);
    int32_t CheckReplacement(TCertificate& certificate, uint8_t own);
    // The key-file object of the identifier on the store's folders: the upper-case identifier names
    // the file. Nothing is opened yet.
    std::unique_ptr<TEncryptedKeyPairCert> KeyFileOf(std::string_view uid, std::string_view salt) const;
    OpenedKeyPair OpenArchivedKeyFile(const std::string& fileName, std::string_view password, std::string_view salt);
    // Copies the key file of the identifier back from the archive when only the archive holds it.
    void CopyBackArchivedKey(const std::string& uid);
    // The key pair of the address still lent from the key file it was last opened from; nothing when
    // the table was written since, or when that key pair no longer serves.
    OpenedKeyPair KeptOwnKeyPair(std::string_view password, std::string_view address);
    // Moves the own certificate's files into the archive as its own rows of the address give way to the
    // replacement's row (when there is one): the copies are on the disk first, then the rows change in
    // one commit, and only then, at the end of the change (ChangeScope), do the files leave the
    // certificate folder. All or nothing: a failure leaves the rows, the files and the archive as they
    // were once the change ends.
    int32_t MoveOwnFiles(TCertificate& certificate, std::string_view address, std::string_view salt,
                         TCertificate* replacement = nullptr);
    // The certificate and its key file copied into the archive, both on the disk; a key file already
    // missing is passed over.
    int32_t ArchiveOwnFiles(TCertificate& certificate, std::string_view salt);
    // Deletes the own rows of the address and inserts the replacement's, in one transaction.
    int32_t ReplaceOwnRows(std::string_view address, TCertificate* replacement);
    // ---- The change record (StoreRecovery.cpp) ----
    // Keeps the store's change record for an operation that writes certificate or key files: when the
    // outermost one ends, however it ends, the files the record names are settled from the rows and the
    // record goes. The operations so take back what a failure left, and a killed run leaves the next
    // opening exactly the files to settle.
    class ChangeScope {
    public:
        explicit ChangeScope(TCertManager& store) : store_(store) { ++store_.changeDepth_; }
        ~ChangeScope() {
            if (--store_.changeDepth_ == 0) store_.SettleChange();
        }
        ChangeScope(const ChangeScope&) = delete;
        ChangeScope& operator=(const ChangeScope&) = delete;

    private:
        TCertManager& store_;
    };
    // Names the files in the record before they are written; false with -11203 when the record cannot
    // be written (or holds a change of an earlier run the opening could not set aside), and then nothing
    // may be written.
    bool NameFiles(const std::vector<StoreChangeEntry>& entries);
    // The certificate's file, and its key's when asked, as a change names them: written into the
    // certificate folder where they are not yet, or moved into the archive.
    std::vector<StoreChangeEntry> NewEntries(std::string_view uid, bool withKey) const;
    std::vector<StoreChangeEntry> ArchiveEntries(std::string_view uid, bool withKey) const;
    // At the change's end: settles the files its record names, and removes the record.
    void SettleChange() noexcept;
    // At the opening: settles the records of changes cut short. A table just made, empty or unreadable
    // settles nothing: the records wait, set aside, for an opening whose rows can tell, and the log says
    // so.
    void SettleAtOpening() noexcept;
    // Settles the files the record names as the rows decide and removes it; false, the record left, when
    // it does not read or the rows cannot be read.
    bool SettleRecord(const StoreChangeRecord& record) noexcept;
    void SettleEntry(const StoreChangeEntry& entry, bool named);
    // The certificate folder's file of that name leaves it for the archive: moved there, on the disk,
    // when the archive lacks it; dropped when the archive holds the same bytes; kept when it holds others.
    void ArchiveFile(const std::string& name);
    // The certificate of the row; null with -11255 (no row), or the lookup's or the file's code.
    std::unique_ptr<TCertificate> RowCertificate(int32_t index);
    // The same for the own row of the address.
    std::unique_ptr<TCertificate> OwnCertificate(std::string_view address);
    // The certificate and key files of a new identity (the record of TInfoCert::NewIdentity); null with
    // the error, and nothing left behind, on failure.
    std::unique_ptr<TCertificate> MakeOwnFiles(const TInfoCert& identity, uint8_t selfSign, std::string_view password,
                                               std::string_view salt);
    int32_t JudgeCertificate(TCertificate& certificate, bool online);
    int32_t CheckRow(int32_t index, bool online, int number);
    int32_t CheckSignedAnswer(TCertificate& answer, TCertificate& sent);
    int32_t StoreSignedAnswer(std::string_view text, TCertificate* sent);
    // Whether the identifier is the installed root's (letter case aside); never for an empty one.
    bool IsAuthorityIdentifier(std::string_view uid);
    int32_t CheckOwnIdentifier(TCertificate& certificate);
    int32_t StoreOwnImport(TCertificate& certificate, const std::string& keyPath, std::string_view keyPassword,
                           std::string_view masterPassword, std::string_view salt);
    int32_t StoreCorrespondent(TCertificate& certificate);
    int32_t ImportCorrespondent(TCertificate& certificate);
    // Of OwnIdentityReplacement.cpp. The certificate of every own row, each file read before anything
    // is written; a file that does not read gives its code.
    int32_t ReadOwnCertificates(std::vector<std::unique_ptr<TCertificate>>& certificates);
    // In one commit: every own row deleted, then the rows `insert` writes (0 or its code).
    int32_t ReplaceEveryOwnRow(const std::function<int32_t()>& insert);
    // Each identifier's archived certificate and key file copied into the certificate folder (a key file
    // the archive lacks is passed over), on the disk; their certificates.
    int32_t CopyBackArchivedFiles(const std::vector<std::string>& uids,
                                  std::vector<std::unique_ptr<TCertificate>>& certificates);

    std::string certFolder_;
    std::string archiveFolder_;
    std::string crlPath_;
    LogSink& log_;
    MachineIdSource& machineId_;
    std::unique_ptr<CertificateTable> table_;
    StoreChangeRecord changes_;
    StoreChangeRecord kept_;
    // The record of an earlier run, which the opening could neither settle nor set aside: no change of
    // this run may add to it or settle it.
    bool recordHeld_ = false;
    int changeDepth_ = 0;
    int32_t error_ = 0;
    TAuthorityClient authority_;
    OpenedKeyPairs opened_;
    // The identifier of the key file each address's own key pair was last opened from, while the
    // table's writes stay at that count.
    struct KeyStores {
        uint64_t writes = 0;
        std::map<std::string, std::string, std::less<>> uids;
    } keyStores_;
};

}  // namespace juv
