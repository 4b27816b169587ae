/*
 * Tests the authority client: a root is installed only when its digest matches the pin in the
 * JUV_AUTHORITY_PIN environment variable, certificates are checked against the store folder's
 * certificate files and a signed revocation list, and a list replaces the stored one only when it
 * verifies and is not older. AuthorityWorld builds the root, a correspondent, a leaf and a forger
 * from the reference fixtures, and AuthorityClientTest gives each test a client with that root
 * installed. AuthorityServerTest runs a local authority server per test, sharing one test CA
 * across the suite, and points the client at it through the environment.
 */
#include "pki/AuthorityClient.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "AuthorityFixtures.h"
#include "support/AuthorityPeer.h"

namespace JUV_TEST_FILE {

using namespace juv;
using namespace certtest;
using juvtest::ScopedEnvironment;
using Lines = std::vector<std::string>;

namespace {

using CertificatePtr = std::unique_ptr<TCertificate>;

// The cases alter the certificates they verify, so each gets its own object filled by Assign and
// the world's shared certificates stay as they were.
CertificatePtr Copy(const TCertificate& certificate) {
    auto copy = std::make_unique<TCertificate>();
    copy->Assign(certificate);
    return copy;
}

// The cast to unsigned char keeps std::tolower defined for bytes above 127; "ABC" becomes "abc".
std::string LowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The inode shows whether InstallRoot put a new file in place of the copy. A failed stat records a
// test failure and yields the zeroed st_ino.
ino_t Inode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_ino;
}

// The reference key pairs as the authority's world: the Ed25519 one is the pinned root, the Ed511187
// one a correspondent the root signed (who may try to sign in the authority's name), the RSA-4096
// certificate a leaf the root signed, and the RSA-2048 key pair a forger with its own self-signed
// certificate.
class AuthorityWorld {
public:
    // Members are built in declaration order, so root exists before pin reads its digest, and the
    // pin stays set for the world's whole lifetime. The correspondent and the leaf are re-signed
    // with the root key so that they chain to the pinned root.
    AuthorityWorld()
        : rootKey(FixtureKeyPair(AlgorithmNamed("ed25519"))),
          peerKey(FixtureKeyPair(AlgorithmNamed("ed511187"))),
          forgerKey(FixtureKeyPair(AlgorithmNamed("rsa2048"))),
          root(FixtureCertificate(AlgorithmNamed("ed25519"))),
          peer(FixtureCertificate(AlgorithmNamed("ed511187"))),
          leaf(FixtureCertificate(AlgorithmNamed("rsa4096"))),
          forger(FixtureCertificate(AlgorithmNamed("rsa2048"))),
          pin(ScopedEnvironment({{"JUV_AUTHORITY_PIN", CertificatePin(*root)}})) {
        SignAs(*peer, *rootKey);
        SignAs(*leaf, *rootKey);
    }

    // The trailing slash lets callers append a file name directly, as in Folder() + "CRL.txt".
    std::string Folder() const { return dir.path().string() + "/"; }
    std::string FileOf(const TCertificate& certificate) const {
        return CertificateFilePath(Folder(), certificate.GetInfoCert().GetId());
    }
    // ASSERT_EQ in a helper that returns void ends only this helper on failure, not the calling
    // test.
    void Store(TCertificate& certificate) const { ASSERT_EQ(certificate.SaveToFile(FileOf(certificate)), 0); }
    // Installs a list of these entries, dated now, through a file beside the store's.
    int32_t UseList(TAuthorityClient& client, const Lines& entries) {
        // The list is written beside the store's CRL.txt, not over it, so InstallCRL must verify
        // it and copy it in; the returned code is InstallCRL's.
        const std::string path = dir.file("fetched.txt");
        EXPECT_FALSE(WriteLineFile(path, SignedList(entries, DateTime::Now(), *rootKey)));
        return client.InstallCRL(path);
    }
    const std::string& Id(const TCertificate& certificate) const { return certificate.GetInfoCert().GetId(); }

    juvtest::TempDir dir;
    std::unique_ptr<TKeyPairCert> rootKey, peerKey, forgerKey;
    CertificatePtr root, peer, leaf, forger;
    ScopedEnvironment pin;
};

// A store's authority client with the root installed, the root and the signed correspondent in the
// folder and an empty verified list.
class AuthorityClientTest : public ::testing::Test {
protected:
    // world_ is declared before client_, so the folder exists and the pin is set when the client
    // is built and the root is installed.
    AuthorityClientTest() : client_(world_.Folder() + "CRL.txt") {
        EXPECT_EQ(client_.SetCertificate(*world_.root), 0);
        world_.Store(*world_.root);
        world_.Store(*world_.peer);
    }

