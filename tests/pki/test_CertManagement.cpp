#include "pki/CertManagement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "StoreFixture.h"
#include "crypto/AES.h"
#include "pki/PendingCertificateMails.h"
#include "pki/StoreChangeRecord.h"
#include "platform/AsciiText.h"
#include "platform/SqliteDatabase.h"
#include "services/ErrorManagement.h"
#include "services/Language.h"

namespace JUV_TEST_FILE {

using namespace storetest;
using juvtest::ScopedEnvironment;

namespace {

const std::string kCreateStatement =
    "CREATE TABLE MailsCert(id INTEGER PRIMARY KEY, lastName TEXT NOT NULL, firstName TEXT, email TEXT NOT NULL, "
    "UID TEXT NOT NULL, notBefore TEXT NOT NULL, notAfter TEXT NOT NULL, type BOOLEAN, rights BOOLEAN, algoCert "
    "INTEGER, signingAuth INTEGER, SUID TEXT, algoAuth INTEGER, pubKey TEXT NOT NULL, signature TEXT, own BOOLEAN, "
    "validity INTEGER, extensions BLOB);";

}  // namespace

TEST_F(StoreTest, FirstStartMakesFoldersDatabaseAndTableAndFetchesRootAndList) {
    const size_t mark = LogMark();
    auto store = Open();
    EXPECT_EQ(store->GetError(), 0);
    EXPECT_EQ(juvtest::FileMode(CertFolder()), 0700u);
    EXPECT_EQ(juvtest::FileMode(ArchiveFolder()), 0700u);
    EXPECT_EQ(juvtest::FileMode(Database()), 0600u);
    EXPECT_EQ(juvtest::RunSqlite3(Database(), "SELECT sql || ';' FROM sqlite_master WHERE type = 'table';"),
              kCreateStatement + "\n");
    // Beside the table, the indexes of its lookups.
    EXPECT_EQ(juvtest::RunSqlite3(Database(), "SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY name;"),
              "MailsCert_UID\nMailsCert_email\nMailsCert_own\n");

    // The server's root, under both of its names, and its list, verified.
    const std::string root = juvtest::ReadText(server_->Folder() + "/root.pub");
    EXPECT_EQ(juvtest::ReadText(CertFolder() + std::string(kRootFileName)), root);
    TAuthorityClient& authority = store->GetAuthorityClient();
    EXPECT_EQ(CertificatePin(authority.GetCertificate()), server_->Pin());
    EXPECT_EQ(juvtest::ReadText(CertificateFilePath(CertFolder(), authority.GetCertificate().GetInfoCert().GetId())),
              root);
    EXPECT_EQ(juvtest::ReadText(CertFolder() + "CRL.txt"), juvtest::ReadText(server_->Folder() + "/CRL.txt"));
    EXPECT_EQ(authority.GetCRL().GetStatus(), 0);
    EXPECT_EQ(TracesFrom(mark), (std::vector<std::string>{"Start 80", "End 80", "Start 82", "End 82"}));

    // A later start keeps the table and its rows; the other store has its own database.
    Identity id = MakeIdentity("jeanne@example.org");
    ASSERT_EQ(AddCorrespondent(*store, id), 0);
    store.reset();
    store = Open();
    EXPECT_EQ(store->GetCount(), 1);
    auto master = Open("JUVCert");
    EXPECT_EQ(master->GetCount(), 0);
    EXPECT_EQ(juvtest::RunSqlite3(Database("JUVCert"), "SELECT tbl_name FROM sqlite_master GROUP BY tbl_name;"),
              "JUVCert\n");
    EXPECT_EQ(juvtest::RunSqlite3(Database(), "SELECT tbl_name FROM sqlite_master GROUP BY tbl_name;"), "MailsCert\n");
}

TEST_F(StoreTest, AnEmptyDatabaseFileGetsTheTable) {
    std::filesystem::create_directories(CertFolder());
    juvtest::WriteFile(Database(), {});
    auto store = Open();
    EXPECT_EQ(juvtest::RunSqlite3(Database(), "SELECT sql || ';' FROM sqlite_master WHERE type = 'table';"),
              kCreateStatement + "\n");
}

TEST_F(StoreTest, FolderAndDatabaseFailuresEndTheStartWithTheirCode) {
    const std::string blocker = dir_.file("a-file");
    juvtest::WriteFile(blocker, juvtest::AsBytes("x"));
    // A folder whose path leaves no room for the database file's name.
    std::string deep = dir_.file("deep");
    while (deep.size() < 4080) deep += "/" + std::string(std::min<size_t>(200, 4085 - deep.size() - 1), 'd');
    const struct {
        const char* what;
        std::string certFolder, archiveFolder;
        std::function<void()> prepare;
        int32_t code;
    } cases[] = {
        {"a certificate folder under a file", blocker + "/cert/", dir_.file("archive1") + "/", [] {}, kStoreCertFolder},
        {"an archive folder under a file", dir_.file("cert2") + "/", blocker + "/archive/", [] {}, kStoreArchiveFolder},
        {"no room for the database file's name", deep + "/", dir_.file("archive3") + "/", [] {}, kStoreDatabaseFile},
        {"a database file that is not a database", dir_.file("cert4") + "/", dir_.file("archive4") + "/",
         [&] {
             std::filesystem::create_directories(dir_.file("cert4"));
             juvtest::WriteFile(dir_.file("cert4") + "/certificateslist.db",
                                juvtest::AsBytes(std::string(512, 'J') + " not SQLite"));
         },
         kStoreConnection},
        {"a folder in the database file's place", dir_.file("cert5") + "/", dir_.file("archive5") + "/",
         [&] { std::filesystem::create_directories(dir_.file("cert5") + "/certificateslist.db"); }, kStoreConnection},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        const size_t mark = LogMark();
        try {
            TCertManager store(kTable, HttpClient(), c.certFolder, c.archiveFolder, *parameters_, *parameters_);
            ADD_FAILURE() << "no exception";
        } catch (const CertificateError& e) {
            EXPECT_EQ(e.what(), GetErrorText(c.code));
        }
        const auto lines = parameters_->GetLogLines();
        EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(mark), lines.end()),
                  std::vector<std::string>{GetErrorText(c.code)})
            << "logged once, and nothing fetched";
    }
    EXPECT_FALSE(std::filesystem::exists(dir_.file("archive1"))) << "the archive folder is not attempted";
}

TEST_F(StoreTest, OfflineTheStoredRootAndListStillCheckCertificates) {
    Identity signedId = MakeIdentity("signed@example.org");
    SignByAuthority(signedId);
    Open().reset();  // a first start online stores the root and the list
    const std::string list = juvtest::ReadText(CertFolder() + "CRL.txt");

    ScopedEnvironment offline({{"JUV_MAKER_URL", std::string("https://127.0.0.1:1/")}});
    auto store = Open();
    EXPECT_EQ(store->GetError(), 0);
    EXPECT_EQ(CertificatePin(store->GetAuthorityClient().GetCertificate()), server_->Pin());
    EXPECT_EQ(store->GetAuthorityClient().GetCRL().GetStatus(), 0);
    EXPECT_EQ(juvtest::ReadText(CertFolder() + "CRL.txt"), list);
    EXPECT_EQ(AddCorrespondent(*store, signedId), 0);
    EXPECT_EQ(Rows()[0]["validity"], 0);

    // Offline with nothing stored: the start succeeds, and nothing signed by the authority is taken.
    ScopedEnvironment elsewhere({{"XDG_DATA_HOME", dir_.file("fresh")}});
    auto fresh = OpenWithoutAuthority();
    EXPECT_EQ(fresh->GetError(), 0);
    EXPECT_EQ(fresh->AddCertificate(*signedId.cert, 0), kIssuerNotFound);
}

