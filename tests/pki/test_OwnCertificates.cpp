/*
 * Exercises the own certificates of TCertManager through the StoreTest fixture and its local
 * authority server: creation and its field checks, signing, renewal, revocation, validity
 * judgments, renewal at start, imports of own and correspondents' certificates, list files,
 * exports, key-password changes and mailing. Most cases take Rows() and folder listings before a
 * call and compare them after, so a refused or failed operation must leave the table, the
 * certificate folder and the key files as they were. The renewal tests cut a renewal short at each
 * log line or SQLite flush and require the next Open to find exactly one own certificate whose key
 * the password opens, with the files the cut renewal wrote waiting in the archive.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>

#include "StoreFixture.h"
#include "crypto/AES.h"
#include "pki/MasterSessionSigner.h"
#include "pki/StoreFiles.h"
#include "platform/AsciiText.h"
#include "platform/LineFile.h"
#include "platform/SqliteDatabase.h"
#include "testing/SqliteFlushes.h"

namespace JUV_TEST_FILE {

using namespace storetest;
using juvtest::FlushPoint;

namespace {

// The address of the own certificates most tests create, and the account recorded for each mail
// sent.
const std::string kMe = "jeanne@example.org";

// The defaulted equality lets a whole vector of sent mails be compared in one EXPECT_EQ.
struct SentMail {
    std::string account, contact, text;
    bool operator==(const SentMail&) const = default;
};

// Records each certificate it is asked to send, but throws a Transport Exception for
// failingContact before recording, so that contact never appears in sent and the throw reaches the
// caller of SendOwnCertificate.
class RecordingMailer : public CertificateMailer {
public:
    void SendCertificate(const std::string& account, const std::string& contact, const std::string& text) override {
        if (contact == failingContact) throw Exception(FailureKind::Transport, "Could not send message");
        sent.push_back({account, contact, text});
    }
    std::vector<SentMail> sent;
    std::string failingContact;
};

// ReadLineFile reports success as false; on a failure the path is printed and the vector is
// returned as it stands.
std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> lines;
    EXPECT_FALSE(ReadLineFile(path, lines)) << path;
    return lines;
}

// A wrong password mostly fails the padding, and otherwise the key-pair text.
constexpr int32_t kAnyFailure = 1;

// Plain concatenation: folder must end with a separator, so "keys/" and a UID give "keys/" + UID +
// ".priv".
std::string KeyFile(const std::string& folder, const std::string& uid) { return folder + uid + ".priv"; }

class OwnCertificateTest : public StoreTest {
protected:
    // Gives "" when the address has no certificate, so a comparison with a real UID fails instead
    // of dereferencing null.
    std::string UidOf(TCertManager& store, const std::string& email) const {
        const auto certificate = store.GetCertificateByEmail(email);
        return certificate ? certificate->GetInfoCert().GetId() : "";
    }
    // The 0 before the password asks for a certificate that waits for the authority; the creation
    // that passes 1 there gets a self-signed one.
    int32_t Create(TCertManager& store, const std::string& email, const std::string& lastName = "Martin") const {
        return store.CreateOwnCertificate(lastName, "Jeanne", email, kHuman, kRightsBoth, kAlgoEd25519, 0, kPassword,
                                          kSalt);
    }
    // What a store's certificate folder holds beside the files of the own certificate of this UID.
    std::vector<std::string> StoreFilesWith(const std::string& uid) const {
        // Sorted because it is compared whole with a folder listing, which every comparison here
        // takes as sorted.
        std::vector<std::string> files = {uid + ".priv",
                                          uid + ".pub",
                                          "CRL.txt",
                                          std::string(kRootFileName),
                                          rootKey_->GetInfo().GetId() + ".pub",
                                          std::string(kDatabaseFileName)};
        std::sort(files.begin(), files.end());
        return files;
    }
    // What any start must find of the address's own certificate in the store: one row, whose key file
    // the password opens (and which signs the log-in's session, in the master store), the only key and
    // certificate files of the folder; in the archive the files of the identifiers given and the files
    // named, nothing else. The UID of the row.
    std::string ExpectOneOwnCertificate(TCertManager& store, const std::string& table,
                                        const std::vector<std::string>& archived, const std::string& salt,
                                        const std::vector<std::string>& archivedFiles = {}) {
        // Every check is a soft EXPECT, so one call reports all the mismatches of a start at once.
        const std::string uid = UidOf(store, kMe);
        EXPECT_EQ(store.GetCount(), 1);
        // Opened with the salt given, which the renewal tests take from the settings object rather
        // than kSalt.
        const auto pair = store.OpenOwnKeyPair(kPassword, kMe, salt);
        EXPECT_TRUE(pair && pair->GetInfo().GetId() == uid) << store.GetErrorMessage();
        // SQLite's own journal of a transaction a kill cut short before its commit flushed the journal's
        // header: SQLite passes over it, and its next write removes it.
        std::vector<std::string> files = FilesIn(CertFolder(table));
        // Only that journal is forgiven; any other extra file in the folder fails the comparison.
        std::erase(files, std::string(kDatabaseFileName) + "-journal");
        EXPECT_EQ(files, StoreFilesWith(uid));
        std::vector<std::string> archive = archivedFiles;
        // Each archived UID contributes its key and its certificate file; the list is sorted like
        // the listing it is compared with.
        for (const std::string& old : archived) archive.insert(archive.end(), {old + ".priv", old + ".pub"});
        std::sort(archive.begin(), archive.end());
        EXPECT_EQ(FilesIn(ArchiveFolder(table)), archive);
        // Only the master table's key signs the log-in's session, so only it gets this check.
        if (table == "JUVCert") {
            MasterSessionSigner signer(store, *parameters_);
            parameters_->SetSessionSigner(&signer);
            parameters_->CreateSession(kPassword, 1);
            EXPECT_TRUE(parameters_->IsSessionValid()) << "the log-in: " << parameters_->GetErrorMessage();
            // Cleared before signer leaves scope, so the settings object is never left pointing at
            // a destroyed signer.
            parameters_->SetSessionSigner(nullptr);
        }
        return uid;
    }
    // Has the authority server sign the address's own certificate.
    void SignThroughServer(TCertManager& store, const std::string& email) const {
        const auto certificate = store.GetCertificateByEmail(email);
        // An ASSERT in a void helper ends only the helper; the calling test goes on and reports
        // the failure.
        ASSERT_EQ(store.RequestSignature(*certificate, "SIGMAI" + MachineId(), HttpClient()), 0)
            << store.GetErrorMessage();
    }
};

}  // namespace

// Install, create, sign, renew, revoke, renew at start, mail and export, against the local authority
// server.
TEST_F(OwnCertificateTest, LifeCycleAgainstTheAuthorityServer) {
    auto store = Open();
    // TracesFrom(mark) gives only the traces written after the mark, so the first and the last
    // belong to this creation.
    const size_t mark = LogMark();
    ASSERT_EQ(Create(*store, kMe), 0) << store->GetErrorMessage();
    const std::vector<std::string> createTraces = TracesFrom(mark);
    EXPECT_EQ(createTraces.front(), "Start 64");
    EXPECT_EQ(createTraces.back(), "End 64");
    const auto created = store->GetCertificateByEmail(kMe);
    const std::string uid1 = created->GetInfoCert().GetId();
    EXPECT_EQ(created->GetInfoCert().GetAuthorityType(), kNotSigned);
    EXPECT_TRUE(created->IsUnsigned());
    // Owner read-only: no write permission on the key file, and nothing for group or others.
    EXPECT_EQ(juvtest::FileMode(KeyFile(CertFolder(), uid1)), 0400u);
    std::vector<std::string> expectedFiles = {uid1 + ".priv",
                                              uid1 + ".pub",
                                              "CRL.txt",
                                              std::string(kRootFileName),
                                              rootKey_->GetInfo().GetId() + ".pub",
                                              "certificateslist.db"};
    std::sort(expectedFiles.begin(), expectedFiles.end());
    // An exact listing, so any temporary file the creation left behind fails it.
    EXPECT_EQ(FilesIn(CertFolder()), expectedFiles) << "no clear key file on the way";
    EXPECT_EQ(Rows()[0]["own"], 1);
    const auto pair = store->OpenOwnKeyPair(kPassword, kMe, kSalt);
    ASSERT_TRUE(pair);
    // The pair opened from the key file makes a certificate with the stored certificate's public
    // key, so file and row belong together.
    EXPECT_TRUE(pair->MakeCertificate(false)->SamePublicKey(*created));
    // Unsigned but just made, it is still within its month of grace and judged valid.
    EXPECT_EQ(store->CheckCertificate(0), 0);

    // Signed by the server, which recorded the machine that asked and what it signed.
    SignThroughServer(*store, kMe);
    const auto signed1 = store->GetCertificateByEmail(kMe);
    EXPECT_EQ(signed1->GetInfoCert().GetAuthorityType(), kSignedByRoot);
    EXPECT_TRUE(signed1->SamePublicKey(*created));
    EXPECT_EQ(Rows()[0]["signingAuth"], kSignedByRoot);
    // The row keeps the signed certificate's authority type and its signature in hex.
    EXPECT_EQ(Rows()[0]["signature"], signed1->SignatureToHex());
    // The server appends one line per signing: the asking machine's identifier, a space, and the
    // signed certificate's text.
    EXPECT_EQ(Lines(server_->Folder() + "/signed.txt").back(), MachineId() + " " + signed1->ToString(true));
    EXPECT_EQ(store->CheckCertificate(0), 0);

    // Renewed: the same row and identity, new keys, the old files in the archive for older mails.
    const std::string oldPub = juvtest::ReadText(CertificateFilePath(CertFolder(), uid1));
    const juvtest::Bytes oldKey = juvtest::ReadFile(KeyFile(CertFolder(), uid1));
    ASSERT_EQ(store->RenewOwnCertificate(kPassword, kMe, kSalt), 0) << store->GetErrorMessage();
    const std::string uid2 = UidOf(*store, kMe);
    ASSERT_NE(uid2, uid1);
    // Renewal keeps one row for the address and its other fields such as lastName, but its signing
    // state goes back to kNotSigned for the new key.
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Rows()[0]["own"], 1);
    EXPECT_EQ(Rows()[0]["signingAuth"], kNotSigned);
    EXPECT_EQ(Rows()[0]["lastName"], "Martin");
    EXPECT_EQ(juvtest::ReadText(CertificateFilePath(ArchiveFolder(), uid1)), oldPub);
    EXPECT_EQ(juvtest::ReadFile(KeyFile(ArchiveFolder(), uid1)), oldKey);
    // The old files leave the certificate folder entirely; only the archive holds them.
    EXPECT_FALSE(std::filesystem::exists(KeyFile(CertFolder(), uid1)));
    EXPECT_FALSE(std::filesystem::exists(CertificateFilePath(CertFolder(), uid1)));
    // Now falls in the new certificate's validity, so the current key pair is the new one, while
    // the archive lookup at the same time finds the old key.
    const auto current = store->OpenOwnKeyPairAt(kPassword, kMe, DateTime::Now(), kSalt);
    ASSERT_TRUE(current);
    EXPECT_EQ(current->GetInfo().GetId(), uid2);
    const auto archived = store->FindArchivedKeyPair(DateTime::Now(), kMe, "", kPassword, kSalt);
    ASSERT_TRUE(archived);
    EXPECT_EQ(archived->GetInfo().GetId(), uid1);
    SignThroughServer(*store, kMe);

    // Revoked: marked in its row, listed by the server; once the list arrives, judged revoked and
    // renewed at the next start.
    ASSERT_EQ(store->RevokeOwnCertificate(kMe, HttpClient()), 0) << store->GetErrorMessage();
    // Revocation marks the row at once; CheckCertificate reports kCertRevoked only after the
    // server's list is imported.
    EXPECT_EQ(Rows()[0]["validity"], kCertRevoked);
    EXPECT_EQ(ServerRevocations().back(), uid2);
    ImportServerList(*store);
    EXPECT_EQ(store->CheckCertificate(0), kCertRevoked);
    // A second revocation is refused with its own code rather than sent again.
    EXPECT_EQ(store->RevokeOwnCertificate(kMe, HttpClient()), kStoreAlreadyRevoked);
    // Renewal at start returns the addresses it renewed: here only the revoked one; after the new
    // certificate is signed, a second run renews nothing and returns an empty list.
    const auto renewed = store->CheckOwnCertificates(kPassword, kSalt);
    ASSERT_TRUE(renewed);
    EXPECT_EQ(*renewed, std::vector<std::string>{kMe});
    const std::string uid3 = UidOf(*store, kMe);
    EXPECT_NE(uid3, uid2);
    SignThroughServer(*store, kMe);
    EXPECT_EQ(store->CheckOwnCertificates(kPassword, kSalt), std::vector<std::string>{});

    // Mailed to contacts, and exported with correspondents' certificates into a list another store
    // imports whole.
    RecordingMailer mailer;
    // The empty contact is passed over: two mails for three entries, each carrying the full
    // certificate text.
    EXPECT_EQ(store->SendOwnCertificate(kMe, mailer, {"a@example.org", "", "b@example.org"}), 0);
    const std::string text = store->GetCertificateByEmail(kMe)->ToString(true);
    EXPECT_EQ(mailer.sent, (std::vector<SentMail>{{kMe, "a@example.org", text}, {kMe, "b@example.org", text}}));
    Identity signedContact = MakeIdentity("signed@example.org");
    SignByAuthority(signedContact);
    Identity unsignedContact = MakeIdentity("unsigned@example.org");
    for (Identity* id : {&signedContact, &unsignedContact}) ASSERT_EQ(AddCorrespondent(*store, *id), 0);
    const std::string list = dir_.file("list.txt");
    ASSERT_EQ(store->ExportCertificates({uid3, signedContact.Uid(), unsignedContact.Uid()}, list), 0);
    const auto lines = Lines(list);
    // BEGIN, then one line per certificate in the order of the UIDs given, the own certificate
    // first.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "BEGIN");
    EXPECT_EQ(lines[1], text);
    auto master = Open("JUVCert");
    // The file is recognized as a list by its first line.
    EXPECT_EQ(master->IsCertificateList(list), 1);
    EXPECT_EQ(master->ImportCertificateList(list), 0) << master->GetErrorMessage();
    EXPECT_EQ(master->GetCount(), 3);
    for (const std::string& uid : {uid3, signedContact.Uid(), unsignedContact.Uid()}) {
        const int32_t index = master->GetIndexByUID(uid);
        EXPECT_GE(index, 0) << uid;
        // The master store takes all three as correspondents' certificates: being own does not
        // travel with an exported list.
        EXPECT_FALSE(master->IsOwn(index));
        EXPECT_TRUE(std::filesystem::exists(CertificateFilePath(CertFolder("JUVCert"), uid)));
    }
}

TEST_F(OwnCertificateTest, CreationChecksItsFieldsBeforeAnythingIsWritten) {
    // "@example.org" has 12 characters, so longAddress has 262; names of 255 characters pass and
    // 257 fail.
    const std::string name255(255, 'n'), name257(257, 'n'), longAddress = std::string(250, 'a') + "@example.org";
    const struct {
        const char* what;
        std::string lastName, firstName, email;
        int32_t code;
    } cases[] = {
        {"an empty last name", "", "Jeanne", kMe, kStoreLastNameEmpty},
        {"a last name of 257 characters", name257, "Jeanne", kMe, kInfoLastNameTooLong},
        {"a first name of 257 characters", "Martin", name257, kMe, kInfoFirstNameTooLong},
        {"an address of 262 characters", "Martin", "Jeanne", longAddress, kInfoEmailTooLong},
        {"lengths before the address's form", name257, "Jeanne", "no-at-sign", kInfoLastNameTooLong},
        {"no \".\" after the \"@\"", "Martin", "Jeanne", "a.b@example", kStoreInvalidEmail},
        {"the \".\" at the end", "Martin", "Jeanne", "a@example.", kStoreInvalidEmail},
        {"a \"~\" in the last name", "Mar~tin", "Jeanne", kMe, kInfoTildeInLastName},
        {"names of 255 characters", name255, name255, "long@example.org", 0},
        {"an empty address", "Machine", "", "", 0},
        {"a \".\" right after the \"@\"", "Martin", "Jeanne", "a@.example", 0},
    };
    auto store = Open();
    // Taken once, which works because every failing case comes before the first successful one;
    // each success adds files to the folder.
    const auto before = FilesIn(CertFolder());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t rows = Rows().size();
        EXPECT_EQ(store->CreateOwnCertificate(c.lastName, c.firstName, c.email, kHuman, kRightsBoth, kAlgoEd25519, 0,
                                              kPassword, kSalt),
                  c.code);
        // A row is added for exactly the cases that succeed.
        EXPECT_EQ(Rows().size(), rows + (c.code == 0 ? 1 : 0));
        if (c.code != 0) EXPECT_EQ(FilesIn(CertFolder()), before);
    }
    // Row 0 is the first success, the names of 255 characters, stored whole.
    EXPECT_EQ(Rows()[0]["lastName"], name255);
    // A self-signed own certificate, as an installation without the authority may ask for.
    ASSERT_EQ(store->CreateOwnCertificate("Self", "", "self@example.org", kMachine, kRightsBoth, kAlgoEd25519, 1,
                                          kPassword, kSalt),
              0);
    const auto self = store->GetCertificateByEmail("self@example.org");
    EXPECT_EQ(self->GetInfoCert().GetAuthorityType(), kSelfSigned);
    EXPECT_EQ(store->CheckCertificate(store->GetIndexByEmail("self@example.org")), 0);

    // A row that cannot be written (a correspondent has the address) leaves no files behind.
    Identity theirs = MakeIdentity("theirs@example.org");
    ASSERT_EQ(AddCorrespondent(*store, theirs), 0);
    const auto files = FilesIn(CertFolder());
    EXPECT_EQ(Create(*store, "theirs@example.org"), kStoreOwnerMismatch);
    // The listing taken after the correspondent was added is unchanged, so the refused creation
    // leaves no file of its own.
    EXPECT_EQ(FilesIn(CertFolder()), files);
}

TEST_F(OwnCertificateTest, AddressForms) {
    const std::pair<const char*, bool> cases[] = {
        {"", false},    {"a@b.c", true}, {"a@.b", true},    {"@.x", true},   {"a.b@c", false},
        {"a@b", false}, {"a@b.", false}, {"a.b@c.", false}, {"ab.c", false}, {"a@b@c.d", true},
    };
    auto store = Open();
    // Creation accepted an empty address earlier, although IsValidEmail rejects it here.
    for (const auto& [address, valid] : cases) EXPECT_EQ(store->IsValidEmail(address), valid) << address;
    const size_t mark = LogMark();
    store->IsValidEmail("");
    store->IsValidEmail("a@b.c");
    // Two calls give two Start lines but one End line, so one of them returns without writing its
    // End.
    EXPECT_EQ(TracesFrom(mark), (std::vector<std::string>{"Start 52", "Start 52", "End 52"}));
}

TEST_F(OwnCertificateTest, JudgingFollowsTheSignerAndAMonthOfGrace) {
    auto store = Open();
    const DateTime now = DateTime::Now();
    // Unsigned certificates get a month from their start: five seconds past it fails with
    // kStoreNotSignedByAuthority, sixty seconds before it still passes.
    Identity graceOver = MakeIdentity("late@example.org", "Martin", now.AddMonths(-1).AddSeconds(-5));
    Identity inGrace = MakeIdentity("early@example.org", "Martin", now.AddMonths(-1).AddSeconds(60));
    Identity expired = MakeIdentity("expired@example.org", "Martin", now.AddYears(-2), now.AddYears(-1));
    Identity self = MakeIdentity("self@example.org");
    // Replaced by a self-signed certificate from its own key pair.
    self.cert = self.pair->MakeCertificate(true);
    Identity authority = MakeIdentity("signed@example.org");
    SignByAuthority(authority);
    Identity revoked = MakeIdentity("revoked@example.org");
    SignByAuthority(revoked);
    Identity damaged = MakeIdentity("damaged@example.org");
    // Rows follow this order, so indexes 0 to 6 are these identities and 9 lies beyond the table.
    for (Identity* id : {&graceOver, &inGrace, &expired, &self, &authority, &revoked, &damaged})
        ASSERT_EQ(AddCorrespondent(*store, *id), 0);
    RevokeOnServer({revoked.Uid()});
    ImportServerList(*store);
    // Overwrites the stored certificate file; parsing the same bytes gives the code the store is
    // expected to report.
    juvtest::WriteFile(PubFile(CertFolder(), damaged), juvtest::AsBytes("PUB damaged\r\n"));
    const int32_t damagedCode = TCertificate(PubFile(CertFolder(), damaged)).GetError();
    // The file must really fail to parse, or the damaged case would match a valid one.
    ASSERT_NE(damagedCode, 0);

    const struct {
        const char* what;
        int32_t index;
        int32_t online, offline;
    } cases[] = {
        {"unsigned, a month and seconds after its start", 0, kStoreNotSignedByAuthority, kStoreNotSignedByAuthority},
        {"unsigned, a minute before that", 1, 0, 0},
        {"unsigned and expired", 2, kCertExpired, kCertExpired},
        {"self-signed", 3, 0, 0},
        {"signed by the authority", 4, 0, 0},
        {"signed by the authority and listed", 5, kCertRevoked, 0},
        {"a file that is not a certificate", 6, damagedCode, damagedCode},
        {"no row", 9, kStoreNotFound, kStoreNotFound},
    };
    // The offline check ignores the revocation list, so only the revoked certificate differs
    // between the two columns.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(store->CheckCertificate(c.index), c.online);
        EXPECT_EQ(store->CheckCertificateOffline(c.index), c.offline);
    }

    // The code goes into the row's validity; a failed statement is reported, with its End line.
    EXPECT_EQ(store->SetValidity(4, kCertRevoked), 0);
    EXPECT_EQ(Rows()[4]["validity"], kCertRevoked);
    // Dropping the store's table makes its next statement fail.
    Sql("DROP TABLE MailsCert;");
    const size_t mark = LogMark();
    EXPECT_EQ(store->SetValidity(4, 0), kStoreQuery);
    EXPECT_EQ(TracesFrom(mark), (std::vector<std::string>{"Start 78", "End 78"}));
    // Renewal at start gives nullopt instead of a list when its query fails, and the store's error
    // says why.
    EXPECT_EQ(store->CheckOwnCertificates(kPassword, kSalt), std::nullopt);
    EXPECT_EQ(store->GetError(), kStoreQuery);
}

// At start only what can no longer serve is renewed: not what cannot be judged for now, nor what waits
// for its signature.
TEST_F(OwnCertificateTest, StartRenewsExpiredRevokedAndDamagedCertificatesOnly) {
    auto store = Open();
    const DateTime now = DateTime::Now();
    Identity expired = MakeIdentity("expired@example.org", "Martin", now.AddYears(-2), now.AddYears(-1));
    Identity damaged = MakeIdentity("damaged@example.org");
    // An identifier from DamagedUid that the store cannot read; CheckCertificate reports
    // kInfoIdFormat for it.
    ASSERT_EQ(damaged.cert->GetInfoCert().SetId(DamagedUid(damaged.Uid())), 0);
    Identity fresh = MakeIdentity("fresh@example.org");
    // Unsigned and past its month of grace: unusable for now, but it waits for its signature and
    // is not renewed.
    Identity waiting = MakeIdentity("waiting@example.org", "Martin", now.AddMonths(-1).AddDays(-1));
    Identity signedOne = MakeIdentity("signed@example.org");
    SignByAuthority(signedOne);
    Identity orphan = MakeIdentity("orphan@example.org");
    SignByAuthority(orphan);
    Identity forged = MakeIdentity("forged@example.org");
    SignByAuthority(forged);
    // Seven own rows, indexes 0 to 6 in this order; the certificate created below comes after
    // them.
    for (Identity* id : {&expired, &damaged, &fresh, &waiting, &signedOne, &orphan, &forged}) AddOwn(*store, *id);
    // Its file now names an issuer whose certificate the folder lacks.
    SignAs(*orphan.cert, *FixtureKeyPair(AlgorithmNamed("ed25519")));
    ASSERT_EQ(orphan.cert->SaveToFile(PubFile(CertFolder(), orphan)), 0);
    // Its file now carries a name changed after the authority signed it.
    forged.cert->GetInfoCert().SetFirstName("changed after signing");
    ASSERT_EQ(forged.cert->SaveToFile(PubFile(CertFolder(), forged)), 0);
    ASSERT_EQ(Create(*store, "revoked@example.org"), 0);
    // Created and signed through the store itself, so the server can later revoke it.
    SignThroughServer(*store, "revoked@example.org");
    // Index 1 is the damaged certificate, 5 the orphan and 6 the forged one.
    EXPECT_EQ(store->CheckCertificate(1), kInfoIdFormat);
    EXPECT_EQ(store->CheckCertificate(5), kIssuerNotFound);
    EXPECT_EQ(store->CheckCertificate(6), kChainBroken);

    // The list cannot be trusted: nothing signed by the authority can be judged, so only the expired and
    // the damaged certificates go.
    ASSERT_EQ(store->RequestRevocation("revoked@example.org", HttpClient()), 0);
    juvtest::WriteFile(CertFolder() + "CRL.txt", juvtest::AsBytes("not a list\r\n"));
    // LoadCRL rereads the broken file, so the store now holds a list it cannot parse.
    store->GetAuthorityClient().LoadCRL();
    EXPECT_EQ(store->CheckCertificate(store->GetOwnIndexByEmail("revoked@example.org")), kCRLCompromised);
    const nlohmann::json before = Rows();
    auto renewed = store->CheckOwnCertificates(kPassword, kSalt);
    ASSERT_TRUE(renewed);
    // In row order; the waiting certificate and the orphan, whose issuer is missing, are not
    // renewed.
    EXPECT_EQ(*renewed, (std::vector<std::string>{"expired@example.org", "damaged@example.org"}));
    const nlohmann::json after = Rows();
    // Renewal at start adds and removes no row.
    ASSERT_EQ(after.size(), before.size());
    for (const nlohmann::json& row : before) {
        const std::string email = row["email"];
        const bool renewedRow = email == "expired@example.org" || email == "damaged@example.org";
        // Row ids start at 1 and indexes at 0, so id - 1 is the index before the run; a renewed
        // address maps to another index and UID afterwards, while every other address keeps both.
        EXPECT_EQ(store->GetOwnIndexByEmail(email) != row["id"].get<int32_t>() - 1, renewedRow) << email;
        EXPECT_EQ(UidOf(*store, email) != row["UID"], renewedRow) << email;
    }
    for (const Identity* id : {&expired, &damaged}) {
        EXPECT_TRUE(std::filesystem::exists(KeyFile(ArchiveFolder(), id->Uid())));
        EXPECT_TRUE(std::filesystem::exists(CertificateFilePath(ArchiveFolder(), id->Uid())));
        // The renewed key opens under the same password and salt as the archived one did.
        EXPECT_TRUE(store->OpenOwnKeyPair(kPassword, id->cert->GetInfoCert().GetEmail(), kSalt));
    }

    // With the list trusted again, the certificate whose signature no longer holds and the revoked one go too.
    ImportServerList(*store);
    renewed = store->CheckOwnCertificates(kPassword, kSalt);
    ASSERT_TRUE(renewed);
    // Once the list parses, the forged and the revoked certificates are renewed too, while the
    // orphan and the waiting one still stay.
    EXPECT_EQ(*renewed, (std::vector<std::string>{"forged@example.org", "revoked@example.org"}));
}

TEST_F(OwnCertificateTest, AFailedRenewalLeavesTheOldCertificate) {
    auto store = Open();
    ASSERT_EQ(Create(*store, kMe), 0);
    const std::string uid = UidOf(*store, kMe);
    const nlohmann::json rows = Rows();
    const auto files = FilesIn(CertFolder());
    const juvtest::Bytes key = juvtest::ReadFile(KeyFile(CertFolder(), uid));

    // The new certificate file is as long as the old one; its key file is longer.
    const uint64_t certificateSize = std::filesystem::file_size(CertificateFilePath(CertFolder(), uid));
    // Declared outside the cases, so each condition lasts from arrange to undo and covers only the
    // renewal between them.
    std::optional<juvtest::FileSizeLimit> full;
    std::optional<SqliteDatabase> other;
    std::optional<ReaderHolding> reader;
    const struct {
        const char* what;
        std::function<void()> arrange, undo;
        std::string email;
        int32_t code;
        size_t written;  // the new certificate's files, which go to the archive
    } cases[] = {
        {"no own row", [] {}, [] {}, "nobody@example.org", kStoreNotFound, 0},
        {"the new key file cannot be written", [&] { full.emplace(certificateSize); }, [&] { full.reset(); }, kMe,
         kAESFileFailed, 1},
        {"the old key cannot reach the archive",
         [&] { std::filesystem::create_directory(KeyFile(ArchiveFolder(), uid)); },
         [&] { std::filesystem::remove(KeyFile(ArchiveFolder(), uid)); }, kMe, kAESFileFailed, 2},
        {"the rows cannot be written (a write lock held elsewhere)",
         [&] {
             // A transaction taking the write lock in another connection, so the renewal cannot
             // change its rows.
             other.emplace(Database());
             other->Execute("BEGIN IMMEDIATE");
         },
         [&] { other.reset(); }, kMe, kStoreQuery, 2},
        {"the commit cannot take its lock (a reader elsewhere)", [&] { reader.emplace(Database()); },
         [&] { reader.reset(); }, kMe, kStoreQuery, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Snapshot per case, since files written by earlier cases stay in the archive.
        const std::vector<std::string> archive = FilesIn(ArchiveFolder());
        c.arrange();
        // Under the size limit the new certificate file, as long as the old one, fits, while its
        // longer key file fails, leaving 1 new file in the archive.
        EXPECT_EQ(store->RenewOwnCertificate(kPassword, c.email, kSalt), c.code);
        c.undo();
        // Rows, listing and key bytes equal the snapshot taken before all cases, so no case leaves
        // a trace in the folder.
        EXPECT_EQ(Rows(), rows);
        EXPECT_EQ(FilesIn(CertFolder()), files);
        EXPECT_EQ(juvtest::ReadFile(KeyFile(CertFolder(), uid)), key);
        std::vector<std::string> archived;
        // set_difference needs both listings sorted; it keeps only the files this case added.
        std::ranges::set_difference(FilesIn(ArchiveFolder()), archive, std::back_inserter(archived));
        EXPECT_EQ(archived.size(), c.written);
        // None of the added files carries the old UID: the old certificate stays in the folder.
        for (const std::string& name : archived) EXPECT_FALSE(name.starts_with(uid)) << name;
        EXPECT_TRUE(store->OpenOwnKeyPair(kPassword, kMe, kSalt));
    }
}

// The renewal of the master certificate (at start, before the log-in that its key signs) and of an
// account's, killed before and after each of its steps (a line of its log, a flush of its commit), and
// with its COMMIT failing: the next start finds the old certificate or the new one, never a row without
// its key file nor a file without its row, and the user's repeated renewal works.
TEST_F(OwnCertificateTest, ARenewalCutShortAnywhereLeavesOneCertificateWhoseKeyThePasswordOpens) {
    // The settings file and salt let the master store's key sign the session that
    // ExpectOneOwnCertificate creates.
    parameters_->CreateSettingsFile(kPassword, 0, kMe, "recovery@example.org");
    parameters_->EnsureSalt();
    const std::string salt = parameters_->GetSalt();
    const struct {
        const char* what;
        std::string line;  // the log line the run halts at, or "" for a point of the commit:
        std::string file;  // the commit's file whose flush or removal
        FlushPoint when;
        bool renewed;
    } points[] = {
        {"as it starts", "Start 63", "", {}, false},
        {"the new certificate file written, not its key file", "Start 116", "", {}, false},
        {"the new key file written", "End 116", "", {}, false},
        {"the old certificate copied into the archive, not its key", "Start 115", "", {}, false},
        {"the old key copied into the archive", "End 115", "", {}, false},
        {"the rows changed, not committed", "End 44", "", {}, false},
        {"the commit's journal on the disk", "", "-journal", FlushPoint::After, false},
        {"the commit's rows on the disk, its journal still there", "", "/certificateslist.db", FlushPoint::After,
         false},
        {"the commit's journal gone", "", "-journal", FlushPoint::Removed, true},
        {"the old files removed", "End 63", "", {}, true},
    };
    // For each point, renewed says whether the next start must find the new certificate; only once
    // the commit's journal is removed does SQLite hold the commit.
    for (const std::string table : {"JUVCert", "MailsCert"}) {
        // The address's own certificate in the store made anew; its UID.
        const auto made = [&] {
            // Both folders removed, so every point starts from a freshly created certificate and
            // an empty archive.
            std::filesystem::remove_all(CertFolder(table));
            std::filesystem::remove_all(ArchiveFolder(table));
            auto store = Open(table);
            EXPECT_EQ(store->CreateOwnCertificate("Martin", "Jeanne", kMe, kHuman, kRightsBoth, kAlgoEd25519, 0,
                                                  kPassword, salt),
                      0);
            return UidOf(*store, kMe);
        };
        // The next start, and the user's renewal again. The files the renewal wrote wait in the archive
        // unless its commit came.
        const auto nextStart = [&](const std::string& old, bool renewed, const std::vector<std::string>& written) {
            // Without the commit, the files the cut renewal wrote must wait in the archive; with
            // it they are the current certificate's, and the archive holds only the old UID's
            // files.
            const std::vector<std::string> strays = renewed ? std::vector<std::string>{} : written;
            auto store = Open(table);
            const std::string uid = ExpectOneOwnCertificate(
                *store, table, renewed ? std::vector{old} : std::vector<std::string>{}, salt, strays);
            EXPECT_EQ(uid != old, renewed);
            // Whatever the start found, a renewal by the user must still succeed, archiving the
            // certificate found and producing another UID.
            ASSERT_EQ(store->RenewOwnCertificate(kPassword, kMe, salt), 0) << store->GetErrorMessage();
            std::vector<std::string> archived = {uid};
            if (renewed) archived.push_back(old);
            EXPECT_NE(ExpectOneOwnCertificate(*store, table, archived, salt, strays), uid);
        };
        for (const auto& point : points) {
            SCOPED_TRACE(table + ", killed " + point.what);
            const std::string old = made();
            // halt is called by the flush watch when the point names a commit file, and through
            // HaltingLog at point.line otherwise.
            ASSERT_TRUE(juvtest::KillAtHalt([&](const std::function<void()>& halt) {
                juvtest::SqliteFlushes::Start().SetWatch([&](const std::string& path, FlushPoint when) {
                    if (point.line.empty() && path.ends_with(point.file) && when == point.when) halt();
                });
                HaltingLog log(*parameters_, point.line, halt);
                TCertManager store(table, HttpClient(), CertFolder(table), ArchiveFolder(table), log, *parameters_);
                // Its result is ignored: the run is cut short before it returns.
                store.RenewOwnCertificate(kPassword, kMe, salt);
            }));
            // NewFilesOfCutShortChange names the files the cut renewal left, which the next start
            // expects as strays.
            nextStart(old, point.renewed, NewFilesOfCutShortChange(table));
        }

        SCOPED_TRACE(table + ", its COMMIT failing");
        const std::string old = made();
        std::vector<std::string> written;
        {
            auto store = Open(table);
            // A reader holding the database keeps the COMMIT from taking its lock, so the renewal
            // fails at its last step.
            const ReaderHolding reader(CertFolder(table) + std::string(kDatabaseFileName));
            const size_t mark = LogMark();
            EXPECT_EQ(store->RenewOwnCertificate(kPassword, kMe, salt), kStoreQuery);
            const std::vector<std::string> traces = TracesFrom(mark);
            EXPECT_EQ(std::count(traces.begin(), traces.end(), "End 44"), 1) << "the rows changed until the commit";
            EXPECT_EQ(UidOf(*store, kMe), old);
            // The failed renewal takes its new files out of the folder and leaves both in the
            // archive, none of them under the old UID.
            EXPECT_EQ(FilesIn(CertFolder(table)), StoreFilesWith(old)) << "the new certificate's files gone";
            written = FilesIn(ArchiveFolder(table));
            EXPECT_EQ(written.size(), 2u) << "the new certificate's files in the archive";
            for (const std::string& name : written) EXPECT_FALSE(name.starts_with(old)) << name;
        }
        // Not renewed: the next start must find the old certificate, with the two moved files as
        // strays.
        nextStart(old, false, written);
    }
}

// A renewal killed right after its commit leaves its record, naming the renewed key and certificate.
// The table then emptied, lost or stripped of its rows, the opening keeps that record for an opening whose
// rows can tell, and the run's next change, a correspondent's import, settles only its own file; the
// table put back from a copy made before the renewal, the renewed files go to the archive. Either way
// every key and certificate file stays under the data root, and once rows can tell the user's key opens.
TEST_F(OwnCertificateTest, ARenewalsRecordOverATableThatCannotTellOrAnOlderOneCostsNoFile) {
    // before holds the table from before the renewal and after the committed one, later used to
    // give rows that can tell.
    const std::string before = dir_.file("before.db"), after = dir_.file("after.db");
    const auto copy = [](const std::string& from, const std::string& to) {
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    };
    const struct {
        const char* what;
        std::function<void()> mishap;
        bool rowsTell;
    } cases[] = {
        {"the database emptied", [&] { juvtest::WriteFile(Database(), {}); }, false},
        {"the database missing", [&] { std::filesystem::remove(Database()); }, false},
        {"the rows deleted", [&] { Sql("DELETE FROM MailsCert;"); }, false},
        {"the table put back from before the renewal", [&] { copy(before, Database()); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the whole data root, record files included, so no case sees the previous one's
        // files.
        std::filesystem::remove_all(GetAppDataRoot() + "/JUV");
        const std::string old = [&] {
            auto store = Open();
            EXPECT_EQ(Create(*store, kMe), 0);
            return UidOf(*store, kMe);
        }();
        copy(Database(), before);
        // Halted as the journal is removed, right after the commit: the rows name the new key and
        // juv_change.txt is still there.
        ASSERT_TRUE(juvtest::KillAtHalt([&](const std::function<void()>& halt) {
            juvtest::SqliteFlushes::Start().SetWatch([&](const std::string& path, FlushPoint when) {
                if (path.ends_with("-journal") && when == FlushPoint::Removed) halt();
            });
            OpenWithoutAuthority()->RenewOwnCertificate(kPassword, kMe, kSalt);
        }));
        ASSERT_TRUE(std::filesystem::exists(CertFolder() + "juv_change.txt"));
        std::string renewed;
        // The renewed UID comes from the one key file not of the old UID, cut to the old UID's
        // length; the ASSERT catches a missing file.
        for (const std::string& name : KeyFileNames(CertFolder()))
            if (!name.starts_with(old)) renewed = name.substr(0, old.size());
        ASSERT_EQ(renewed.size(), old.size()) << "the renewed key written";
        std::map<std::string, juvtest::Bytes> files;  // the old and the renewed certificate, each with its key
        for (const std::string& uid : {old, renewed})
            for (const char* extension : {".pub", ".priv"})
                files[uid + extension] = juvtest::ReadFile(CertFolder() + uid + extension);
        copy(Database(), after);
        // Each mishap leaves rows that cannot say which certificate is current, except the copy
        // from before, which names the old one.
        c.mishap();

        {
            auto store = Open();
            const Identity theirs = MakeIdentity("them@example.org");
            // A correspondent's import is the run's next change; it must write its own file
            // whatever the record names.
            EXPECT_EQ(store->ImportCertificateText(theirs.cert->ToString(true)), 0);
            EXPECT_TRUE(std::filesystem::exists(PubFile(CertFolder(), theirs)));
        }
        const auto holds = [](const std::string& path, const juvtest::Bytes& bytes) {
            return std::filesystem::exists(path) && juvtest::ReadFile(path) == bytes;
        };
        // Each of the four files is still somewhere, in the folder or the archive, with its
        // original bytes.
        for (const auto& [name, bytes] : files)
            EXPECT_TRUE(holds(CertFolder() + name, bytes) || holds(ArchiveFolder() + name, bytes)) << name;
        // The older table names the old UID, so the renewed key goes to the archive and the old
        // key stays current.
        if (c.rowsTell) {
            EXPECT_TRUE(std::filesystem::exists(KeyFile(ArchiveFolder(), renewed)));
            EXPECT_TRUE(std::filesystem::exists(KeyFile(CertFolder(), old)));
            continue;
        }
        // Rows that can tell again: the kept record is settled, and the renewed key is the user's.
        copy(after, Database());
        auto store = Open();
        EXPECT_FALSE(std::filesystem::exists(CertFolder() + "juv_change_kept.txt"));
        const auto pair = store->OpenOwnKeyPair(kPassword, kMe, kSalt);
        EXPECT_TRUE(pair && pair->GetInfo().GetId() == renewed) << store->GetErrorMessage();
        for (const char* extension : {".pub", ".priv"}) {
            EXPECT_TRUE(holds(CertFolder() + renewed + extension, files.at(renewed + extension))) << extension;
            EXPECT_TRUE(holds(ArchiveFolder() + old + extension, files.at(old + extension))) << extension;
            EXPECT_FALSE(std::filesystem::exists(CertFolder() + old + extension));
        }
    }
}

TEST_F(OwnCertificateTest, AnOwnCertificateIsImportedOnlyWithItsOwnKey) {
    auto store = Open();
    Identity mine = MakeIdentity(kMe);
    Identity other = MakeIdentity(kMe, "Autre");
    const std::string certificate = dir_.file("mine.pub"), keys = dir_.file("keys") + "/",
                      emptyFile = dir_.file("empty.pub");
    std::filesystem::create_directory(keys);
    ASSERT_EQ(mine.cert->SaveToFile(certificate), 0);
    juvtest::WriteFile(emptyFile, {});
    WriteKeyFile(keys, mine, "source password");
    const std::string key = KeyFile(keys, mine.Uid());
    // Another identity's key under a name that holds this certificate's identifier.
    const std::string otherKeys = dir_.file("other") + "/";
    std::filesystem::create_directory(otherKeys);
    WriteKeyFile(otherKeys, other, "source password");
    // The name holds this certificate's UID, but the key inside belongs to the other identity, so
    // a check by name alone lets it through.
    const std::string impostor = dir_.file("impostor-" + mine.Uid() + ".priv");
    std::filesystem::copy_file(KeyFile(otherKeys, other.Uid()), impostor);

    const struct {
        const char* what;
        std::string certificate, key, email, password;
        // check is what CheckOwnImport returns; 1 means its checks pass, and the import then fails
        // on the key itself.
        int32_t check, code;
    } cases[] = {
        {"no certificate path", "", key, kMe, "source password", kCertFormat, kCertFormat},
        {"no key path", certificate, "", kMe, "source password", kKeyPairFormat, kKeyPairFormat},
        {"a key path without the identifier", certificate, dir_.file("key.priv"), kMe, "source password",
         kKeyPairFormat, kKeyPairFormat},
        {"another address", certificate, key, "other@example.org", "source password", kCertFormat, kCertFormat},
        {"a missing certificate file", dir_.file("missing.pub"), key, kMe, "source password", kCertFormat, kCertFormat},
        {"an empty certificate file", emptyFile, key, kMe, "source password", kCertFormat, kCertFormat},
        {"another identity's key", certificate, impostor, kMe, "source password", 1, kKeyPairFormat},
        {"a wrong key password", certificate, key, kMe, "wrong password", 1, kAnyFailure},
    };
    const auto files = FilesIn(CertFolder());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(store->CheckOwnImport(c.certificate, c.key, c.email), c.check);
        // The source password opens the given key file; kPassword is the one the store's copy
        // opens under afterwards.
        const int32_t code = store->ImportOwnCertificate(c.certificate, c.key, c.password, kPassword, c.email, kSalt);
        if (c.code == kAnyFailure)
            EXPECT_LT(code, 0);
        else
            EXPECT_EQ(code, c.code);
        // Every refusal leaves the folder and the table unchanged, including the wrong password
        // that gets past the checks.
        EXPECT_EQ(FilesIn(CertFolder()), files);
        EXPECT_EQ(Rows().size(), 0u);
    }

    const size_t mark = LogMark();
    ASSERT_EQ(store->ImportOwnCertificate(certificate, key, "source password", kPassword, kMe, kSalt), 0)
        << store->GetErrorMessage();
    const std::vector<std::string> traces = TracesFrom(mark);
    // The traces since the mark open and close with the import's own pair.
    EXPECT_EQ(traces.front(), "Start 65");
    EXPECT_EQ(traces.back(), "End 65");
    EXPECT_EQ(Rows()[0]["own"], 1);
    EXPECT_EQ(Rows()[0]["UID"], mine.Uid());
    const auto pair = store->OpenOwnKeyPair(kPassword, kMe, kSalt);
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->GetInfo().GetId(), mine.Uid());
}

// A key pair and its certificate for the address, under an identifier of its maker's choice.
Identity Claiming(const std::string& uid, const std::string& email) {
    // NewIdentity makes the key and an identifier; SetId then replaces the identifier, so the
    // certificate claims whatever uid is given.
    TInfoCert info;
    EXPECT_EQ(info.NewIdentity("Jeanne", "Usurpatrice", email, kHuman, kRightsBoth, kAlgoEd25519), 0);
    EXPECT_EQ(info.SetId(uid), 0);
    Identity id;
    id.pair = std::make_unique<TKeyPairCert>(info, true);
    id.cert = id.pair->MakeCertificate(false);
    return id;
}

// An own certificate with its key, made by someone else under an identifier the store already knows,
// would otherwise take that identifier's files.
TEST_F(OwnCertificateTest, AnOwnImportTakesNoIdentifierThatAnotherCertificateHolds) {
    auto store = Open();
    Identity mine = MakeIdentity(kMe);
    AddOwn(*store, mine);
    Identity contact = MakeIdentity("them@example.org");
    SignByAuthority(contact);
    ASSERT_EQ(AddCorrespondent(*store, contact), 0);
    const std::string root = store->GetAuthorityClient().GetCertificate().GetInfoCert().GetId();
    const Identity claimsContact = Claiming(contact.Uid(), "new@example.org");
    // Identifiers compare without case, so the lower-case claim is refused the same way as the
    // exact one.
    const Identity claimsContactInLowerCase = Claiming(AsciiLower(contact.Uid()), "new@example.org");
    const Identity claimsRoot = Claiming(root, "new@example.org");
    const Identity claimsMine = Claiming(mine.Uid(), kMe);
    const std::string keys = dir_.file("keys") + "/", certificate = dir_.file("import.pub");
    std::filesystem::create_directory(keys);

    const struct {
        const char* what;
        const Identity& id;
        std::string email;
        int32_t code;
    } cases[] = {
        {"a correspondent's identifier", claimsContact, "new@example.org", kStoreOwnerMismatch},
        {"a correspondent's identifier in lower case", claimsContactInLowerCase, "new@example.org",
         kStoreOwnerMismatch},
        {"the identifier of the authority's root", claimsRoot, "new@example.org", kNotPinnedRoot},
        {"the identifier of another own certificate", claimsMine, kMe, kCertFormat},
        {"the same own certificate again", mine, kMe, 0},
    };
    // Snapshots of rows, listing and each .pub file's bytes: no refused import may add a row or
    // overwrite a stored certificate.
    const auto rows = Rows();
    const auto files = FilesIn(CertFolder());
    std::map<std::string, std::vector<uint8_t>> certificates;
    for (const std::string& name : files)
        if (name.ends_with(".pub")) certificates[name] = juvtest::ReadFile(CertFolder() + name);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.id.cert->SaveToFile(certificate), 0);
        // The key is written under the claimed UID, so KeyFile finds it by that name.
        WriteKeyFile(keys, c.id, "source password");
        EXPECT_EQ(store->ImportOwnCertificate(certificate, KeyFile(keys, c.id.Uid()), "source password", kPassword,
                                              c.email, kSalt),
                  c.code);
        EXPECT_EQ(Rows(), rows);
        EXPECT_EQ(FilesIn(CertFolder()), files);
        for (const auto& [name, bytes] : certificates) EXPECT_EQ(juvtest::ReadFile(CertFolder() + name), bytes) << name;
        const auto pair = store->OpenOwnKeyPair(kPassword, kMe, kSalt);
        ASSERT_TRUE(pair);
        // The store's own key is still the original, even after the same certificate is imported
        // again with code 0.
        EXPECT_TRUE(pair->ToText() == mine.pair->ToText());
    }
}

// What an import of a correspondent's certificate may change, with the rows and files before and after.
TEST_F(OwnCertificateTest, ImportsNeverTouchOwnRowsNorWeakenASignedCertificate) {
    auto store = Open();
    ASSERT_EQ(Create(*store, kMe), 0);
    Identity signedContact = MakeIdentity("them@example.org");
    SignByAuthority(signedContact);
    Identity unsignedContact = MakeIdentity("unsigned@example.org");
    for (Identity* id : {&signedContact, &unsignedContact}) ASSERT_EQ(AddCorrespondent(*store, *id), 0);
    Identity listedLater = MakeIdentity("listed@example.org");
    SignByAuthority(listedLater);
    ASSERT_EQ(AddCorrespondent(*store, listedLater), 0);
    Identity revokedNew = MakeIdentity("revoked@example.org");
    SignByAuthority(revokedNew);
    // Both revoked at the server; once the list is imported, one is already stored and the other
    // is not.
    RevokeOnServer({listedLater.Uid(), revokedNew.Uid()});
    ImportServerList(*store);

    Identity claimMine = MakeIdentity(kMe, "Usurpateur");
    SignByAuthority(claimMine);
    Identity unsignedOverSigned = MakeIdentity("them@example.org", "Sans signature");
    Identity forged = MakeIdentity("them@example.org", "Faussaire");
    SignByAuthority(forged);
    // Changed after signing, so the signature no longer covers its fields.
    forged.cert->GetInfoCert().SetFirstName("changed after signing");
    Identity expiredSigned = MakeIdentity("them@example.org", "Ancien", DateTime::Now().AddYears(-2),
                                          DateTime::Now().AddYears(-1));
    SignByAuthority(expiredSigned);
    TCertificate rootImpostor;
    ASSERT_EQ(rootImpostor.FromString(MakeIdentity("root@example.org").cert->ToString(true)), 0);
    // Another key under the root's identifier; the root's stored copy must survive its import,
    // checked after the loop.
    ASSERT_EQ(rootImpostor.GetInfoCert().SetId(rootKey_->GetInfo().GetId()), 0);
    const std::string rootCopy = CertificateFilePath(CertFolder(), rootKey_->GetInfo().GetId());
    const std::string rootText = juvtest::ReadText(rootCopy);
    Identity signedOverUnsigned = MakeIdentity("unsigned@example.org", "Signé");
    SignByAuthority(signedOverUnsigned);
    Identity newcomer = MakeIdentity("new@example.org");

    const struct {
        const char* what;
        std::string text;
        int32_t code;
        bool changes;
    } cases[] = {
        {"not a certificate", "PUB garbage", kCertFormat, false},
        {"a signed certificate for an own address", claimMine.cert->ToString(true), kStoreOwnerMismatch, false},
        {"an unsigned certificate over a signed one", unsignedOverSigned.cert->ToString(true), kStoreUnsignedOverSigned,
         false},
        {"a forged signature over a signed one", forged.cert->ToString(true), kChainBroken, false},
        {"an expired signed one over a signed one", expiredSigned.cert->ToString(true), kCertExpired, false},
        {"a revoked one", revokedNew.cert->ToString(true), kCertRevoked, false},
        {"a stored one the list now names", listedLater.cert->ToString(true), kStoreAlreadyRevoked, false},
        {"the root's identifier", rootImpostor.ToString(true), kNotPinnedRoot, false},
        {"a signed one over an unsigned one", signedOverUnsigned.cert->ToString(true), 0, true},
        {"a newcomer", newcomer.cert->ToString(true), 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const nlohmann::json before = Rows();
        const auto files = FilesIn(CertFolder());
        EXPECT_EQ(store->ImportCertificateText(c.text), c.code);
        // changes is true only for the signed-over-unsigned and newcomer cases; files are compared
        // only where nothing should change, since an accepted import writes its own file.
        EXPECT_EQ(Rows() != before, c.changes);
        if (!c.changes) EXPECT_EQ(FilesIn(CertFolder()), files);
    }
    EXPECT_EQ(juvtest::ReadText(rootCopy), rootText);
    EXPECT_EQ(Rows()[0]["own"], 1);
    // The accepted signed certificate took the address over from the unsigned one.
    EXPECT_EQ(store->GetCertificateByEmail("unsigned@example.org")->GetInfoCert().GetId(), signedOverUnsigned.Uid());

    // From files: a missing or empty file is no certificate.
    Identity fromFile = MakeIdentity("file@example.org");
    const std::string file = dir_.file("file.pub"), empty = dir_.file("empty.pub");
    ASSERT_EQ(fromFile.cert->SaveToFile(file), 0);
    juvtest::WriteFile(empty, {});
    // A missing file and an empty one both give kCertFormat, like unparsable text.
    EXPECT_EQ(store->ImportCertificateFile(dir_.file("missing.pub")), kCertFormat);
    EXPECT_EQ(store->ImportCertificateFile(empty), kCertFormat);
    EXPECT_EQ(store->ImportCertificateFile(file), 0);
    EXPECT_EQ(store->GetCertificateByEmail("file@example.org")->GetInfoCert().GetId(), fromFile.Uid());
}

// A correspondent the authority signed is no authority: a key she signs under another's address, naming
// herself as issuer, replaces nothing, whichever way it comes in.
TEST_F(OwnCertificateTest, ACorrespondentTheAuthoritySignedCannotSignInItsName) {
    auto store = Open();
    Identity bob = MakeIdentity("bob@example.org", "Bob");
    Identity mallory = MakeIdentity("mallory@example.org", "Mallory");
    for (Identity* id : {&bob, &mallory}) {
        SignByAuthority(*id);
        ASSERT_EQ(AddCorrespondent(*store, *id), 0);
    }
    Identity forgery = MakeIdentity("bob@example.org", "Bob");
    // Signed with the key pair of another correspondent the authority signed, which makes it no
    // issuer.
    SignAs(*forgery.cert, *mallory.pair);
    const std::string text = forgery.cert->ToString(true);
    const std::string file = dir_.file("bob.pub"), list = dir_.file("list.txt");
    ASSERT_EQ(forgery.cert->SaveToFile(file), 0);
    ASSERT_FALSE(WriteLineFile(list, {"BEGIN", text}));

    const struct {
        const char* what;
        std::function<int32_t()> import;
        int32_t code;
    } cases[] = {
        {"a text", [&] { return store->ImportCertificateText(text); }, kChainBroken},
        {"a file", [&] { return store->ImportCertificateFile(file); }, kChainBroken},
        {"a line of a list file", [&] { return store->ImportCertificateList(list); }, kCertFormat},
    };
    // The same snapshots serve every case, since none of the three imports may change anything.
    const nlohmann::json rows = Rows();
    const auto files = FilesIn(CertFolder());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The list reports kCertFormat for its refused line, as it does for other refused list
        // lines, while text and file report the broken chain.
        EXPECT_EQ(c.import(), c.code);
        EXPECT_EQ(Rows(), rows);
        EXPECT_EQ(FilesIn(CertFolder()), files);
        // The stored certificate for the address still holds the original public key.
        EXPECT_TRUE(store->GetCertificateByEmail("bob@example.org")->SamePublicKey(*bob.cert));
    }
}

// An identifier is hexadecimal: written in lower case it is the same identifier, for the rows, the
// lookups and the files alike, and an import that is refused leaves every file it did not write.
TEST_F(OwnCertificateTest, AnIdentifierInLowerCaseIsTheSameIdentifier) {
    auto store = Open();
    ASSERT_EQ(Create(*store, kMe), 0);
    Identity bob = MakeIdentity("bob@example.org", "Bob");
    SignByAuthority(bob);
    ASSERT_EQ(AddCorrespondent(*store, bob), 0);
    const std::string bobFile = PubFile(CertFolder(), bob), bobText = juvtest::ReadText(bobFile);
    const std::string bobLower = AsciiLower(bob.Uid());
    // Mallory's keys, not signed, under this address and Bob's identifier in lower case.
    const auto twin = [&](const std::string& email) {
        Identity id = MakeIdentity(email, "Mallory");
        // The lower-case form of the stored correspondent's UID.
        EXPECT_EQ(id.cert->GetInfoCert().SetId(bobLower), 0);
        return id.cert->ToString(true);
    };
    const std::string file = dir_.file("twin.pub"), list = dir_.file("list.txt");
    ASSERT_FALSE(WriteLineFile(file, {twin("mallory@example.org")}));
    ASSERT_FALSE(WriteLineFile(list, {"BEGIN", twin("mallory@example.org")}));

    const struct {
        const char* what;
        std::function<int32_t()> import;
    } cases[] = {
        {"a text", [&] { return store->ImportCertificateText(twin("mallory@example.org")); }},
        {"a file", [&] { return store->ImportCertificateFile(file); }},
        {"a line of a list file", [&] { return store->ImportCertificateList(list); }},
        {"a text under an own address", [&] { return store->ImportCertificateText(twin(kMe)); }},
    };
    const nlohmann::json rows = Rows();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each import returns 0 yet changes no row and no file, because the identifier, matched
        // without case, is already stored.
        EXPECT_EQ(c.import(), 0) << "an identifier already stored changes nothing";
        EXPECT_EQ(Rows(), rows);
        EXPECT_EQ(juvtest::ReadText(bobFile), bobText);
        EXPECT_TRUE(store->GetCertificateByEmail("bob@example.org")->SamePublicKey(*bob.cert));
    }
    EXPECT_TRUE(store->ContainsUID(bobLower));
    const int32_t bobIndex = store->GetIndexByEmail("bob@example.org");
    // Lookup by identifier also ignores case.
    EXPECT_EQ(store->GetIndexByUID(bobLower), bobIndex);

    // Bob's file without its row: a refused import of his identifier leaves the file it did not write.
    ASSERT_EQ(store->DeleteRow(bobIndex), 0);
    // With the row gone the file remains; the import under the own address is refused with
    // kStoreOwnerMismatch and leaves that file as it was.
    EXPECT_EQ(store->ImportCertificateText(twin(kMe)), kStoreOwnerMismatch);
    EXPECT_EQ(juvtest::ReadText(bobFile), bobText);

    // A certificate that writes its identifiers in lower case is stored under them in upper case.
    Identity carol = MakeIdentity("carol@example.org", "Carol");
    const std::string carolUpper = carol.Uid();
    ASSERT_EQ(carol.cert->GetInfoCert().SetId(AsciiLower(carolUpper)), 0);
    // Signed naming the root in lower case as its issuer.
    SignNamed(*carol.cert, *rootKey_, kSignedByRoot, AsciiLower(rootKey_->GetInfo().GetId()));
    ASSERT_EQ(store->ImportCertificateText(carol.cert->ToString(true)), 0) << store->GetErrorMessage();
    const nlohmann::json carolRow = Rows().back();
    // Both the UID and the issuer's SUID are stored in upper case.
    EXPECT_EQ(carolRow["UID"], carolUpper);
    EXPECT_EQ(carolRow["SUID"], rootKey_->GetInfo().GetId());
    EXPECT_EQ(store->GetIndexByUID(carolUpper), store->GetIndexByEmail("carol@example.org"));
}

TEST_F(OwnCertificateTest, ListFilesPassOverInvalidLinesAndExportsNameOnlyStoredFiles) {
    auto store = Open();
    Identity a = MakeIdentity("a@example.org"), b = MakeIdentity("b@example.org");
    Identity expired = MakeIdentity("expired@example.org", "Martin", DateTime::Now().AddYears(-2),
                                    DateTime::Now().AddYears(-1));
    expired.cert = expired.pair->MakeCertificate(true);
    ASSERT_EQ(Create(*store, kMe), 0);
    Identity claimMine = MakeIdentity(kMe, "Usurpateur");
    const std::string list = dir_.file("list.txt");
    // An empty line, an expired self-signed certificate and a claim on the own address sit between
    // two valid certificates.
    ASSERT_FALSE(WriteLineFile(list, {"BEGIN", a.cert->ToString(true), expired.cert->ToString(true), "",
                                      claimMine.cert->ToString(true), b.cert->ToString(true)}));
    // The list goes on past refused lines; the code returned is the last refusal's, and both valid
    // certificates are stored.
    EXPECT_EQ(store->ImportCertificateList(list), kStoreOwnerMismatch) << "the last refusal's code";
    EXPECT_GE(store->GetIndexByUID(a.Uid()), 0);
    EXPECT_GE(store->GetIndexByUID(b.Uid()), 0);
    EXPECT_EQ(store->GetIndexByUID(expired.Uid()), -1);
    // The claim left the own certificate's index where it was.
    EXPECT_EQ(store->GetOwnIndexByEmail(kMe), 0);
    ASSERT_FALSE(WriteLineFile(list, {"BEGIN", expired.cert->ToString(true)}));
    // Alone in a list, the expired certificate is reported as kCertFormat.
    EXPECT_EQ(store->ImportCertificateList(list), kCertFormat);
    ASSERT_FALSE(WriteLineFile(list, {"BEGIN", "PUB garbage", a.cert->ToString(true)}));
    EXPECT_EQ(store->ImportCertificateList(list), kCertFormat) << "a line that is no certificate ends it";

    const struct {
        const char* what;
        std::vector<std::string> lines;
        int32_t kind;
    } kinds[] = {
        {"BEGIN", {"BEGIN"}, 1}, {"BEGIN and more", {"BEGINxyz", "x"}, 1}, {"other", {"other"}, 0}, {"empty", {}, -1}};
    for (const auto& k : kinds) {
        ASSERT_FALSE(WriteLineFile(list, k.lines));
        EXPECT_EQ(store->IsCertificateList(list), k.kind) << k.what;
    }
    EXPECT_EQ(store->IsCertificateList(dir_.file("missing.txt")), -1);

    // An identifier that is not one names no file; one without a file ends the export.
    const std::string out = dir_.file("out.txt");
    // An identifier holding path characters is refused by its form, and one too short by its
    // length, before any file is named.
    EXPECT_EQ(store->ExportCertificates({a.Uid(), "../../" + a.Uid().substr(6)}, out), kInfoIdFormat);
    EXPECT_EQ(store->ExportCertificates({"short"}, out), kInfoIdLength);
    // The expired certificate was never stored and has no file: the export fails and out is not
    // created, not even with the first certificate's line.
    EXPECT_EQ(store->ExportCertificates({a.Uid(), expired.Uid()}, out), kCertFileFailed);
    EXPECT_FALSE(std::filesystem::exists(out));
    // An empty selection still writes the BEGIN line.
    EXPECT_EQ(store->ExportCertificates({}, out), 0);
    EXPECT_EQ(Lines(out), std::vector<std::string>{"BEGIN"});
}

TEST_F(OwnCertificateTest, PasswordChangesReplaceEachKeyFileWholeOrNotAtAll) {
    auto store = Open();
    ASSERT_EQ(Create(*store, kMe), 0);
    const std::string uid = UidOf(*store, kMe);
    const SecureText oldKey = store->DeriveKey(kPassword, kSalt);
    // DeriveKey gives 64 bytes from password and salt; ChangeKeyPassword takes that derived old
    // key, not the old password.
    ASSERT_EQ(oldKey.size(), 64u);
    const std::string newPassword = "nouveau mot de passe";
    const juvtest::Bytes before = juvtest::ReadFile(KeyFile(CertFolder(), uid));

    // A wrong old key, and a file that cannot be written: the key file stays as it was.
    EXPECT_NE(store->ChangeKeyPassword(store->DeriveKey("wrong", kSalt), newPassword, kMe, kSalt), 0);
    {
        // A 200-byte limit keeps the new key file from being written: kAESFileFailed, and the old
        // file stays whole.
        juvtest::FileSizeLimit full(200);
        EXPECT_EQ(store->ChangeKeyPassword(oldKey, newPassword, kMe, kSalt), kAESFileFailed);
    }
    EXPECT_EQ(juvtest::ReadFile(KeyFile(CertFolder(), uid)), before);
    // An address with no key file gives kKeyFileMissing.
    EXPECT_EQ(store->ChangeKeyPassword(oldKey, newPassword, "nobody@example.org", kSalt), kKeyFileMissing);
    const size_t mark = LogMark();
    ASSERT_EQ(store->ChangeKeyPassword(oldKey, newPassword, kMe, kSalt), 0);
    const std::vector<std::string> traces = TracesFrom(mark);
    EXPECT_EQ(traces.front(), "Start 84");
    EXPECT_EQ(traces.back(), "End 84");
    EXPECT_TRUE(store->OpenOwnKeyPair(newPassword, kMe, kSalt));
    EXPECT_FALSE(store->OpenOwnKeyPair(kPassword, kMe, kSalt));

    // The archive: an empty one changes nothing.
    size_t archiveMark = LogMark();
    // Returns the names of the files that failed; an empty archive gives none and leaves the error
    // at 0.
    EXPECT_EQ(store->ChangeArchivedKeysPassword(oldKey, newPassword, kSalt), std::vector<std::string>{});
    EXPECT_EQ(store->GetError(), 0);
    EXPECT_EQ(TracesFrom(archiveMark), (std::vector<std::string>{"Start 85", "End 85"}));

    // Then four keys: two that change, one under an earlier password, and one too large to be written
    // while the disk is full (long names make its file the largest). The others still change.
    Identity first = MakeIdentity("a@example.org"), last = MakeIdentity("z@example.org");
    Identity earlier = MakeIdentity("earlier@example.org");
    // Long address and name make this key file the largest, so a limit of smallSize + 16 bytes
    // lets the others be written and stops only it.
    Identity large = MakeIdentity(std::string(200, 'l') + "@example.org", std::string(250, 'L'));
    for (const Identity* id : {&first, &last, &large}) WriteKeyFile(ArchiveFolder(), *id, kPassword);
    // Encrypted under another password, so the old key cannot open it.
    WriteKeyFile(ArchiveFolder(), earlier, "earlier password");
    const uint64_t smallSize = std::filesystem::file_size(KeyFile(ArchiveFolder(), first.Uid()));
    const uint64_t largeSize = std::filesystem::file_size(KeyFile(ArchiveFolder(), large.Uid()));
    // Makes sure the limit lies strictly between the sizes, or the case would not separate the
    // large key from the others.
    ASSERT_LT(smallSize + 16, largeSize);
    std::vector<std::string> failed;
    {
        juvtest::FileSizeLimit full(smallSize + 16);
        failed = store->ChangeArchivedKeysPassword(oldKey, newPassword, kSalt);
    }
    // The names come back sorted; GetError keeps the last failure's code, so it is kAESFileFailed
    // only if the large key's name sorts last, and otherwise the earlier password's decryption
    // failure, which is negative.
    std::vector<std::string> expected = {earlier.Uid() + ".priv", large.Uid() + ".priv"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(failed, expected);
    if (expected.back() == large.Uid() + ".priv")
        EXPECT_EQ(store->GetError(), kAESFileFailed) << "the last failure's code";
    else
        EXPECT_LT(store->GetError(), 0);
    // Every file reads under one of the passwords: the new one where it changed, the old one elsewhere.
    const struct {
        const Identity& id;
        std::string password;
    } readable[] = {{first, newPassword}, {last, newPassword}, {large, kPassword}, {earlier, "earlier password"}};
    for (const auto& r : readable) {
        SCOPED_TRACE(r.id.cert->GetInfoCert().GetEmail().substr(0, 20));
        // A fresh reader for each file, opening the archived key directly by its path.
        TEncryptedKeyPairCert keyFile(CertFolder(), ArchiveFolder(), kSalt, *parameters_);
        const std::string path = KeyFile(ArchiveFolder(), r.id.Uid());
        EXPECT_TRUE(keyFile.OpenKeyPairFromPath(path, r.id.Uid(), r.password));
        // Each file opens under one password only: the new one where it changed, its own
        // elsewhere.
        EXPECT_FALSE(keyFile.OpenKeyPairFromPath(path, r.id.Uid(), r.password == kPassword ? newPassword : kPassword));
    }
    // Run again once there is room: what failed for want of room changes now.
    failed = store->ChangeArchivedKeysPassword(oldKey, newPassword, kSalt);
    // Three failures: the earlier password's file, and the first and last keys, which now use the
    // new password and no longer open under oldKey; only the large key changes.
    EXPECT_EQ(failed.size(), 3u) << "the earlier password's file, and the two already changed";
    TEncryptedKeyPairCert keyFile(CertFolder(), ArchiveFolder(), kSalt, *parameters_);
    // The large key, which failed for want of room, now opens under the new password.
    EXPECT_TRUE(keyFile.OpenKeyPairFromPath(KeyFile(ArchiveFolder(), large.Uid()), large.Uid(), newPassword));
}

TEST_F(OwnCertificateTest, StagedPasswordChangesReplaceTheKeyFilesOnlyAtTheCommit) {
    auto store = Open();
    ASSERT_EQ(Create(*store, kMe), 0);
    const std::string uid = UidOf(*store, kMe);
    const Identity archived = MakeIdentity("old@example.org");
    WriteKeyFile(ArchiveFolder(), archived, kPassword);
    const SecureText oldKey = store->DeriveKey(kPassword, kSalt);
    const auto opens = [&](const std::string& password) {
        TEncryptedKeyPairCert keyFile(CertFolder(), ArchiveFolder(), kSalt, *parameters_);
        return store->OpenOwnKeyPair(password, kMe, kSalt) != nullptr &&
               keyFile.OpenKeyPairFromPath(KeyFile(ArchiveFolder(), archived.Uid()), archived.Uid(), password);
    };
    // The first pass is not committed, so oldKey still opens every file in the second pass, and
    // only the second pass's commit replaces them.
    for (const bool commit : {false, true}) {
        StagedFiles staged(GetAppDataRoot() + "/JUV/change.txt");
        ASSERT_EQ(store->ChangeKeyPassword(oldKey, "nouveau", kMe, kSalt, &staged), 0);
        ASSERT_TRUE(store->ChangeArchivedKeysPassword(oldKey, "nouveau", kSalt, &staged).empty());
        // With a StagedFiles given, the new key file waits beside the old one as a .new file.
        EXPECT_TRUE(std::filesystem::exists(KeyFile(CertFolder(), uid) + ".new"));
        EXPECT_TRUE(opens(kPassword)) << "the key files wait for the commit";
        if (commit) staged.Commit();
    }
    EXPECT_TRUE(opens("nouveau"));
    EXPECT_FALSE(opens(kPassword));
    // The commit leaves no .new file behind.
    EXPECT_FALSE(std::filesystem::exists(KeyFile(CertFolder(), uid) + ".new"));
}

TEST_F(OwnCertificateTest, MailingNeedsTheOwnCertificateAndReportsTheMailersFailure) {
    auto store = Open();
    RecordingMailer mailer;
    Identity theirs = MakeIdentity("them@example.org");
    ASSERT_EQ(AddCorrespondent(*store, theirs), 0);
    // The correspondent's address has no own certificate, and neither has the own address before
    // its creation: both give kStoreNotFound and send nothing.
    EXPECT_EQ(store->SendOwnCertificate("them@example.org", mailer, {"a@example.org"}), kStoreNotFound);
    EXPECT_EQ(store->SendOwnCertificate(kMe, mailer, {"a@example.org"}), kStoreNotFound);
    EXPECT_TRUE(mailer.sent.empty());
    ASSERT_EQ(Create(*store, kMe), 0);
    // An empty contact list succeeds without mailing.
    EXPECT_EQ(store->SendOwnCertificate(kMe, mailer, {}), 0);
    EXPECT_TRUE(mailer.sent.empty());
    mailer.failingContact = "b@example.org";
    EXPECT_THROW(store->SendOwnCertificate(kMe, mailer, {"a@example.org", "b@example.org", "c@example.org"}),
                 Exception);
    // The throw stops the sends: the contact before the failing one got its mail, the one after
    // did not.
    ASSERT_EQ(mailer.sent.size(), 1u);
    EXPECT_EQ(mailer.sent[0].contact, "a@example.org");
}

}  // namespace JUV_TEST_FILE