    AuthorityWorld world_;
    TAuthorityClient client_;
};

}  // namespace

// The expected codes fix the order of the checks. An expired leaf whose root file is missing gives
// kIssuerNotFound, not kCertExpired, so the issuer is looked up before expiry. Without a verified
// list even a sound leaf gives kCRLCompromised. The cases also expect the issuer's identifier to
// match in lower case and a self-signed certificate outside the authority to pass as its own top.
TEST_F(AuthorityClientTest, ChecksInTheirOrderOfPrecedence) {
    AuthorityWorld& w = world_;
    // The leaf signed again by this key, in the name of this issuer.
    const auto signedAs = [&](TKeyPairCert& key, const std::string& suid) {
        // The copy is re-signed with the given key and names suid as its issuer, so one helper
        // builds every wrong-signer case.
        auto leaf = Copy(*w.leaf);
        SignNamed(*leaf, key, kSignedByRoot, suid);
        return leaf;
    };
    const auto expiredLeaf = [&] {
        auto leaf = Copy(*w.leaf);
        // The end of validity is set to one day after the fixtures' start, and the leaf is signed
        // again so that only its dates are wrong.
        leaf->GetInfoCert().SetValidTo(Day(2025, 6, 2));
        SignAs(*leaf, *w.rootKey);
        return leaf;
    };
    const struct {
        const char* what;
        std::optional<Lines> list;                // the entries of the verified list, if any
        std::function<CertificatePtr()> prepare;  // sets the folder, returns what to verify
        int32_t code;
    } cases[] = {
        {"a certificate the root signed", Lines{}, [&] { return Copy(*w.leaf); }, 0},
        {"before any verified list", std::nullopt, [&] { return Copy(*w.leaf); }, kCRLCompromised},
        {"the certificate revoked", Lines{w.Id(*w.leaf)}, [&] { return Copy(*w.leaf); }, kCertRevoked},
        {"the root revoked", Lines{w.Id(*w.root) + " key lost"}, [&] { return Copy(*w.leaf); }, kIssuerRevoked},
        {"the root's file missing", Lines{},
         [&] {
             // The root is still installed in the client, yet the expected code is
             // kIssuerNotFound, because the issuer's file is looked up in the folder.
             std::filesystem::remove(w.FileOf(*w.root));
             return Copy(*w.leaf);
         },
         kIssuerNotFound},
        {"the root's file empty", Lines{},
         [&] {
             // An empty file gives the same code as a missing one.
             juvtest::WriteFile(w.FileOf(*w.root), {});
             return Copy(*w.leaf);
         },
         kIssuerNotFound},
        {"the root's copy under another identifier, named as issuer", Lines{},
         [&] {
             // The peer's file now holds the root's certificate, whose own identifier is the
             // root's, so the file does not match the issuer the leaf names.
             juvtest::WriteFile(w.FileOf(*w.peer), juvtest::ReadFile(w.FileOf(*w.root)));
             return signedAs(*w.rootKey, w.Id(*w.peer));
         },
         kChainBroken},
        {"the certificate unsigned", Lines{},
         [&] {
             auto leaf = Copy(*w.leaf);
             // The signature is cleared without re-signing.
             leaf->SetSignature(CertSignature{});
             return leaf;
         },
         kChainBroken},
        {"the certificate changed after signing", Lines{},
         [&] {
             auto leaf = Copy(*w.leaf);
             // The email is changed after signing, so the stored signature no longer covers the
             // data.
             leaf->GetInfoCert().SetEmail("mallory@example.org");
             return leaf;
         },
         kChainBroken},
        {"another key in the root's name", Lines{}, [&] { return signedAs(*w.forgerKey, w.Id(*w.root)); },
         kChainBroken},
        {"a correspondent the root signed, as issuer", Lines{}, [&] { return signedAs(*w.peerKey, w.Id(*w.peer)); },
         kChainBroken},
        {"a self-signed certificate of the folder, as issuer", Lines{},
         [&] {
             // A self-signed top in the folder does not count as the authority.
             w.Store(*w.forger);
             return signedAs(*w.forgerKey, w.Id(*w.forger));
         },
         kChainBroken},
        {"an unsigned certificate of the folder, as issuer", Lines{},
         [&] {
             auto unsignedTop = Copy(*w.forger);
             // The top is marked not signed and has no signature.
             unsignedTop->GetInfoCert().SetAuthorityType(kNotSigned);
             unsignedTop->SetSignature(CertSignature{});
             w.Store(*unsignedTop);
             return signedAs(*w.forgerKey, w.Id(*w.forger));
         },
         kChainBroken},
        {"a self-signed forger in the root's file", Lines{},
         [&] {
             // The forger's certificate takes the root's identifier and file, so finding the
             // root's file is not enough: the expected code requires a match with the pinned root.
             auto fake = Copy(*w.forger);
             EXPECT_EQ(fake->GetInfoCert().SetId(w.Id(*w.root)), 0);
             SignNamed(*fake, *w.forgerKey, kSelfSigned, w.Id(*w.root));
             w.Store(*fake);
             return signedAs(*w.forgerKey, w.Id(*w.root));
         },
         kChainBroken},
        {"an expired certificate the root signed", Lines{}, expiredLeaf, kCertExpired},
        {"an expired certificate whose root file is missing", Lines{},
         [&] {
             std::filesystem::remove(w.FileOf(*w.root));
             return expiredLeaf();
         },
         kIssuerNotFound},
        {"the root named in lower case", Lines{}, [&] { return signedAs(*w.rootKey, LowerCase(w.Id(*w.root))); }, 0},
        {"the root itself", Lines{}, [&] { return Copy(*w.root); }, 0},
        {"a self-signed certificate outside the authority is its own top", Lines{}, [&] { return Copy(*w.forger); }, 0},
    };
    // Every case runs on the same client, so the loop restores the folder and clears the list
    // before each one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the same folder and no list.
        std::filesystem::remove(world_.Folder() + "CRL.txt");
        // The stored list was removed just before, so the reload leaves the client with no
        // verified list.
        client_.LoadCRL();
        // Earlier cases delete or overwrite these files and store the forger, so they are restored
        // here.
        world_.Store(*world_.root);
        world_.Store(*world_.peer);
        std::filesystem::remove(world_.FileOf(*world_.forger));
        // Only cases with a list install one, so a case with no list meets the state that gives
        // kCRLCompromised.
        if (c.list) world_.UseList(client_, *c.list);
        const CertificatePtr certificate = c.prepare();
        EXPECT_EQ(client_.VerifyCertificate(*certificate, world_.Folder()), c.code);
    }
}