TEST_F(StoreTest, AnotherAuthoritysRootAndListAreRefusedAndTheStoredOnesServe) {
    auto store = Open();
    const std::string root = juvtest::ReadText(CertFolder() + std::string(kRootFileName));
    const std::string list = juvtest::ReadText(CertFolder() + "CRL.txt");
    juvtest::AuthorityServerPeer other(*tls_, dir_.file("other"));
    ScopedEnvironment toOther({{"JUV_MAKER_URL", other.Url()}});

    const size_t mark = LogMark();
    EXPECT_EQ(store->ImportAuthorityCertificate(HttpClient()), kNotPinnedRoot);
    EXPECT_EQ(store->ImportCRL(HttpClient()), kCRLCompromised);
    EXPECT_EQ(TracesFrom(mark), (std::vector<std::string>{"Start 80", "Start 82"}));
    EXPECT_EQ(juvtest::ReadText(CertFolder() + std::string(kRootFileName)), root);
    EXPECT_EQ(juvtest::ReadText(CertFolder() + "CRL.txt"), list);
    EXPECT_EQ(CertificatePin(store->GetAuthorityClient().GetCertificate()), server_->Pin());
    EXPECT_EQ(store->GetAuthorityClient().GetCRL().GetStatus(), 0);

    // A restart against the other authority still trusts the stored root and list.
    store.reset();
    store = Open();
    EXPECT_EQ(CertificatePin(store->GetAuthorityClient().GetCertificate()), server_->Pin());
    EXPECT_EQ(store->GetAuthorityClient().GetCRL().GetStatus(), 0);
}

TEST_F(StoreTest, ARevocationReachesTheStoreThroughTheServerOrAListFile) {
    juvtest::AuthorityServerPeer own(*tls_, dir_.file("own-authority"));
    ScopedEnvironment toOwn(Environment(own.Url(), own.Pin()));
    TKeyPairCert ownRoot;
    ASSERT_EQ(ownRoot.FromFileBytes(juvtest::ReadFile(own.Folder() + "/root.prv")), 0);
    auto store = Open();
    Identity revoked = MakeIdentity("revoked@example.org");
    SignAs(*revoked.cert, ownRoot);

    ASSERT_FALSE(WriteLineFile(own.Folder() + "/CRL.txt", SignedList({revoked.Uid()}, DateTime::Now(), ownRoot)));
    ImportServerList(*store, own.Folder());
    EXPECT_EQ(AddCorrespondent(*store, revoked), kCertRevoked);
    EXPECT_EQ(Rows().size(), 0u);

    // A list file: a newer empty list clears the revocation; a tampered one changes nothing.
    const std::string file = dir_.file("list.txt");
    auto lines = SignedList({}, DateTime::Now().AddSeconds(5), ownRoot);
    lines[2] = DateTime::Now().AddDays(1).Format(kCertificateDateForm);
    ASSERT_FALSE(WriteLineFile(file, lines));
    EXPECT_EQ(store->ReloadCRL(file), kCRLCompromised);
    EXPECT_EQ(store->GetAuthorityClient().CheckRevocation(*revoked.cert), kCertRevoked);
    ASSERT_FALSE(WriteLineFile(file, SignedList({}, DateTime::Now().AddSeconds(5), ownRoot)));
    EXPECT_EQ(store->ReloadCRL(file), 0);
    EXPECT_EQ(juvtest::ReadText(CertFolder() + "CRL.txt"), juvtest::ReadText(file));
    EXPECT_EQ(AddCorrespondent(*store, revoked), 0);
}

// Rows of hostile texts stay what they are and every statement touches their row alone.
TEST_F(StoreTest, HostileValuesAreStoredVerbatimAndFindOnlyTheirRow) {
    auto store = Open();
    const std::vector<std::string> addresses = {
        "a\"b", "email", "\" OR \"\"=\"", "'; DROP TABLE x; --", "lastName", "UID", "x\"); DROP TABLE MailsCert; --"};
    std::vector<Identity> ids;
    for (const std::string& address : addresses) {
        ids.push_back(MakeIdentity(address, address));
        ASSERT_EQ(AddCorrespondent(*store, ids.back()), 0) << address;
    }
    const nlohmann::json rows = Rows();
    ASSERT_EQ(rows.size(), addresses.size());
    for (size_t i = 0; i < addresses.size(); ++i) {
        SCOPED_TRACE(addresses[i]);
        EXPECT_EQ(rows[i]["email"], addresses[i]);
        EXPECT_EQ(rows[i]["lastName"], addresses[i]);
        EXPECT_EQ(rows[i]["UID"], ids[i].Uid());
        EXPECT_EQ(store->GetIndexByEmail(addresses[i]), static_cast<int32_t>(i));
        EXPECT_EQ(store->GetEmail(static_cast<int32_t>(i)), addresses[i]);
        const auto found = store->GetCertificateByEmail(addresses[i]);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->GetInfoCert().GetId(), ids[i].Uid());
    }
    // A second certificate for the address "email" rewrites that row alone.
    Identity replacement = MakeIdentity("email", "Nouveau");
    ASSERT_EQ(AddCorrespondent(*store, replacement), 0);
    const nlohmann::json after = Rows();
    for (size_t i = 0; i < addresses.size(); ++i)
        EXPECT_EQ(after[i]["lastName"], addresses[i] == "email" ? "Nouveau" : addresses[i]) << addresses[i];
    EXPECT_EQ(store->DeleteOwnRows("email"), 0);
    EXPECT_EQ(Rows().size(), addresses.size());
}

