/*
 * Tests how TEncrypt turns a plain file under mail/ into a ".jvf" container and back for accounts
 * and correspondents of one store, checking result codes, result texts, the trace lines it logs
 * and which files remain on disk. The fixture opens a password session before any test runs, and
 * decryption unlocks own keys through it; one case ends that session and the next one reopens it.
 * Undeletable makes a source file undeletable for one encryption so that a failed deletion can be
 * observed. Key unlocking is counted through "Start 119" traces to show that opened keys are kept
 * until their file changes or they are dropped.
 */
#include "pki/Encrypt.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "StoreFixture.h"
#include "pki/StoreFiles.h"
#include "platform/LineFile.h"
#include "services/ErrorManagement.h"
#include "support/SessionFakes.h"

namespace JUV_TEST_FILE {

using namespace juv;
using namespace storetest;
namespace fs = std::filesystem;

namespace {

// What a decryption hands back besides the plain file.
struct Opened {
    ContainerLabels labels;
    ContainerComment comment{};
    uint32_t commentLength = 0;
    // Only the first commentLength bytes of the fixed buffer belong to the comment, so the rest of
    // the value-initialized array is cut off.
    std::string Comment() const { return std::string(comment.begin(), comment.begin() + commentLength); }
};

// A file the test process cannot delete while this lives: immutable (the process runs as root), or in a
// read-only folder otherwise. Usable() is false where neither holds.
class Undeletable {
public:
    // Without root, the parent folder is set to 0500, and an entry cannot be unlinked from a
    // folder without write permission; fd_ then stays -1, which is how the destructor tells the
    // two modes apart.
    explicit Undeletable(const std::string& path) : path_(path) {
        if (geteuid() != 0) {
            usable_ = ::chmod(Folder().c_str(), 0500) == 0;
            return;
        }
        fd_ = ::open(path.c_str(), O_RDONLY);
        int flags = 0;
        // The comma operator ORs in the immutable bit before the set call, and short-circuiting
        // means FS_IOC_SETFLAGS runs only if the open and the read of the current flags succeeded.
        usable_ = fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0 &&
                  (flags |= FS_IMMUTABLE_FL, ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0);
    }
    // Undoes the constructor so that the fixture can later remove the file: the folder gets 0700
    // back when no descriptor is held, including the root case where open failed, and otherwise
    // the immutable bit is cleared before the descriptor is closed.
    ~Undeletable() {
        if (fd_ < 0) {
            ::chmod(Folder().c_str(), 0700);
            return;
        }
        int flags = 0;
        if (::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
        }
        ::close(fd_);
    }
    // Copying is refused because two owners would both restore the flags and close the same
    // descriptor.
    Undeletable(const Undeletable&) = delete;
    Undeletable& operator=(const Undeletable&) = delete;
    bool Usable() const { return usable_; }

private:
    std::string Folder() const { return fs::path(path_).parent_path().string(); }
    std::string path_;
    int fd_ = -1;
    bool usable_ = false;
};

// A "MailsCert" store against the local authority server and an open password session.
class EncryptTest : public StoreTest {
protected:
    // store_ is initialized before the body runs, so the store exists when the signer is installed
    // and the password session is created; decryptions in the tests unlock own keys through that
    // session.
    EncryptTest() : store_(Open()) {
        parameters_->GetLanguage();  // English, the texts compared here
        parameters_->SetSessionSigner(&signer_);
        parameters_->CreateSession(kPassword, 0);
        fs::create_directories(dir_.file("mail"));
    }