// The pin is the SHA-256 of the line of the root's ".pub" file (its names are in Latin-1, so the low 8
// bits of its characters are the file's bytes), computed here by OpenSSL.
TEST_F(AuthorityClientTest, ThePinIsTheDigestOfTheCertificateLine) {
    // The file holds one line ending in CRLF, and the pin covers the line without that ending.
    std::string line = juvtest::ReadText(FixturePath("ed25519.pub"));
    ASSERT_TRUE(line.ends_with("\r\n"));
    line.resize(line.size() - 2);
    uint8_t digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const uint8_t*>(line.data()), line.size(), digest);
    EXPECT_EQ(CertificatePin(*world_.root), juvtest::Hex(digest, sizeof digest));
    // A SHA-256 digest is 32 bytes, 64 hex characters.
    EXPECT_EQ(CertificatePin(*world_.peer).size(), 64u);
    EXPECT_NE(CertificatePin(*world_.peer), CertificatePin(*world_.root));
    TCertificate empty;
    // A certificate with no content gives an empty pin.
    EXPECT_EQ(CertificatePin(empty), "");
}

TEST_F(AuthorityClientTest, OnlyThePinnedRootIsInstalled) {
    // Each refused install leaves the root installed before it in place, as the next check shows.
    EXPECT_EQ(client_.SetCertificate(*world_.forger), kNotPinnedRoot);
    EXPECT_EQ(client_.SetCertificate(*world_.peer), kNotPinnedRoot);
    EXPECT_EQ(client_.GetCertificate().GetInfoCert().GetId(), world_.Id(*world_.root));

    // A pin written in lower case is accepted too.
    ScopedEnvironment lowerPin({{"JUV_AUTHORITY_PIN", LowerCase(CertificatePin(*world_.root))}});
    EXPECT_EQ(client_.SetCertificate(*world_.root), 0);

    // The compiled default trusts no root.
    ScopedEnvironment noPin({{"JUV_AUTHORITY_PIN", std::nullopt}});
    // With the variable unset, a new client accepts not even the fixture root and holds an empty
    // certificate.
    TAuthorityClient fresh(world_.Folder() + "CRL.txt");
    EXPECT_EQ(fresh.SetCertificate(*world_.root), kNotPinnedRoot);
    EXPECT_EQ(fresh.GetCertificate().GetInfoCert().GetId(), "");
}