TEST_F(StoreTest, LookupsFollowTheRowIndexAcrossGapsAndDuplicates) {
    auto store = Open();
    std::vector<Identity> ids;
    for (int i = 1; i <= 5; ++i) {
        ids.push_back(MakeIdentity("contact" + std::to_string(i) + "@example.org"));
        ASSERT_EQ(AddCorrespondent(*store, ids.back()), 0);
    }
    ASSERT_EQ(store->DeleteRow(2), 0);  // id 3
    const auto uidOf = [](const std::unique_ptr<TCertificate>& c) { return c ? c->GetInfoCert().GetId() : "none"; };
    EXPECT_EQ(store->GetCount(), 4);
    EXPECT_EQ(uidOf(store->GetCertificateAt(3)), ids[4].Uid());
    EXPECT_EQ(uidOf(store->GetCertificateAt(4)), "none");
    EXPECT_EQ(uidOf(store->GetCertificateAt(-1)), "none");
    EXPECT_EQ(uidOf(store->GetCertificate(2)), "none");
    EXPECT_EQ(store->GetError(), 0);
    EXPECT_EQ(uidOf(store->GetCertificate(store->GetCount() - 1)), ids[3].Uid()) << "index 3 is id 4";
    EXPECT_EQ(store->GetUID(2), "");
    EXPECT_EQ(store->GetEmail(2), "");
    EXPECT_EQ(store->GetUID(4), ids[4].Uid());
    EXPECT_EQ(store->GetIndexByUID(ids[4].Uid()), 4);
    EXPECT_EQ(store->GetIndexByUID(ids[2].Uid()), -1);
    EXPECT_TRUE(store->ContainsUID(ids[0].Uid()));
    EXPECT_FALSE(store->IsOwn(0));
    EXPECT_FALSE(store->IsOwn(2));

    // Letter case counts; a not-found leaves an earlier error of the address lookups in place.
    EXPECT_EQ(store->GetIndexByEmail("CONTACT1@example.org"), -1);
    const auto none = store->GetCertificateByEmail("nobody@example.org");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->GetInfoCert().GetId(), "");
    EXPECT_EQ(store->GetError(), kStoreNotFound);
    EXPECT_EQ(store->GetIndexByEmail("nobody@example.org"), -1);
    EXPECT_EQ(store->GetError(), kStoreNotFound);
    EXPECT_EQ(store->GetIndexByUID("nothing"), -1);
    EXPECT_EQ(store->GetError(), 0);

    // Two rows of one address, and of one identifier, written behind the store's back.
    Sql("INSERT INTO MailsCert SELECT NULL, lastName, firstName, email, UID, notBefore, notAfter, type, rights, "
        "algoCert, signingAuth, SUID, algoAuth, pubKey, signature, 1, validity, NULL FROM MailsCert WHERE id = 1;");
    EXPECT_EQ(store->GetIndexByEmail("contact1@example.org"), 0) << "the first row the query yields";
    EXPECT_EQ(store->GetOwnIndexByEmail("contact1@example.org"), 5);
    EXPECT_FALSE(store->ContainsUID(ids[0].Uid()));
    EXPECT_TRUE(store->IsOwn(5));

    // A missing certificate file fails the lookup; a damaged one gives a certificate with its error.
    std::filesystem::remove(PubFile(CertFolder(), ids[1]));
    EXPECT_EQ(uidOf(store->GetCertificate(1)), "none");
    EXPECT_EQ(store->GetError(), kStoreQuery);
    juvtest::WriteFile(PubFile(CertFolder(), ids[3]), juvtest::AsBytes("PUB damaged\r\n"));
    const auto damaged = store->GetCertificate(3);
    ASSERT_TRUE(damaged);
    EXPECT_NE(damaged->GetError(), 0);
    EXPECT_EQ(store->GetError(), 0);
}

TEST_F(StoreTest, ADatabaseFailureEndsALookupWithoutItsEndLine) {
    auto store = Open();
    Sql("DROP TABLE MailsCert;");
    const size_t mark = LogMark();
    EXPECT_EQ(store->GetIndexByEmail("a@example.org"), -1);
    EXPECT_EQ(store->GetError(), kStoreQuery);
    EXPECT_EQ(store->GetCount(), -1);
    EXPECT_EQ(store->GetCertificate(0), nullptr);
    EXPECT_EQ(store->OpenKeyPairStore("a@example.org", kSalt), nullptr);
    EXPECT_EQ(store->DeleteRow(0), kStoreQuery);
    EXPECT_EQ(TracesFrom(mark), (std::vector<std::string>{"Start 55", "Start 56", "Start 38", "Start 46", "End 46"}));
}

// What AddCertificate and UpdateCertificate write, and what they refuse, with the rows before and after.
TEST_F(StoreTest, AddingChecksTheCertificateAndKeepsOneRowPerAddress) {
    const DateTime past = *DateTime::FromParts(2024, 1, 1, 12, 0, 0), expired = *DateTime::FromParts(2025, 1, 1);
    Identity selfSigned = MakeIdentity("self@example.org");
    selfSigned.cert = selfSigned.pair->MakeCertificate(true);
    Identity badSelfSigned = MakeIdentity("badself@example.org");
    badSelfSigned.cert = badSelfSigned.pair->MakeCertificate(true);
    badSelfSigned.cert->GetInfoCert().SetFirstName("changed after signing");
    Identity expiredSigned = MakeIdentity("old@example.org", "Martin", past, expired);
    expiredSigned.cert = expiredSigned.pair->MakeCertificate(true);
    Identity expiredUnsigned = MakeIdentity("old2@example.org", "Martin", past, expired);
    Identity authoritySigned = MakeIdentity("signed@example.org");
    SignByAuthority(authoritySigned);
    Identity forged = MakeIdentity("forged@example.org");
    SignByAuthority(forged);
    forged.cert->GetInfoCert().SetLastName("Faussaire");

    auto store = Open();
    const struct {
        const char* what;
        const Identity& id;
        int32_t code;
        std::optional<int> validity;  // of the row written; nothing when no row is written
    } cases[] = {
        {"self-signed", selfSigned, 0, 0},
        {"self-signed with a wrong self-signature", badSelfSigned, 0, 0},
        {"expired and signed", expiredSigned, kCertExpired, std::nullopt},
        {"expired and unsigned", expiredUnsigned, 0, 0},
        {"signed by the authority", authoritySigned, 0, 0},
        {"claiming the authority with a broken signature", forged, kChainBroken, std::nullopt},
        {"already stored", selfSigned, 0, std::nullopt},
    };
    size_t rows = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t mark = LogMark();
        EXPECT_EQ(AddCorrespondent(*store, c.id), c.code);
        EXPECT_EQ(TracesFrom(mark), (std::vector<std::string>{"Start 44", "Start 48", "End 48", "End 44"}));
        const nlohmann::json table = Rows();
        if (!c.validity) {
            EXPECT_EQ(table.size(), rows);
            continue;
        }
        ASSERT_EQ(table.size(), ++rows);
        // Every column as the table keeps it, numbers stored as integers.
        const nlohmann::json& row = table.back();
        TCertificate& cert = *c.id.cert;
        const TInfoCert& info = cert.GetInfoCert();
        EXPECT_EQ(row["id"], rows);
        EXPECT_EQ(row["lastName"], info.GetLastName());
        EXPECT_EQ(row["firstName"], info.GetFirstName());
        EXPECT_EQ(row["email"], info.GetEmail());
        EXPECT_EQ(row["UID"], info.GetId());
        EXPECT_EQ(row["notBefore"], info.GetValidFromText());
        EXPECT_EQ(row["notAfter"], info.GetValidToText());
        EXPECT_EQ(row["type"], info.GetType());
        EXPECT_EQ(row["rights"], info.GetRights());
        EXPECT_EQ(row["algoCert"], info.GetAlgorithm());
        EXPECT_EQ(row["signingAuth"], info.GetAuthorityType());
        EXPECT_EQ(row["SUID"], info.GetAuthorityId());
        EXPECT_EQ(row["algoAuth"], info.GetAuthorityAlgorithm());
        EXPECT_EQ(row["pubKey"], cert.PublicKeyToHex());
        EXPECT_EQ(row["signature"], cert.SignatureToHex());
        EXPECT_EQ(row["own"], 0);
        EXPECT_EQ(row["validity"], *c.validity);
        EXPECT_TRUE(row["extensions"].is_null());
    }
    EXPECT_EQ(Rows()[2]["validity"], 0) << "an expired unsigned certificate is checked by nothing on adding";

    // Updating the expired unsigned one goes through the chain and keeps the code it finds.
    EXPECT_EQ(store->UpdateCertificate(*expiredUnsigned.cert), 0);
    EXPECT_EQ(Rows()[2]["validity"], kCertExpired);
    // The authority's signature on a stored unsigned certificate rewrites its row, its address too.
    Identity signedLater = MakeIdentity("later@example.org");
    ASSERT_EQ(AddCorrespondent(*store, signedLater), 0);
    signedLater.cert->GetInfoCert().SetEmail("later.renamed@example.org");
    SignByAuthority(signedLater);
    ASSERT_EQ(store->UpdateCertificate(*signedLater.cert), 0);
    const nlohmann::json updated = Rows().back();
    EXPECT_EQ(updated["email"], "later.renamed@example.org");
    EXPECT_EQ(updated["signingAuth"], kSignedByRoot);
    EXPECT_EQ(updated["signature"], signedLater.cert->SignatureToHex());
    EXPECT_EQ(store->UpdateCertificate(*forged.cert), kChainBroken);
    EXPECT_EQ(store->UpdateCertificate(*MakeIdentity("absent@example.org").cert), 0) << "no row: nothing to do";
}