    // Every call writes to the same mail/letter.txt, overwriting the previous plain file; its
    // container is that path plus ".jvf".
    std::string WritePlain(const juvtest::Bytes& bytes) {
        const std::string path = dir_.file("mail/letter.txt");
        juvtest::WriteFile(path, bytes);
        return path;
    }
    // An own account of the store, with its key file.
    std::string Account(int32_t algorithm, const std::string& address) {
        AddOwn(*store_, MakeIdentityOf(algorithm, address));
        return address;
    }
    // The date chooses which key of the account is asked, so a past date can select an archived
    // key; it defaults to the moment of the call.
    int32_t Decrypt(TEncrypt& encrypt, const std::string& container, const std::string& account, Opened& out,
                    bool deleteSource = false, const DateTime& date = DateTime::Now()) {
        return encrypt.DecryptFile(container, deleteSource, account, out.labels, date, out.comment, out.commentLength,
                                   kSalt);
    }
    // The trace lines of the encryption (112) and the decryption (113) since the mark.
    std::vector<std::string> TracesSince(size_t mark) const {
        std::vector<std::string> traces;
        // Lines of other trace numbers, such as 119, are dropped here.
        for (const std::string& line : TracesFrom(mark))
            if (line.ends_with(" 112") || line.ends_with(" 113")) traces.push_back(line);
        return traces;
    }