TEST_F(AuthorityClientTest, InstallingTheRootFileKeepsItsCopyUnderItsIdentifier) {
    const std::string rootFile = world_.Folder() + std::string(kRootFileName);
    const std::string copy = world_.FileOf(*world_.root);
    ASSERT_EQ(world_.root->SaveToFile(rootFile), 0);
    TAuthorityClient client(world_.Folder() + "CRL.txt");

    // The copy under the root's identifier is removed first, so the check below proves that
    // InstallRoot writes it.
    std::filesystem::remove(copy);
    EXPECT_EQ(client.InstallRoot(rootFile, world_.Folder()), 0);
    EXPECT_EQ(CertificatePin(client.GetCertificate()), CertificatePin(*world_.root));
    EXPECT_EQ(juvtest::ReadText(copy), juvtest::ReadText(rootFile));
    EXPECT_TRUE(std::filesystem::exists(world_.Folder() + world_.Id(*world_.root) + ".pub"));

    const ino_t kept = Inode(copy);
    EXPECT_EQ(client.InstallRoot(rootFile, world_.Folder()), 0);
    EXPECT_EQ(Inode(copy), kept) << "a copy that holds the root is not written again";

    // The forger's certificate under the root's identifier is replaced by the root's text.
    ASSERT_EQ(world_.forger->SaveToFile(copy), 0);
    EXPECT_EQ(client.InstallRoot(rootFile, world_.Folder()), 0);
    EXPECT_EQ(juvtest::ReadText(copy), juvtest::ReadText(rootFile)) << "a copy that holds anything else is";

    // A refused root file and a missing file both leave the pin of the root installed earlier.
    ASSERT_EQ(world_.forger->SaveToFile(rootFile), 0);
    EXPECT_EQ(client.InstallRoot(rootFile, world_.Folder()), kNotPinnedRoot);
    EXPECT_EQ(client.InstallRoot(world_.Folder() + "absent.pub", world_.Folder()), kCertFileFailed);
    EXPECT_EQ(CertificatePin(client.GetCertificate()), CertificatePin(*world_.root));
}

TEST_F(AuthorityClientTest, AListReplacesTheStoredOneOnlyWhenVerifiedAndNotOlder) {
    const std::string stored = world_.Folder() + "CRL.txt";
    const std::string fetched = world_.dir.file("fetched.txt");
    const std::string revoked = world_.Id(*world_.leaf);
    // Each candidate list goes through the same file outside the store; the result is InstallCRL's
    // code.
    const auto install = [&](const Lines& lines) {
        EXPECT_FALSE(WriteLineFile(fetched, lines));
        return client_.InstallCRL(fetched);
    };

    ASSERT_EQ(install(SignedList({revoked}, Day(2025, 8, 1), *world_.rootKey)), 0);
    EXPECT_EQ(client_.CheckRevocation(*world_.leaf), kCertRevoked);
    const std::string august = juvtest::ReadText(stored);

    Lines tampered = SignedList({}, Day(2025, 9, 1), *world_.rootKey);
    // The third line is replaced after signing, so the signature no longer holds.
    tampered[2] = "20251001120000";
    EXPECT_EQ(install(tampered), kCRLCompromised);
    // A list signed by the correspondent, which the root signed, is still not signed by the root.
    EXPECT_EQ(install(SignedList({}, Day(2025, 9, 1), *world_.peerKey)), kCRLCompromised);
    // Dated the day before the stored August list, so it is refused as older.
    EXPECT_EQ(install(SignedList({}, Day(2025, 7, 31), *world_.rootKey)), kCRLOlder);
    EXPECT_EQ(client_.InstallCRL(world_.dir.file("absent.txt")), kCRLMissing);
    // None of the four refusals above touched the stored file.
    EXPECT_EQ(juvtest::ReadText(stored), august);
    EXPECT_EQ(client_.CheckRevocation(*world_.leaf), kCertRevoked);

    // A list of the same date is taken, and an empty one clears the revocation.
    EXPECT_EQ(install(SignedList({revoked, world_.Id(*world_.forger)}, Day(2025, 8, 1), *world_.rootKey)), 0);
    // A list dated the same day replaced the stored one, so its second entry is now revoked.
    EXPECT_EQ(client_.CheckRevocation(*world_.forger), kCertRevoked);
    EXPECT_EQ(install(SignedList({}, Day(2025, 9, 1), *world_.rootKey)), 0);
    EXPECT_EQ(client_.GetCRL().GetCount(), 0u);
    EXPECT_EQ(client_.CheckRevocation(*world_.leaf), 0);

    // A stored list that does not verify (damaged on disk) sets no floor.
    ASSERT_FALSE(WriteLineFile(stored, {"garbage"}));
    // A list older than any taken before is accepted, because the stored list no longer verifies
    // and sets no date to compare with.
    EXPECT_EQ(install(SignedList({}, Day(2024, 1, 1), *world_.rootKey)), 0);
}