TEST_F(StoreTest, ReplacingTheRowsOfAnAddressKeepsIdOwnerAndTheAuthoritysSignature) {
    auto store = Open();
    Identity mine = MakeIdentity("me@example.org");
    AddOwn(*store, mine);
    Identity theirs = MakeIdentity("them@example.org");
    SignByAuthority(theirs);
    ASSERT_EQ(AddCorrespondent(*store, theirs), 0);
    Identity unsignedTheirs = MakeIdentity("unsigned@example.org");
    ASSERT_EQ(AddCorrespondent(*store, unsignedTheirs), 0);
    const nlohmann::json before = Rows();

    Identity claimMine = MakeIdentity("me@example.org", "Usurpateur");
    Identity ownOverTheirs = MakeIdentity("them@example.org");
    SignByAuthority(ownOverTheirs);
    Identity unsignedOverSigned = MakeIdentity("them@example.org", "Sans signature");
    Identity selfSignedOverSigned = MakeIdentity("them@example.org", "Auto");
    selfSignedOverSigned.cert = selfSignedOverSigned.pair->MakeCertificate(true);
    const struct {
        const char* what;
        const Identity& id;
        uint8_t own;
        int32_t code;
    } refused[] = {
        {"a correspondent's certificate over an own row", claimMine, 0, kStoreOwnerMismatch},
        {"an own certificate over a correspondent's row", ownOverTheirs, 1, kStoreOwnerMismatch},
        {"an unsigned certificate over one the authority signed", unsignedOverSigned, 0, kStoreUnsignedOverSigned},
        {"a self-signed certificate over one the authority signed", selfSignedOverSigned, 0, kStoreUnsignedOverSigned},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.id.cert->SaveToFile(PubFile(CertFolder(), c.id)), 0);
        EXPECT_EQ(store->AddCertificate(*c.id.cert, c.own), c.code);
        EXPECT_EQ(Rows(), before);
    }

    // A newer authority-signed certificate replaces the row in place: same id and owner, new values.
    Identity renewed = MakeIdentity("them@example.org", "Renouvelé");
    SignByAuthority(renewed);
    ASSERT_EQ(AddCorrespondent(*store, renewed), 0);
    // A signed certificate replaces an unsigned one; an unsigned one an unsigned one.
    Identity signedNow = MakeIdentity("unsigned@example.org", "Signé");
    SignByAuthority(signedNow);
    ASSERT_EQ(AddCorrespondent(*store, signedNow), 0);
    Identity ownAgain = MakeIdentity("me@example.org", "Moi");
    ASSERT_EQ(store->AddCertificate(*ownAgain.cert, 1), 0);
    const nlohmann::json after = Rows();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0]["id"], 1);
    EXPECT_EQ(after[0]["own"], 1);
    EXPECT_EQ(after[0]["lastName"], "Moi");
    EXPECT_EQ(after[1]["id"], 2);
    EXPECT_EQ(after[1]["own"], 0);
    EXPECT_EQ(after[1]["UID"], renewed.Uid());
    EXPECT_EQ(after[1]["lastName"], "Renouvelé");
    EXPECT_EQ(after[2]["UID"], signedNow.Uid());

    // Two rows of one address are both rewritten.
    Sql("INSERT INTO MailsCert SELECT NULL, lastName, firstName, email, UID, notBefore, notAfter, type, rights, "
        "algoCert, signingAuth, SUID, algoAuth, pubKey, signature, own, validity, NULL FROM MailsCert WHERE id = 3;");
    Identity third = MakeIdentity("unsigned@example.org", "Troisième");
    SignByAuthority(third);
    ASSERT_EQ(AddCorrespondent(*store, third), 0);
    EXPECT_EQ(Rows()[2]["lastName"], "Troisième");
    EXPECT_EQ(Rows()[3]["lastName"], "Troisième");
}

TEST_F(StoreTest, DeletingACorrespondentArchivesItsCertificateFirst) {
    auto store = Open();
    Identity mine = MakeIdentity("me@example.org");
    AddOwn(*store, mine);
    Identity theirs = MakeIdentity("them@example.org");
    ASSERT_EQ(AddCorrespondent(*store, theirs), 0);
    Identity damaged = MakeIdentity("damaged@example.org");
    ASSERT_EQ(AddCorrespondent(*store, damaged), 0);
    juvtest::WriteFile(PubFile(CertFolder(), damaged), juvtest::AsBytes("PUB~garbage\r\n"));

    EXPECT_EQ(store->DeleteCertificate(0), kStoreOwnCertificate);
    EXPECT_EQ(store->DeleteCertificate(2), TCertificate(PubFile(CertFolder(), damaged)).GetError());
    EXPECT_NE(store->GetError(), 0);
    EXPECT_EQ(store->DeleteCertificate(7), kStoreNotFound);
    EXPECT_EQ(Rows().size(), 3u);
    EXPECT_TRUE(std::filesystem::exists(PubFile(CertFolder(), mine)));

    // A write lock held elsewhere fails the row's deletion once the archive has its copy: the row
    // keeps its file.
    {
        SqliteDatabase other(Database());
        other.Execute("BEGIN IMMEDIATE");
        EXPECT_EQ(store->DeleteCertificate(1), kStoreQuery);
    }
    EXPECT_EQ(Rows().size(), 3u);
    EXPECT_TRUE(std::filesystem::exists(PubFile(CertFolder(), theirs)));
    EXPECT_EQ(store->GetCertificate(1)->GetInfoCert().GetId(), theirs.Uid());

    const size_t mark = LogMark();
    const std::string text = juvtest::ReadText(PubFile(CertFolder(), theirs));
    EXPECT_EQ(store->DeleteCertificate(1), 0);
    EXPECT_EQ(TracesFrom(mark), (std::vector<std::string>{"Start 41", "Start 49", "End 49", "Start 62", "Start 56",
                                                          "End 56", "Start 46", "End 46", "End 62", "End 41"}));
    EXPECT_EQ(juvtest::ReadText(PubFile(ArchiveFolder(), theirs)), text);
    EXPECT_FALSE(std::filesystem::exists(PubFile(CertFolder(), theirs)));
    EXPECT_EQ(Rows().size(), 2u);
    EXPECT_EQ(store->GetIndexByEmail("them@example.org"), -1);
}