    // Declared before store_, so it is constructed first and its address is valid when the
    // constructor passes it to the parameters.
    juvtest::FakeSessionSigner signer_{kPassword};
    std::unique_ptr<TCertManager> store_;
};

// Holds escaped multibyte UTF-8 bytes, so the comment round trip is checked beyond plain ASCII.
const std::vector<uint8_t> kComment = juvtest::AsBytes("lettre \xC3\xA0 Zo\xC3\xAB.txt");

}  // namespace

TEST_F(EncryptTest, EveryRecipientAndTheSenderOpenItAndNobodyElse) {
    // Each address includes the algorithm number, so every pass of this loop adds seven new
    // accounts instead of reusing the previous ones.
    for (const int32_t algorithm : {kAlgoEd25519, kAlgoEd511187, kAlgoRsa2048}) {
        SCOPED_TRACE("algorithm " + std::to_string(algorithm));
        // The sender, five recipients and an outsider, all accounts of this store so that it can read as each.
        std::vector<std::string> people;
        for (int i = 0; i < 7; ++i)
            people.push_back(
                Account(algorithm, "p" + std::to_string(i) + "." + std::to_string(algorithm) + "@example.org"));
        const std::string& sender = people[0];
        const std::string& outsider = people[6];
        for (size_t n = 0; n <= 5; ++n) {
            SCOPED_TRACE(std::to_string(n) + " recipients");
            // Recipients are people[1] to people[n]; with n = 0 the list is empty and the sender
            // is the only reader.
            const std::vector<std::string> recipients(people.begin() + 1, people.begin() + 1 + static_cast<long>(n));
            // The size grows with n, from 700 bytes for n = 0 to 700 + 131 * 5 = 1355 bytes for n
            // = 5, and n also seeds the content.
            const juvtest::Bytes plain = juvtest::SeededBytes(700 + 131 * n, n);
            const std::string path = WritePlain(plain);
            TEncrypt encrypt(*store_, *parameters_, *parameters_);
            const ContainerLabels labels{static_cast<int32_t>(n), 7, 2};
            ASSERT_EQ(encrypt.EncryptFile(recipients, path, false, sender, labels, kComment), 0)
                << encrypt.GetErrorText();
            EXPECT_EQ(encrypt.GetErrorText(), path + " encrypted");

            std::vector<std::string> readers = recipients;
            readers.push_back(sender);
            for (const std::string& reader : readers) {
                // The plain file is removed before each decryption, so the bytes compared
                // afterwards can only come from that reader's decryption.
                fs::remove(path);
                Opened opened;
                ASSERT_EQ(Decrypt(encrypt, path + ".jvf", reader, opened), 0)
                    << reader << ": " << encrypt.GetErrorText();
                EXPECT_TRUE(juvtest::SameBytes(juvtest::ReadFile(path), plain)) << reader;
                EXPECT_EQ(opened.labels.domain, labels.domain);
                EXPECT_EQ(opened.labels.department, labels.department);
                EXPECT_EQ(opened.labels.classification, labels.classification);
                EXPECT_EQ(opened.Comment(), std::string(kComment.begin(), kComment.end()));
            }
            fs::remove(path);
            Opened opened;
            // The outsider is an account of this store with a key but no slot in the container,
            // and it is refused without writing a plain file.
            EXPECT_EQ(Decrypt(encrypt, path + ".jvf", outsider, opened), kContainerNotRecipient);
            EXPECT_FALSE(fs::exists(path));
        }
    }
}

TEST_F(EncryptTest, AnyUnusableEntryRefusesTheWholeContainer) {
    const std::string sender = Account(kAlgoEd25519, "sender@example.org");
    const Identity good = MakeIdentityOf(kAlgoEd25519, "good@example.org");
    ASSERT_EQ(AddCorrespondent(*store_, good), 0);
    const DateTime now = DateTime::Now();

    const Identity rsa3072 = MakeIdentityOf(kAlgoRsa3072, "rsa3072@example.org");
    ASSERT_EQ(AddCorrespondent(*store_, rsa3072), 0);
    const Identity rsa4096 = MakeIdentityOf(kAlgoRsa4096, "rsa4096@example.org");
    ASSERT_EQ(AddCorrespondent(*store_, rsa4096), 0);
    const Identity signing = MakeIdentityOf(kAlgoEd25519, "signing@example.org", kRightsSignature);
    ASSERT_EQ(AddCorrespondent(*store_, signing), 0);
    const Identity expired = MakeIdentity("expired@example.org", "Martin", now.AddYears(-2), now.AddDays(-1));
    ASSERT_EQ(AddCorrespondent(*store_, expired), 0);
    const Identity revoked = MakeIdentityOf(kAlgoEd25519, "revoked@example.org");
    ASSERT_EQ(AddCorrespondent(*store_, revoked), 0);
    const std::string list = dir_.file("CRL.txt");
    // The revocation list names only the revoked identity and is signed with the root key at a
    // time five seconds ahead.
    ASSERT_FALSE(WriteLineFile(list, certtest::SignedList({revoked.Uid()}, now.AddSeconds(5), *rootKey_)));
    ASSERT_EQ(store_->ReloadCRL(list), 0);
    Identity damaged = MakeIdentityOf(kAlgoEd25519, "damaged@example.org");
    // The identity keeps a valid key but its certificate identifier is replaced by a malformed
    // one.
    ASSERT_EQ(damaged.cert->GetInfoCert().SetId(DamagedUid(damaged.Uid())), 0);
    ASSERT_EQ(AddCorrespondent(*store_, damaged), 0);
    const Identity unreadable = MakeIdentityOf(kAlgoEd25519, "unreadable@example.org");
    ASSERT_EQ(AddCorrespondent(*store_, unreadable), 0);
    // The stored certificate file is overwritten with one line that does not parse as a
    // certificate.
    ASSERT_FALSE(
        WriteLineFile(CertificateFilePath(store_->GetCertFolder(), unreadable.Uid()), {"PUB not a certificate"}));
    // Claims the authority's signature, made by another key pair.
    const Identity forged = MakeIdentityOf(kAlgoEd25519, "forged@example.org");
    ASSERT_EQ(AddCorrespondent(*store_, forged), 0);
    const Identity forger = MakeIdentityOf(kAlgoEd25519, "forger@example.org");
    // The certificate names the root key as signer, but the signature is made by an unrelated
    // pair, so only the chain check can catch it.
    certtest::SignNamed(*forged.cert, *forger.pair, kSignedByRoot, rootKey_->GetInfo().GetId());
    ASSERT_EQ(forged.cert->SaveToFile(CertificateFilePath(store_->GetCertFolder(), forged.Uid())), 0);
    // An own account whose RSA-3072 key does not fit, used as the last sender case.
    const std::string bigSender = Account(kAlgoRsa3072, "big.sender@example.org");

    const struct {
        const char* what;
        std::string recipient, sender;
        int32_t code;
    } cases[] = {
        {"a recipient without a certificate", "nobody@example.org", sender, kStoreNotFound},
        {"an RSA-3072 recipient", "rsa3072@example.org", sender, kCertDoesNotFit},
        {"an RSA-4096 recipient", "rsa4096@example.org", sender, kCertDoesNotFit},
        {"a recipient reserved for signatures", "signing@example.org", sender, kCertSignatureOnly},
        {"an expired recipient", "expired@example.org", sender, kCertExpired},
        {"a revoked recipient", "revoked@example.org", sender, kCertRevoked},
        {"a damaged identifier", "damaged@example.org", sender, kInfoIdFormat},
        {"a certificate file that does not read", "unreadable@example.org", sender, kCertFormat},
        {"a forged authority signature", "forged@example.org", sender, kChainBroken},
        {"a sender without a certificate", "good@example.org", "nobody@example.org", kStoreNotFound},
        {"a sender without an own row", "good@example.org", "good@example.org", kStoreNotFound},
        {"an RSA-3072 sender", "good@example.org", bigSender, kCertDoesNotFit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const juvtest::Bytes plain = juvtest::AsBytes("Bonjour");
        const std::string path = WritePlain(plain);
        TEncrypt encrypt(*store_, *parameters_, *parameters_);
        const size_t mark = LogMark();
        // Each case pairs a valid recipient with one unusable entry, and deletion of the source is
        // requested, so the checks below show that nothing is written or deleted when any entry
        // fails.
        EXPECT_EQ(encrypt.EncryptFile({"good@example.org", c.recipient}, path, true, c.sender, {}, kComment), c.code);
        EXPECT_EQ(encrypt.GetError(), c.code);
        EXPECT_EQ(encrypt.GetErrorText(), GetErrorText(c.code));
        EXPECT_FALSE(fs::exists(path + ".jvf"));
        EXPECT_EQ(juvtest::ReadFile(path), plain) << "the source stays";
        // A refused encryption logs its start but no end trace.
        EXPECT_EQ(TracesSince(mark), std::vector<std::string>{"Start 112"});
    }
}

TEST_F(EncryptTest, SourcesAreDeletedOnlyAfterASuccess) {
    const std::string me = Account(kAlgoEd25519, "me@example.org");
    const std::string you = Account(kAlgoEd511187, "you@example.org");
    const juvtest::Bytes plain = juvtest::SeededBytes(5000, 1);
    const std::string path = WritePlain(plain);
    const std::string container = path + ".jvf";
    TEncrypt encrypt(*store_, *parameters_, *parameters_);
    size_t mark = LogMark();
    // Deletion of the source was requested and the encryption succeeded, so the plain file is gone
    // and both traces appear.
    ASSERT_EQ(encrypt.EncryptFile({you}, path, true, me, {}, kComment), 0);
    EXPECT_EQ(TracesSince(mark), (std::vector<std::string>{"Start 112", "End 112"}));
    EXPECT_FALSE(fs::exists(path));
    ASSERT_TRUE(fs::exists(container));
    // A later failure of the same object shows its own text, not the earlier success's.
    EXPECT_EQ(encrypt.GetErrorText(), path + " encrypted");
    // The same object now fails, and its text must be the global text of the new code.
    EXPECT_EQ(encrypt.EncryptFile({"nobody@example.org"}, path, true, me, {}, kComment), kStoreNotFound);
    EXPECT_EQ(encrypt.GetErrorText(), GetErrorText(kStoreNotFound));

    // Decryptions that fail keep the container, whatever the flag; only some of them are traced to the end.
    const std::string upper = dir_.file("mail/letter.txt.JVF");
    // A copy with an uppercase extension, which is refused as not a container even though its
    // bytes are valid.
    fs::copy_file(container, upper);
    const std::string damaged = dir_.file("mail/damaged.txt.jvf");
    auto bytes = juvtest::ReadFile(container);
    // Cutting the container to half its size leaves a header that reads but a payload that does
    // not decrypt.
    bytes.resize(bytes.size() / 2);
    juvtest::WriteFile(damaged, bytes);
    const struct {
        const char* what;
        std::string container, account;
        DateTime date;
        std::function<void()> arrange;
        int32_t code;
        bool endTraced;
    } failures[] = {
        {"not a .jvf name", upper, you, DateTime::Now(), [] {}, kEncryptNotContainer, true},
        {"a date before the account's key", container, you, DateTime::Now().AddDays(-3), [] {}, kEncryptNoKeyPair,
         true},
        {"an address without a key", container, "nobody@example.org", DateTime::Now(), [] {}, kEncryptNoKeyPair, true},
        {"a session that has ended", container, you, DateTime::Now(), [&] { parameters_->ClearSessionShare1(); },
         kEncryptNoKeyPair, true},
        {"a damaged container", damaged, you, DateTime::Now(), [&] { parameters_->CreateSession(kPassword, 0); },
         kContainerPayloadDecrypt, false},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.what);
        f.arrange();
        Opened opened;
        mark = LogMark();
        EXPECT_EQ(Decrypt(encrypt, f.container, f.account, opened, true, f.date), f.code);
        EXPECT_TRUE(fs::exists(f.container));
        // The plain file was deleted by the first encryption, and none of these failures writes it
        // back.
        EXPECT_FALSE(fs::exists(path));
        const std::vector<std::string> traced = {"Start 113", "End 113"};
        // The damaged container is traced only to its start, so the expected list is cut to its
        // first element there.
        EXPECT_EQ(TracesSince(mark), std::vector<std::string>(traced.begin(), traced.begin() + (f.endTraced ? 2 : 1)));
    }
    Opened opened;
    // A successful decryption with the flag set removes the container and writes the plain file
    // back to path.
    ASSERT_EQ(Decrypt(encrypt, container, you, opened, true), 0);
    EXPECT_FALSE(fs::exists(container));
    EXPECT_TRUE(juvtest::SameBytes(juvtest::ReadFile(path), plain));

    // A deletion that fails is no error: the user is told, and the result text says so.
    std::vector<std::string> shown;
    // This object hands every text meant for the user to the callback, which collects them in
    // shown.
    TEncrypt told(*store_, *parameters_, *parameters_, [&](const std::string& text) { shown.push_back(text); });
    {
        // The scope ends before the checks, so the file is deletable again and the folder rights
        // are restored before the fixture cleans up.
        Undeletable keep(path);
        if (!keep.Usable()) GTEST_SKIP() << "no way to make a file undeletable here";
        EXPECT_EQ(told.EncryptFile({you}, path, true, me, {}, kComment), 0);
    }
    EXPECT_EQ(told.GetError(), 0);
    // The result code stays zero while the result text reports the deletion that did not happen.
    EXPECT_EQ(told.GetErrorText(), "BAD_FILE_DELETION");
    EXPECT_EQ(shown, std::vector<std::string>{"Can't delete " + path});
    EXPECT_TRUE(fs::exists(path));
    EXPECT_TRUE(fs::exists(container));
}

TEST_F(EncryptTest, ARenewedKeyStillOpensOlderMailsByTheirDate) {
    const DateTime now = DateTime::Now();
    const std::string me = Account(kAlgoEd25519, "me@example.org");
    const Identity before = MakeIdentity("you@example.org", "Martin", now.AddDays(-30), now.AddYears(1));
    AddOwn(*store_, before);
    const juvtest::Bytes oldMail = juvtest::AsBytes("written before the renewal");
    const std::string oldPath = dir_.file("mail/old.txt");
    juvtest::WriteFile(oldPath, oldMail);
    TEncrypt encrypt(*store_, *parameters_, *parameters_);
    ASSERT_EQ(encrypt.EncryptFile({"you@example.org"}, oldPath, true, me, {}, kComment), 0);

    // Renewal: the old certificate and key go to the archive, a new one takes their place.
    ASSERT_EQ(store_->DeleteOwnCertificate(kPassword, "you@example.org", kSalt), 0);
    AddOwn(*store_, MakeIdentityOf(kAlgoEd25519, "you@example.org"));
    // Taken after the renewal: on a loaded machine it can come seconds after `now`.
    const DateTime renewed = DateTime::Now().AddSeconds(1);
    const juvtest::Bytes newMail = juvtest::AsBytes("written after it");
    const std::string newPath = WritePlain(newMail);
    ASSERT_EQ(encrypt.EncryptFile({"you@example.org"}, newPath, true, me, {}, kComment), 0);

    Opened opened;
    // A date before the renewal selects the archived key, whose slot the old container holds.
    ASSERT_EQ(Decrypt(encrypt, oldPath + ".jvf", "you@example.org", opened, false, now.AddDays(-10)), 0);
    EXPECT_EQ(juvtest::ReadFile(oldPath), oldMail);
    // One second after the renewal selects the new key.
    ASSERT_EQ(Decrypt(encrypt, newPath + ".jvf", "you@example.org", opened, false, renewed), 0);
    EXPECT_EQ(juvtest::ReadFile(newPath), newMail);
    // The old mail dated now asks the new key, for which it holds no slot.
    EXPECT_EQ(Decrypt(encrypt, oldPath + ".jvf", "you@example.org", opened, false, renewed), kContainerNotRecipient);
}

TEST_F(EncryptTest, AKeyIsUnlockedOncePerSessionAndAgainWhenItsFileChanges) {
    const std::string me = Account(kAlgoEd25519, "me@example.org");
    TEncrypt encrypt(*store_, *parameters_, *parameters_);
    const std::string path = WritePlain(juvtest::AsBytes("to myself"));
    // An empty recipient list encrypts for the sender alone.
    ASSERT_EQ(encrypt.EncryptFile({}, path, true, me, {}, kComment), 0);
    // Key derivations (trace 119) while the decryptions run.
    const auto derivations = [this](const std::function<void()>& work) {
        const size_t mark = LogMark();
        work();
        const auto traces = TracesFrom(mark);
        return std::count(traces.begin(), traces.end(), "Start 119");
    };
    const auto decrypt = [&](int times) {
        for (int i = 0; i < times; ++i) {
            Opened opened;
            ASSERT_EQ(Decrypt(encrypt, path + ".jvf", me, opened), 0) << encrypt.GetErrorText();
            EXPECT_EQ(juvtest::ReadText(path), "to myself");
        }
    };

    // Five decryptions in one session derive the key once; the remaining four reuse the opened
    // key.
    EXPECT_EQ(derivations([&] { decrypt(5); }), 1);
    // A wrong password still gets the key file's own answer.
    TEncryptedKeyPairCert fresh(store_->GetCertFolder(), store_->GetArchiveFolder(), kSalt, *parameters_);
    fresh.SetCertId(store_->GetUID(store_->GetOwnIndexByEmail(me)));
    EXPECT_FALSE(fresh.OpenOwnKeyFile("wrong"));
    // The store must fail with the same error code as the key file object.
    EXPECT_FALSE(store_->OpenOwnKeyPair("wrong", me, kSalt));
    EXPECT_EQ(store_->GetError(), fresh.GetError());
    EXPECT_NE(store_->GetError(), 0);
    // The failed attempts with a wrong password left the key opened earlier in place, so no
    // derivation is needed.
    EXPECT_EQ(derivations([&] { decrypt(2); }), 0);

    // The key file written again (same key, same password): it is read and unlocked anew.
    const std::string keyFile = KeyFilePath(store_->GetCertFolder(), fresh.GetCertId());
    const juvtest::Bytes before = juvtest::ReadFile(keyFile);
    {
        // The opened pair lives only in this scope and is released before the next decryptions
        // run.
        const OpenedKeyPair pair = store_->OpenOwnKeyPair(kPassword, me, kSalt);
        ASSERT_TRUE(pair);
        ASSERT_EQ(fresh.EncryptKeyFile(*pair, kPassword, kSalt), 0);
    }
    ASSERT_NE(juvtest::ReadFile(keyFile), before);  // a fresh IV
    // The changed key file is noticed, read again and unlocked once more, after which the key is
    // reused.
    EXPECT_EQ(derivations([&] { decrypt(2); }), 1);

    // Dropped: unlocked anew.
    store_->ForgetOpenedKeys();
    EXPECT_EQ(derivations([&] { decrypt(2); }), 1);

    // Re-protected under a new password: the old one no longer opens the key, kept or not.
    const SecureText oldKey = store_->DeriveKey(kPassword, kSalt);
    ASSERT_EQ(store_->ChangeKeyPassword(oldKey, "new password", me, kSalt), 0);
    // Even with a key opened earlier, the old password no longer unlocks the key file.
    EXPECT_FALSE(store_->OpenOwnKeyPair(kPassword, me, kSalt));
    EXPECT_NE(store_->GetError(), 0);
    EXPECT_TRUE(store_->OpenOwnKeyPair("new password", me, kSalt));
}

}  // namespace JUV_TEST_FILE