namespace {

// A store's folder fed by the local authority server; the test CA is made once for the suite.
class AuthorityServerTest : public ::testing::Test {
protected:
    // The test CA is made once per suite and shared by every server this suite starts.
    static void SetUpTestSuite() { tls_ = std::make_unique<juvtest::TestTls>(); }
    static void TearDownTestSuite() { tls_.reset(); }

    // env_ points the client at this server's URL, CA file and root pin; it is built after server_
    // because it reads them.
    AuthorityServerTest()
        : server_(*tls_, dir_.file("authority")),
          env_(juvtest::PeerEnvironment(server_.Url(), tls_->CaFile(), server_.Pin())),
          client_(Folder() + "CRL.txt") {
        // The store folder is created here; the client's list path lies inside it.
        std::filesystem::create_directory(Folder());
    }

    std::string Folder() const { return dir_.file("store") + "/"; }
    std::string RootFile() const { return Folder() + std::string(kRootFileName); }
    std::string ListFile() const { return Folder() + std::string(kCRLFileName); }
    // What a store does at start: fetch and install the root, then the list.
    void FetchBoth() {
        // The root is installed before the list is fetched, since the list must be checked against
        // the installed root.
        ASSERT_EQ(client_.DownloadRoot(HttpClient(), Folder()), 0);
        ASSERT_EQ(client_.InstallRoot(RootFile(), Folder()), 0);
        ASSERT_EQ(client_.DownloadCRL(HttpClient()), 0);
    }
    std::unique_ptr<TKeyPairCert> ServerRootKey() const {
        auto key = std::make_unique<TKeyPairCert>();
        // The server's own root key, read from its folder, lets a test sign lists the server will
        // then serve.
        EXPECT_EQ(key->FromFileBytes(juvtest::ReadFile(server_.Folder() + "/root.prv")), 0);
        return key;
    }

    static std::unique_ptr<juvtest::TestTls> tls_;
    juvtest::TempDir dir_;
    juvtest::AuthorityServerPeer server_;
    ScopedEnvironment env_;
    TAuthorityClient client_;
};

std::unique_ptr<juvtest::TestTls> AuthorityServerTest::tls_;

}  // namespace

TEST_F(AuthorityServerTest, TheServersRootAndListAreFetchedVerifiedAndStored) {
    FetchBoth();
    EXPECT_EQ(CertificatePin(client_.GetCertificate()), server_.Pin());
    EXPECT_EQ(juvtest::ReadText(RootFile()), juvtest::ReadText(server_.Folder() + "/root.pub"));
    EXPECT_TRUE(std::filesystem::exists(CertificateFilePath(Folder(), client_.GetCertificate().GetInfoCert().GetId())));
    EXPECT_EQ(client_.GetCRL().GetStatus(), 0);
    EXPECT_EQ(client_.CheckRevocation(client_.GetCertificate()), 0);

    // The server's list, read by an independent reader, is signed by the root it serves.
    Lines stored;
    ASSERT_FALSE(ReadLineFile(ListFile(), stored));
    const nlohmann::json oracle = ReadListWithOracle(stored, client_.GetCertificate());
    EXPECT_EQ(oracle["signature_holds"], true);
    EXPECT_EQ(oracle["count"], 0);

    // A revocation the server publishes reaches the store.
    TCertificate revoked(FixturePath("rsa2048.pub"));
    auto key = ServerRootKey();
    // Rewriting the server's CRL.txt changes the list it publishes; the list is dated now, so it
    // is newer than the stored one.
    ASSERT_FALSE(WriteLineFile(server_.Folder() + "/CRL.txt",
                               SignedList({revoked.GetInfoCert().GetId()}, DateTime::Now(), *key)));
    EXPECT_EQ(client_.DownloadCRL(HttpClient()), 0);
    EXPECT_EQ(client_.CheckRevocation(revoked), kCertRevoked);
}