TEST_F(StoreTest, DeletingAnOwnCertificateMovesItsFilesOrNothing) {
    auto store = Open();
    Identity mine = MakeIdentity("me@example.org");
    AddOwn(*store, mine);
    Identity theirs = MakeIdentity("them@example.org");
    ASSERT_EQ(AddCorrespondent(*store, theirs), 0);
    const std::string key = CertFolder() + mine.Uid() + ".priv", archivedKey = ArchiveFolder() + mine.Uid() + ".priv";
    const juvtest::Bytes keyBytes = juvtest::ReadFile(key);

    // Not an own row: the correspondent's certificate stays where it is.
    EXPECT_EQ(store->DeleteOwnCertificate(kPassword, "them@example.org", kSalt), kStoreNotFound);
    EXPECT_TRUE(std::filesystem::exists(PubFile(CertFolder(), theirs)));
    EXPECT_EQ(store->DeleteOwnCertificate(kPassword, "nobody@example.org", kSalt), kStoreNotFound);

    // The key file cannot reach the archive: the rows, the key and the certificate stay.
    std::filesystem::create_directory(archivedKey);
    EXPECT_EQ(store->DeleteOwnCertificate(kPassword, "me@example.org", kSalt), kAESFileFailed);
    std::filesystem::remove(archivedKey);
    // The rows cannot be deleted (a write lock held elsewhere): nothing moves either.
    {
        SqliteDatabase other(Database());
        other.Execute("BEGIN IMMEDIATE");
        EXPECT_EQ(store->DeleteOwnCertificate(kPassword, "me@example.org", kSalt), kStoreQuery);
    }
    // The deletion's COMMIT itself fails (a reader elsewhere keeps it from its exclusive lock): the key
    // the rows still name stays, and the archive loses its copies.
    {
        const ReaderHolding reader(Database());
        const size_t before = LogMark();
        EXPECT_EQ(store->DeleteOwnCertificate(kPassword, "me@example.org", kSalt), kStoreQuery);
        const std::vector<std::string> traces = TracesFrom(before);
        EXPECT_EQ(std::count(traces.begin(), traces.end(), "End 47"), 1) << "the rows went until the commit";
    }
    EXPECT_FALSE(std::filesystem::exists(PubFile(ArchiveFolder(), mine)));
    EXPECT_EQ(Rows().size(), 2u);
    EXPECT_EQ(juvtest::ReadFile(key), keyBytes);
    EXPECT_TRUE(std::filesystem::exists(PubFile(CertFolder(), mine)));
    EXPECT_FALSE(std::filesystem::exists(archivedKey));
    ASSERT_TRUE(store->OpenOwnKeyPair(kPassword, "me@example.org", kSalt));

    const size_t mark = LogMark();
    EXPECT_EQ(store->DeleteOwnCertificate(kPassword, "me@example.org", kSalt), 0);
    EXPECT_EQ(TracesFrom(mark), (std::vector<std::string>{"Start 43", "Start 61", "End 61", "Start 56", "End 56",
                                                          "Start 115", "End 115", "Start 47", "End 47", "End 43"}));
    EXPECT_EQ(juvtest::ReadFile(archivedKey), keyBytes) << "still under the password that protected it";
    EXPECT_TRUE(std::filesystem::exists(PubFile(ArchiveFolder(), mine)));
    EXPECT_FALSE(std::filesystem::exists(key));
    EXPECT_FALSE(std::filesystem::exists(PubFile(CertFolder(), mine)));
    EXPECT_EQ(store->GetOwnIndexByEmail("me@example.org"), -1);
    EXPECT_EQ(Rows().size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(PubFile(CertFolder(), theirs)));
}

// A killed change leaves its record: the next opening settles the files the record names, each as the
// rows decide (a file stays in the certificate folder while a row names it, else it goes to the
// archive), a copy going only while the other folder holds the same bytes, and removes the record. Files
// no record names stay, whatever the rows say.
TEST_F(StoreTest, TheOpeningSettlesWhatAChangeRecordNamesAndNothingElse) {
    auto store = Open();
    // What a folder holds under the file's name: nothing, the file the change named, or another file.
    enum Copy { None, Same, Other };
    using enum StoreFileChange;
    const struct {
        StoreFileChange change;
        bool row;
        Copy folder, archive;  // before the opening
        Copy keptInFolder, keptInArchive;
    } cases[] = {
        // Named by a row: the certificate folder keeps it; only an archive copy a move made goes.
        {New, true, Same, None, Same, None},
        {New, true, Same, Same, Same, Same},
        {New, true, Same, Other, Same, Other},
        {Moved, true, Same, None, Same, None},
        {Moved, true, Same, Same, Same, None},
        {Moved, true, Same, Other, Same, Other},
        {Moved, true, None, Same, None, Same},  // moved back, its copy never made
        {Archived, true, Same, None, Same, None},
        {Archived, true, Same, Same, Same, Same},
        {Archived, true, Same, Other, Same, Other},
        // Named by no row: it goes to the archive, unless the archive holds another file of its name.
        {New, false, Same, None, None, Same},
        {New, false, Same, Same, None, Same},
        {New, false, Same, Other, Same, Other},
        {New, false, None, None, None, None},  // never written
        {Moved, false, Same, None, None, Same},
        {Moved, false, Same, Same, None, Same},
        {Moved, false, Same, Other, Same, Other},
        {Moved, false, None, Same, None, Same},
        {Archived, false, Same, None, None, Same},
        {Archived, false, Same, Same, None, Same},
        {Archived, false, Same, Other, Same, Other},
    };
    const auto describe = [](const auto& c) {
        constexpr const char *kVerbs[] = {"new", "moved", "archived"}, *kCopies[] = {"nothing", "it", "another"};
        return std::string(kVerbs[static_cast<int>(c.change)]) + (c.row ? ", a row" : ", no row") +
               ", the folder holding " + kCopies[c.folder] + ", the archive " + kCopies[c.archive];
    };
    const auto bytesOf = [](const std::string& name, Copy copy) {
        return copy == None ? juvtest::Bytes() : juvtest::AsBytes((copy == Same ? "the file " : "another ") + name);
    };
    const auto held = [](const std::string& path) {
        return std::filesystem::exists(path) ? juvtest::ReadFile(path) : juvtest::Bytes();
    };
    std::vector<StoreChangeEntry> entries;
    for (const auto& c : cases) {
        Identity id = MakeIdentity("case" + std::to_string(entries.size()) + "@example.org");
        if (c.row) ASSERT_EQ(AddCorrespondent(*store, id), 0);
        const std::string name = id.Uid() + ".priv";
        if (c.folder != None) juvtest::WriteFile(CertFolder() + name, bytesOf(name, c.folder));
        if (c.archive != None) juvtest::WriteFile(ArchiveFolder() + name, bytesOf(name, c.archive));
        entries.push_back({c.change, name});
    }
    // Files no record names: a key file and a certificate without a row, and a row's key file.
    Identity unnamed = MakeIdentity("unnamed@example.org"), named = MakeIdentity("named@example.org");
    WriteKeyFile(CertFolder(), unnamed, kPassword);
    ASSERT_EQ(unnamed.cert->SaveToFile(PubFile(CertFolder(), unnamed)), 0);
    AddOwn(*store, named);
    StoreChangeRecord record(CertFolder());
    ASSERT_TRUE(record.Name(entries));
    store.reset();

    store = Open();
    EXPECT_FALSE(std::filesystem::exists(record.Path()));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const std::string& name = entries[i].name;
        SCOPED_TRACE(describe(c));
        EXPECT_EQ(held(CertFolder() + name), bytesOf(name, c.keptInFolder));
        EXPECT_EQ(held(ArchiveFolder() + name), bytesOf(name, c.keptInArchive));
    }
    for (const Identity* id : {&unnamed, &named}) {
        EXPECT_TRUE(std::filesystem::exists(CertFolder() + id->Uid() + ".priv"));
        EXPECT_TRUE(std::filesystem::exists(PubFile(CertFolder(), *id)));
    }
}