TEST_F(AuthorityServerTest, AnotherAuthorityIsRefusedAndTheStoredFilesStay) {
    FetchBoth();
    const std::string root = juvtest::ReadText(RootFile()), list = juvtest::ReadText(ListFile());

    // A second server has a root of its own, and JUV_MAKER_URL sends the client there.
    juvtest::AuthorityServerPeer other(*tls_, dir_.file("other"));
    ScopedEnvironment toOther({{"JUV_MAKER_URL", other.Url()}});
    EXPECT_EQ(client_.DownloadRoot(HttpClient(), Folder()), kNotPinnedRoot);
    // The other server's list is signed by a root that is not the installed one.
    EXPECT_EQ(client_.DownloadCRL(HttpClient()), kCRLCompromised);
    EXPECT_EQ(juvtest::ReadText(RootFile()), root);
    EXPECT_EQ(juvtest::ReadText(ListFile()), list);
    EXPECT_EQ(CertificatePin(client_.GetCertificate()), server_.Pin());
    EXPECT_EQ(client_.GetCRL().GetStatus(), 0);
}

TEST_F(AuthorityServerTest, GarbageAndOlderAnswersKeepTheStoredFiles) {
    FetchBoth();
    // A list newer than the one the server serves.
    auto key = ServerRootKey();
    const std::string newer = dir_.file("newer.txt");
    // A list dated a day ahead, installed locally, makes the server's current list older.
    ASSERT_FALSE(WriteLineFile(newer, SignedList({}, DateTime::Now().AddDays(1), *key)));
    ASSERT_EQ(client_.InstallCRL(newer), 0);
    const std::string root = juvtest::ReadText(RootFile()), list = juvtest::ReadText(ListFile());
    EXPECT_EQ(client_.DownloadCRL(HttpClient()), kCRLOlder);

    juvtest::OddAnswerPeer odd(*tls_);
    // The HTML page is hex-encoded into the path of a peer that answers with exactly those bytes.
    const std::string garbage = "<html>\n<body><pre id=a>Warning: database unavailable</pre>\n</body></html>\n";
    ScopedEnvironment toGarbage({{"JUV_MAKER_URL", odd.Url("answer/" + juvtest::Hex(juvtest::AsBytes(garbage)))}});
    EXPECT_EQ(client_.DownloadRoot(HttpClient(), Folder()), kCertFormat);
    EXPECT_EQ(client_.DownloadCRL(HttpClient()), kCRLCompromised);
    EXPECT_EQ(juvtest::ReadText(RootFile()), root);
    EXPECT_EQ(juvtest::ReadText(ListFile()), list);
}

TEST_F(AuthorityServerTest, WithTheServerDownTheStoredRootAndListServe) {
    FetchBoth();
    const std::string root = juvtest::ReadText(RootFile()), list = juvtest::ReadText(ListFile());
    server_.Stop();
    // Network failure comes out as an HttpException rather than a return code.
    EXPECT_THROW(client_.DownloadRoot(HttpClient(), Folder()), HttpException);
    EXPECT_THROW(client_.DownloadCRL(HttpClient()), HttpException);
    EXPECT_EQ(juvtest::ReadText(RootFile()), root);
    EXPECT_EQ(juvtest::ReadText(ListFile()), list);

    // The next start, offline: the stored root and list are installed as they are.
    TAuthorityClient restarted(ListFile());
    // The restarted client needs no server: its list path is the stored list, and its root comes
    // from the stored root file.
    EXPECT_EQ(restarted.InstallRoot(RootFile(), Folder()), 0);
    restarted.LoadCRL();
    EXPECT_EQ(restarted.GetError(), 0);
    EXPECT_EQ(restarted.GetCRL().GetStatus(), 0);
}

}  // namespace JUV_TEST_FILE