// Rows that were just made, hold nothing or cannot be read say nothing of a change recorded before them
// (the table lost, emptied, or replaced since): the opening changes no file, keeps the record, set aside
// for a later opening, and says so; nor does a record that does not read. Once rows can tell, a later
// opening settles it.
TEST_F(StoreTest, ARecordOverATableNewEmptyOrUnreadableChangesNoFile) {
    const std::string backup = dir_.file("backup.db"), recordPath = CertFolder() + "juv_change.txt",
                      keptPath = CertFolder() + "juv_change_kept.txt";
    const struct {
        const char* what;
        std::function<void()> mishap;
        Text logged;
    } cases[] = {
        {"the database emptied", [&] { juvtest::WriteFile(Database(), {}); }, Text::changeLeftRowsSilent},
        {"the database missing", [&] { std::filesystem::remove(Database()); }, Text::changeLeftRowsSilent},
        {"the rows deleted", [&] { Sql("DELETE FROM MailsCert;"); }, Text::changeLeftRowsSilent},
        {"the table renamed", [&] { Sql("ALTER TABLE MailsCert RENAME TO Other;"); }, Text::changeLeftRowsSilent},
        {"a record that does not read",
         [&] { juvtest::WriteFile(recordPath, juvtest::AsBytes("new ../../Parameters/Recover.txt\r\n")); },
         Text::changeLeftUnreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(GetAppDataRoot() + "/JUV");
        auto store = Open();
        Identity mine = MakeIdentity("me@example.org"), cutShort = MakeIdentity("new@example.org");
        AddOwn(*store, mine);
        store.reset();
        std::filesystem::copy_file(Database(), backup, std::filesystem::copy_options::overwrite_existing);
        WriteKeyFile(CertFolder(), cutShort, kPassword);
        const std::vector<StoreChangeEntry> entries = {{StoreFileChange::New, cutShort.Uid() + ".priv"},
                                                       {StoreFileChange::Moved, mine.Uid() + ".priv"}};
        ASSERT_TRUE(StoreChangeRecord(CertFolder()).Name(entries));
        c.mishap();
        const auto archiveAndRecord = [&](const std::string& record) {
            return std::pair{FilesIn(ArchiveFolder()), juvtest::ReadFile(record)};
        };
        const auto before = archiveAndRecord(recordPath);
        const auto files = [&] {
            std::vector<std::string> names = FilesIn(CertFolder());
            std::erase_if(names, [](const std::string& name) {
                return name.starts_with("certificateslist.db") || name.starts_with("juv_change");  // the record apart
            });
            return names;
        };
        const std::vector<std::string> folderBefore = files();
        const size_t mark = LogMark();
        store = Open();
        EXPECT_EQ(files(), folderBefore);
        EXPECT_EQ(archiveAndRecord(keptPath), before);
        EXPECT_FALSE(std::filesystem::exists(recordPath));
        const auto lines = parameters_->GetLogLines();
        EXPECT_NE(std::find(lines.begin() + static_cast<std::ptrdiff_t>(mark), lines.end(),
                            CurrentLanguage().Get(c.logged) + keptPath),
                  lines.end());
        store.reset();

        std::filesystem::copy_file(backup, Database(), std::filesystem::copy_options::overwrite_existing);
        std::filesystem::remove(keptPath);
        ASSERT_TRUE(StoreChangeRecord(CertFolder()).Name(entries));
        store = Open();
        EXPECT_FALSE(std::filesystem::exists(recordPath));
        EXPECT_FALSE(std::filesystem::exists(CertFolder() + cutShort.Uid() + ".priv"));
        EXPECT_TRUE(std::filesystem::exists(ArchiveFolder() + cutShort.Uid() + ".priv"));
        EXPECT_TRUE(store->OpenOwnKeyPair(kPassword, "me@example.org", kSalt));
    }
}

// A record kept at an opening whose rows could not tell, and the record of a change of that run a kill
// cut short: an opening whose rows can tell settles both; one whose rows cannot adds the second to the
// first, and the run's changes go on with records of their own. A kept record that does not read holds
// the second where it is: no change of that run may add to it or settle it.
TEST_F(StoreTest, AnOpeningSettlesAKeptRecordAndAFreshOneOnlyWhenRowsCanTell) {
    const std::string keptPath = CertFolder() + "juv_change_kept.txt", backup = dir_.file("backup.db");
    const struct {
        const char* what;
        bool rowsTell, keptReads;
    } cases[] = {
        {"rows that tell", true, true},
        {"rows that cannot tell", false, true},
        {"rows that cannot tell, a kept record that does not read", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(GetAppDataRoot() + "/JUV");
        Identity mine = MakeIdentity("me@example.org"), first = MakeIdentity("first@example.org"),
                 second = MakeIdentity("second@example.org");
        {
            auto store = Open();
            AddOwn(*store, mine);
        }
        std::filesystem::copy_file(Database(), backup, std::filesystem::copy_options::overwrite_existing);
        // The first change's record kept by an opening over rows deleted; the second's left by a kill.
        WriteKeyFile(CertFolder(), first, kPassword);
        ASSERT_TRUE(StoreChangeRecord(CertFolder()).Name({{StoreFileChange::New, first.Uid() + ".priv"}}));
        Sql("DELETE FROM MailsCert;");
        Open().reset();
        ASSERT_TRUE(std::filesystem::exists(keptPath));
        if (!c.keptReads) juvtest::WriteFile(keptPath, juvtest::AsBytes("kept\r\n"));
        WriteKeyFile(CertFolder(), second, kPassword);
        StoreChangeRecord fresh(CertFolder());
        ASSERT_TRUE(fresh.Name({{StoreFileChange::New, second.Uid() + ".priv"}}));
        if (c.rowsTell)
            std::filesystem::copy_file(backup, Database(), std::filesystem::copy_options::overwrite_existing);
        const auto keptBefore = juvtest::ReadFile(keptPath), freshBefore = juvtest::ReadFile(fresh.Path());

        auto store = Open();
        if (c.rowsTell) {
            EXPECT_FALSE(std::filesystem::exists(keptPath));
            EXPECT_FALSE(std::filesystem::exists(fresh.Path()));
            for (const Identity* id : {&first, &second}) {
                EXPECT_FALSE(std::filesystem::exists(CertFolder() + id->Uid() + ".priv"));
                EXPECT_TRUE(std::filesystem::exists(ArchiveFolder() + id->Uid() + ".priv"));
            }
            continue;
        }
        if (c.keptReads) {
            EXPECT_FALSE(std::filesystem::exists(fresh.Path()));
            std::vector<std::string> kept;
            EXPECT_FALSE(ReadLineFile(keptPath, kept));
            EXPECT_EQ(kept,
                      (std::vector<std::string>{"new " + first.Uid() + ".priv", "new " + second.Uid() + ".priv"}));
        } else {
            EXPECT_EQ(juvtest::ReadFile(keptPath), keptBefore);
            EXPECT_EQ(juvtest::ReadFile(fresh.Path()), freshBefore);
        }
        // The run's next change: its own record, or none to be had.
        Identity theirs = MakeIdentity("them@example.org");
        EXPECT_EQ(store->ImportCertificateText(theirs.cert->ToString(true)), c.keptReads ? 0 : kCertFileFailed);
        EXPECT_EQ(std::filesystem::exists(PubFile(CertFolder(), theirs)), c.keptReads);
        EXPECT_EQ(std::filesystem::exists(fresh.Path()), !c.keptReads);
        for (const Identity* id : {&first, &second}) {
            EXPECT_TRUE(std::filesystem::exists(CertFolder() + id->Uid() + ".priv"));
            EXPECT_FALSE(std::filesystem::exists(ArchiveFolder() + id->Uid() + ".priv"));
        }
    }
}

// A write killed part-way leaves its fresh file beside its target: the store sweeps its folders of
// them when it settles a killed change as it opens, and when it ends with the run; a clean opening does
// not list its folders. Only the fresh files of outputs go.
TEST_F(StoreTest, TheFreshFilesOfKilledWritesGoWhenAChangeIsSettledOrTheRunEnds) {
    const std::string stale = ".juvtmp-Ab12Cd";
    const std::vector<std::string> kept = {".juvtmp-short", "x.juvtmp-Ab12Cd"};
    const auto leave = [&] {
        for (const std::string& folder : {CertFolder(), ArchiveFolder()})
            for (const std::string& name : std::vector<std::string>{stale, kept[0], kept[1]})
                juvtest::WriteFile(folder + name, juvtest::AsBytes("partial"));
    };
    const auto staleLeft = [&] {
        return std::filesystem::exists(CertFolder() + stale) || std::filesystem::exists(ArchiveFolder() + stale);
    };
    auto store = Open();
    leave();
    store.reset();
    EXPECT_FALSE(staleLeft()) << "the run's end";
    leave();
    store = Open();
    EXPECT_TRUE(staleLeft()) << "a clean opening";
    Identity cutShort = MakeIdentity("new@example.org");
    ASSERT_TRUE(StoreChangeRecord(CertFolder()).Name({{StoreFileChange::New, cutShort.Uid() + ".priv"}}));
    AddOwn(*store, MakeIdentity("me@example.org"));  // rows that can tell
    const auto killed = std::move(store);              // a killed run: its end never comes
    store = Open();
    EXPECT_FALSE(staleLeft()) << "a killed change settled";
    for (const std::string& folder : {CertFolder(), ArchiveFolder()})
        for (const std::string& name : kept) EXPECT_TRUE(std::filesystem::exists(folder + name)) << folder + name;
}

TEST_F(StoreTest, OwnKeyPairsOpenWithThePasswordAndFallBackToTheArchiveByDate) {
    auto store = Open();
    const DateTime y2023 = *DateTime::FromParts(2023, 3, 1), y2024 = *DateTime::FromParts(2024, 3, 1),
                   y2025 = *DateTime::FromParts(2025, 3, 1);
    Identity current = MakeIdentity("me@example.org", "Martin", y2025.AddDays(1));
    AddOwn(*store, current);
    const auto uidOf = [](const OpenedKeyPair& p) { return p ? p->GetInfo().GetId() : "none"; };

    const size_t mark = LogMark();
    EXPECT_EQ(uidOf(store->OpenOwnKeyPair(kPassword, "me@example.org", kSalt)), current.Uid());
    EXPECT_EQ(TracesFrom(mark), (std::vector<std::string>{"Start 39", "Start 38", "End 38", "Start 117", "Start 123",
                                                          "End 123", "Start 119", "End 119", "End 117", "End 39"}));
    EXPECT_EQ(store->OpenOwnKeyPair("wrong", "me@example.org", kSalt), nullptr);
    EXPECT_NE(store->GetError(), 0);
    EXPECT_EQ(store->OpenOwnKeyPair(kPassword, "nobody@example.org", kSalt), nullptr);
    EXPECT_EQ(store->GetError(), kKeyFileMissing);
    const auto keyFile = store->OpenKeyPairStore("me@example.org", kSalt);
    ASSERT_TRUE(keyFile);
    EXPECT_EQ(keyFile->GetCertId(), current.Uid());

    // The archive: two older keys of the address, one of another address, one under an earlier
    // password, and a damaged file, the last two first in name order.
    Identity old2023 = MakeIdentity("me@example.org", "Martin", y2023, y2024);
    Identity old2024 = MakeIdentity("me@example.org", "Martin", y2024, y2025);
    Identity otherAddress = MakeIdentity("other@example.org", "Dupont", y2023, y2025);
    Identity noLastName = MakeIdentity("other2@example.org", "", y2023, y2025);
    Identity earlierPassword = MakeIdentity("me@example.org", "Martin", y2023, y2025);
    for (const Identity* id : {&old2023, &old2024, &otherAddress, &noLastName})
        WriteKeyFile(ArchiveFolder(), *id, kPassword);
    WriteKeyFile(ArchiveFolder(), earlierPassword, "earlier password");
    std::filesystem::rename(ArchiveFolder() + earlierPassword.Uid() + ".priv", ArchiveFolder() + "0" + ".priv");
    juvtest::WriteFile(ArchiveFolder() + "00damaged.priv", juvtest::AsBytes("not a key file"));
    std::filesystem::create_directory(ArchiveFolder() + "000folder.priv");

    const struct {
        const char* what;
        DateTime date;
        std::string address, lastName;
        std::string uid;
    } cases[] = {
        {"now: the current key", DateTime::Now(), "me@example.org", "", current.Uid()},
        {"in 2023: the archived key of then", y2023.AddDays(10), "me@example.org", "", old2023.Uid()},
        {"in 2024", y2024.AddDays(10), "me@example.org", "", old2024.Uid()},
        {"before every key", *DateTime::FromParts(2020, 1, 1), "me@example.org", "", "none"},
        {"an address that differs in case", y2023.AddDays(10), "Me@example.org", "", "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(uidOf(store->OpenOwnKeyPairAt(kPassword, c.address, c.date, kSalt)), c.uid);
        EXPECT_EQ(store->GetError(), 0);
    }
    // By last name, and never by an empty one.
    EXPECT_EQ(uidOf(store->FindArchivedKeyPair(y2024, "nobody@example.org", "Dupont", kPassword, kSalt)),
              otherAddress.Uid());
    EXPECT_EQ(uidOf(store->FindArchivedKeyPair(y2024, "nobody@example.org", "", kPassword, kSalt)), "none");

    // Without the current key file the archive still answers.
    std::filesystem::remove(CertFolder() + current.Uid() + ".priv");
    EXPECT_EQ(uidOf(store->OpenOwnKeyPairAt(kPassword, "me@example.org", y2024.AddDays(10), kSalt)), old2024.Uid());
    EXPECT_EQ(uidOf(store->OpenOwnKeyPairAt(kPassword, "me@example.org", DateTime::Now(), kSalt)), "none");
    EXPECT_EQ(store->GetError(), 0);
}

// The key file of an address is looked up once: a key pair opened from it is lent again with no
// look-up while nothing is written to the table; a row deleted or renewed since is looked up again.
TEST_F(StoreTest, AnAddresssKeyFileIsLookedUpOnceWhileTheTableStaysAsItWas) {
    auto store = Open();
    const DateTime lastMonth = DateTime::Now().AddDays(-30);
    Identity mine = MakeIdentity("me@example.org", "Martin", lastMonth);
    AddOwn(*store, mine);
    ASSERT_TRUE(store->OpenOwnKeyPair(kPassword, "me@example.org", kSalt));
    const size_t mark = LogMark();
    EXPECT_TRUE(store->OpenOwnKeyPair(kPassword, "me@example.org", kSalt));
    EXPECT_EQ(TracesFrom(mark), (std::vector<std::string>{"Start 39", "End 39"}));
    EXPECT_FALSE(store->OpenOwnKeyPair("wrong", "me@example.org", kSalt));

    // Renewed: the new key now, the archived one for the dates of the old.
    ASSERT_EQ(store->RenewOwnCertificate(kPassword, "me@example.org", kSalt), 0);
    const std::string renewed = store->GetUID(store->GetOwnIndexByEmail("me@example.org"));
    ASSERT_NE(renewed, mine.Uid());
    const auto uidAt = [&](const DateTime& date) {
        const OpenedKeyPair pair = store->OpenOwnKeyPairAt(kPassword, "me@example.org", date, kSalt);
        return pair ? pair->GetInfo().GetId() : "none";
    };
    EXPECT_EQ(uidAt(DateTime::Now()), renewed);
    EXPECT_EQ(uidAt(lastMonth.AddDays(1)), mine.Uid());

    // Its row deleted, the key file left where it was: the address has no key pair any more.
    ASSERT_EQ(store->DeleteRow(store->GetOwnIndexByEmail("me@example.org")), 0);
    EXPECT_FALSE(store->OpenOwnKeyPair(kPassword, "me@example.org", kSalt));
    EXPECT_EQ(store->GetError(), kKeyFileMissing);
}

// What a password session opens at its start: every own key pair, each looked up and opened once, so
// that using them later opens no key file; one under another password is passed over.
TEST_F(StoreTest, EveryOwnKeyPairOpensAtOnceAndServesWithoutItsFile) {
    auto store = Open();
    Identity first = MakeIdentity("first@example.org"), second = MakeIdentity("second@example.org", "Dupont");
    Identity other = MakeIdentity("other@example.org", "Durand"), theirs = MakeIdentity("them@example.org", "Petit");
    AddOwn(*store, first);
    AddOwn(*store, second);
    AddOwn(*store, other);
    WriteKeyFile(CertFolder(), other, "another password");
    ASSERT_EQ(AddCorrespondent(*store, theirs), 0);

    store->OpenEveryOwnKeyPair(kPassword, kSalt);
    EXPECT_EQ(store->GetError(), 0);
    const size_t mark = LogMark();
    for (const std::string address : {"first@example.org", "second@example.org"}) {
        SCOPED_TRACE(address);
        EXPECT_TRUE(store->OpenOwnKeyPair(kPassword, address, kSalt));
    }
    EXPECT_EQ(TracesFrom(mark), (std::vector<std::string>{"Start 39", "End 39", "Start 39", "End 39"}));
    EXPECT_FALSE(store->OpenOwnKeyPair(kPassword, "other@example.org", kSalt));
    EXPECT_NE(store->GetError(), 0);
    EXPECT_FALSE(store->OpenOwnKeyPair(kPassword, "them@example.org", kSalt));
    EXPECT_EQ(store->GetError(), kKeyFileMissing);

    // The session ends: the next use opens the key file again.
    store->ForgetOpenedKeys();
    const size_t later = LogMark();
    EXPECT_TRUE(store->OpenOwnKeyPair(kPassword, "first@example.org", kSalt));
    const std::vector<std::string> traces = TracesFrom(later);
    EXPECT_NE(std::find(traces.begin(), traces.end(), "Start 117"), traces.end());
}

TEST_F(StoreTest, ARenewedOwnKeyStaysReadableForItsDates) {
    auto store = Open();
    const DateTime y2024 = *DateTime::FromParts(2024, 6, 1);
    Identity old = MakeIdentity("me@example.org", "Martin", y2024);
    AddOwn(*store, old);
    ASSERT_EQ(store->DeleteOwnCertificate(kPassword, "me@example.org", kSalt), 0);
    Identity renewed = MakeIdentity("me@example.org", "Martin", DateTime::Now().AddSeconds(-5));
    AddOwn(*store, renewed);
    const auto mailOf2024 = store->OpenOwnKeyPairAt(kPassword, "me@example.org", y2024.AddDays(3), kSalt);
    ASSERT_TRUE(mailOf2024);
    EXPECT_EQ(mailOf2024->GetInfo().GetId(), old.Uid());
    const auto mailOfToday = store->OpenOwnKeyPairAt(kPassword, "me@example.org", DateTime::Now(), kSalt);
    ASSERT_TRUE(mailOfToday);
    EXPECT_EQ(mailOfToday->GetInfo().GetId(), renewed.Uid());
}

TEST_F(StoreTest, FileNamesFromIdentifiersAreUpperCase) {
    auto store = Open();
    Identity mine = MakeIdentity("me@example.org");
    // An identifier that arrives in lower case names the same files as in upper case.
    const std::string upper = mine.Uid();
    std::string lower = upper;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ASSERT_NE(lower, upper);
    ASSERT_EQ(mine.cert->GetInfoCert().SetId(lower), 0);
    ASSERT_EQ(mine.cert->SaveToFile(CertFolder() + upper + ".pub"), 0);
    ASSERT_EQ(store->AddCertificate(*mine.cert, 1), 0);
    TEncryptedKeyPairCert keyFile(CertFolder(), CertFolder(), kSalt, *parameters_);
    keyFile.SetCertId(upper);
    ASSERT_EQ(keyFile.EncryptKeyFile(*mine.pair, kPassword, kSalt), 0);

    ASSERT_TRUE(store->GetCertificate(0));
    EXPECT_EQ(store->GetCertificate(0)->GetInfoCert().GetId(), lower);
    EXPECT_EQ(store->OpenKeyPairStore("me@example.org", kSalt)->GetCertId(), upper);
    EXPECT_TRUE(store->OpenOwnKeyPair(kPassword, "me@example.org", kSalt));
    EXPECT_EQ(store->DeleteOwnCertificate(kPassword, "me@example.org", kSalt), 0);
    EXPECT_TRUE(std::filesystem::exists(ArchiveFolder() + upper + ".pub"));
    EXPECT_TRUE(std::filesystem::exists(ArchiveFolder() + upper + ".priv"));
    EXPECT_FALSE(std::filesystem::exists(CertFolder() + upper + ".pub"));
    EXPECT_FALSE(std::filesystem::exists(CertFolder() + upper + ".priv"));
}

}  // namespace JUV_TEST_FILE
