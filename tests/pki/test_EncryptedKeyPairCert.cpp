/*
 * Tests the password-encrypted key-file store. Each test writes fixture key pairs as ".priv" files
 * under a temporary certificate, archive or foreign folder. It then opens, re-encrypts, imports,
 * exports or damages them, and checks the returned codes, file bytes, file modes and the trace
 * lines logged through the settings object. An external oracle script, fed hex-encoded commands,
 * gives independent expected results for key derivation and decryption. Every test gets its own
 * temporary folder and settings object, and the fixture's TearDown checks that no working file is
 * left behind.
 */
#include "pki/EncryptedKeyPairCert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CertificateFixtures.h"
#include "crypto/AESClass.h"
#include "platform/Exception.h"
#include "platform/Text.h"
#include "services/Parameters.h"
#include "support/TestSupport.h"

namespace JUV_TEST_FILE {

using namespace juv;
using namespace juvtest;
using certtest::Algorithm;
using certtest::Algorithms;

namespace {

// Sixty-four hexadecimal characters. Tests expect exactly these bytes at the head of every file
// written with this salt. The derivation test shows that 63 or 65 characters, or a non-hex digit,
// are refused.
const std::string kSalt = "00112233445566778899AABBCCDDEEFF0123456789ABCDEF0F1E2D3C4B5A6978";
const std::string kOtherSalt = "F0E1D2C3B4A5968778695A4B3C2D1E0FFEDCBA98765432100123456789ABCDEF";
// Holds characters outside ASCII. The derivation test checks the store against the oracle for such
// passwords, where only the low 8 bits of each character matter.
const std::string kPassword = "Mot de passe été €";
const std::string kNewPassword = "nouveau secret";

// Taken as the first entry of Algorithms(). The size check in the first test and the damage
// offsets rely on this entry's key-pair layout.
const Algorithm& Ed25519() { return Algorithms()[0]; }

// Copies the secure buffer into plain Bytes so EXPECT_EQ can compare it with the fixture's file
// bytes.
Bytes FileBytes(TKeyPairCert& pair) {
    const SecureBytes bytes = pair.ToFileBytes();
    return Bytes(bytes.begin(), bytes.end());
}

// The plain key-pair file the encrypted file must decrypt to: the fixture's ".prv" file named
// after the algorithm.
Bytes FixtureBytes(const Algorithm& a) { return ReadFile(certtest::FixturePath(a.name + ".prv")); }

// The oracle takes every argument as hex, and an empty password would leave an empty argument, so
// it is sent as "-" instead.
std::string OracleHex(const std::string& text) { return text.empty() ? "-" : Hex(AsBytes(text)); }

// A settings object whose log the trace lines go to, a certificate and an archive folder, and a check
// after every test that no clear or working file was left anywhere under them.
class KeyFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the settings object is built, so the variable is already in effect while it
        // is constructed.
        setenv("XDG_DATA_HOME", dir_.file("data").c_str(), 1);
        // Kept in an optional so it can be built after setenv here and destroyed in TearDown
        // before unsetenv and before the folder scan.
        parameters_.emplace();
        for (const std::string& folder : {certFolder_, archiveFolder_, otherFolder_})
            std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        parameters_.reset();
        unsetenv("XDG_DATA_HOME");
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path())) {
            const std::string name = entry.path().filename().string();
            // A name that contains ".priv" without ending in it, such as "C.privtemp", counts as a
            // leftover working copy. Only finished ".priv" files may remain.
            EXPECT_FALSE(name.find(".priv") != std::string::npos && !name.ends_with(".priv")) << entry.path();
            EXPECT_FALSE(name.ends_with(".ws")) << entry.path();
        }
    }

    // The store under test, over the shared certificate and archive folders. Passing another salt
    // shows which salt a file actually uses.
    std::unique_ptr<TEncryptedKeyPairCert> Store(const std::string& salt = kSalt) {
        return std::make_unique<TEncryptedKeyPairCert>(certFolder_, archiveFolder_, salt, *parameters_);
    }
    // Writes the fixture key pair as a key file of folder; returns its path.
    std::string WriteKeyFile(const Algorithm& a, const std::string& folder, const std::string& password = kPassword,
                             const std::string& salt = kSalt) {
        // A store of its own whose certificate folder is folder, so the file lands there whatever
        // store the test uses.
        TEncryptedKeyPairCert file(folder, archiveFolder_, salt, *parameters_);
        const auto pair = certtest::FixtureKeyPair(a);
        file.SetCertId(pair->GetInfo().GetId());
        // A return of 0 is success. The file is then named by the certificate identifier plus
        // ".priv" inside folder.
        EXPECT_EQ(file.EncryptKeyFile(*pair, password, salt), 0) << file.GetErrorMessage();
        return folder + file.GetCertId() + ".priv";
    }
    // Salt text, then the text encrypted under the key of password and salt: a file whose password is
    // right but whose content may be anything.
    std::string WriteCrafted(const std::string& id, const Bytes& plain) {
        TEncryptedKeyPairCert file(certFolder_, archiveFolder_, kSalt, *parameters_);
        // The key is the same hex text the store derives, decoded into raw bytes for the cipher.
        const Bytes key = FromHex(std::string(file.DeriveKey(kPassword, kSalt)));
        TAESEncryption aes(key.data(), 2, 1);
        // Room for the whole 16-byte blocks of plain plus two more blocks, cut to the written
        // length afterwards. For example, 20 bytes of plain gives a 48-byte buffer.
        Bytes out(plain.size() / 16 * 16 + 32);
        uint32_t length = 0;
        aes.EncryptBuffer(NonNull(plain), static_cast<uint32_t>(plain.size()), out.data(), length);
        EXPECT_EQ(aes.GetLastError(), 0);
        out.resize(length);
        const std::string path = certFolder_ + id + ".priv";
        // Same layout as a store file: the salt text, then the cipher output.
        WriteFile(path, Concat(AsBytes(kSalt), out));
        return path;
    }
    // Lines logged since mark, a count that LogMark took before the operation ran.
    std::vector<std::string> LogFrom(size_t mark) const {
        const std::vector<std::string> lines = parameters_->GetLogLines();
        return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(mark), lines.end());
    }
    size_t LogMark() const { return parameters_->GetLogLines().size(); }
    // File names only, directly in folder and not below it.
    std::set<std::string> Listing(const std::string& folder) const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
        return names;
    }

    TempDir dir_;
    std::optional<TParameters> parameters_;
    // Declared after dir_ so the temporary folder exists before these are built. The trailing "/"
    // is needed because paths are made by plain concatenation with id + ".priv".
    const std::string certFolder_ = dir_.file("cert") + "/";
    const std::string archiveFolder_ = dir_.file("archive") + "/";
    const std::string otherFolder_ = dir_.file("elsewhere") + "/";
};

}  // namespace

TEST_F(KeyFileTest, FileIsTheSaltThenOpensslAesCbcOfThePlainKeyPairFile) {
    std::vector<std::string> paths, commands;
    for (const Algorithm& a : Algorithms()) {
        paths.push_back(WriteKeyFile(a, certFolder_));
        // The oracle command is "open <hex password> <hex path>". It answers with the decrypted
        // plain text in hex.
        commands.push_back("open " + OracleHex(kPassword) + " " + Hex(AsBytes(paths.back())));
    }
    // One answer per command, in order, so plains[i] belongs to paths[i] and Algorithms()[i].
    const std::vector<std::string> plains = AskOracle("tools/keyfile_oracle.py", commands);
    for (size_t i = 0; i < paths.size(); ++i) {
        const Algorithm& a = Algorithms()[i];
        SCOPED_TRACE(a.name);
        const Bytes file = ReadFile(paths[i]);
        EXPECT_EQ(Bytes(file.begin(), file.begin() + 64), AsBytes(kSalt));
        EXPECT_EQ(plains[i], Hex(FixtureBytes(a)));
        // Key files are written read-only for the owner.
        EXPECT_EQ(FileMode(paths[i]), 0400u);
    }
    // An Ed25519 key-pair text of 215 + n characters, CR LF and padding behind the header and the IV.
    const auto pair = certtest::FixtureKeyPair(Ed25519());
    const TInfoCert& info = pair->GetInfo();
    const size_t n = Utf16Length(info.GetFirstName() + info.GetLastName() + info.GetEmail());
    // The header is 64 bytes, then 16 for the IV, then the text padded to whole blocks, where the
    // padding always adds 1 to 16 bytes. For example, n = 20 gives 237 bytes of text, 237 / 16 + 1
    // = 15 blocks, and a 320-byte file.
    EXPECT_EQ(ReadFile(paths[0]).size(), 64 + 16 + 16 * ((217 + n) / 16 + 1));
}

TEST_F(KeyFileTest, DeriveKeyIsPBKDF2OfTheLowBytesOfThePassword) {
    // Covers an empty password, one character, characters outside ASCII, an embedded NUL, and
    // lengths of 255 and 256.
    const std::vector<std::string> passwords = {
        "",
        "a",
        kPassword,
        "p\u00E9",
        "p\u01E9",
        std::string(255, 'x'),
        std::string("ab\0cd", 5),
        std::string(256, 'x'),
    };
    std::vector<std::string> commands;
    // The oracle command is "derive <hex password> <salt>". The oracle answers with the key hex or
    // with "REFUSED".
    for (const std::string& p : passwords) commands.push_back("derive " + OracleHex(p) + " " + kSalt);
    const std::vector<std::string> expected = AskOracle("tools/keyfile_oracle.py", commands);
    const auto store = Store();
    for (size_t i = 0; i < passwords.size(); ++i) {
        SCOPED_TRACE(i);
        const SecureText key = store->DeriveKey(passwords[i], kSalt);
        // Whichever passwords the oracle refuses must give an empty key and -10405 from the store.
        // Every other password must match the oracle exactly and clear the error.
        if (expected[i] == "REFUSED") {
            EXPECT_TRUE(key.empty());
            EXPECT_EQ(store->GetError(), -10405);
        } else {
            EXPECT_EQ(std::string(key), expected[i]);
            EXPECT_EQ(store->GetError(), 0);
        }
    }
    EXPECT_EQ(expected[3], expected[4]);  // characters with the same low 8 bits
    // A lower-case salt derives the same key as the upper-case one, so the salt is read as a hex
    // value rather than as text.
    EXPECT_EQ(expected[2], std::string(store->DeriveKey(
                               kPassword, "001b9bc30549d668bcd1ddbd5dce4776d2bd26bbdd2efb8b0350b9b5e3511b2c")));
    // 63 characters, 65 characters, a non-hex first digit and an empty salt are each refused with
    // -16.
    for (const std::string& salt : {kSalt.substr(1), kSalt + "0", "G" + kSalt.substr(1), std::string()}) {
        EXPECT_TRUE(store->DeriveKey(kPassword, salt).empty()) << salt;
        EXPECT_EQ(store->GetError(), -16) << salt;
    }
}

TEST_F(KeyFileTest, OpensWithItsPasswordAndChangesNothing) {
    for (const Algorithm& a : Algorithms()) {
        SCOPED_TRACE(a.name);
        // Emptied for each algorithm so that only this key file is in the folder, and the new
        // store takes it as its identifier.
        std::filesystem::remove_all(certFolder_);
        std::filesystem::create_directories(certFolder_);
        const std::string path = WriteKeyFile(a, certFolder_);
        const Bytes before = ReadFile(path);
        const auto store = Store(kOtherSalt);  // the file's own salt is used, not the store's
        const auto pair = store->OpenOwnKeyFile(kPassword);
        ASSERT_NE(pair, nullptr) << store->GetErrorMessage();
        EXPECT_EQ(FileBytes(*pair), FixtureBytes(a));
        EXPECT_EQ(ReadFile(path), before);
        EXPECT_EQ(FileMode(path), 0400u);
        // Opening leaves no working copy beside the key file.
        EXPECT_EQ(Listing(certFolder_), std::set<std::string>{pair->GetInfo().GetId() + ".priv"});
    }
    const std::string archived = WriteKeyFile(Ed25519(), archiveFolder_);
    const std::string id = std::filesystem::path(archived).stem();
    // Opens a file outside the certificate folder from its path, identifier and password.
    const auto pair = Store()->OpenKeyPairFromPath(archived, id, kPassword);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(FileBytes(*pair), FixtureBytes(Ed25519()));
}

TEST_F(KeyFileTest, WrongPasswordsAndDamagedFilesGiveTheirCodes) {
    // A damage is a length to keep and one byte to change (a negative position counts from the end).
    struct Damage {
        std::ptrdiff_t keep;
        std::ptrdiff_t at = 0;
        uint8_t mask = 0;
    };
    // A keep of this value means the file keeps its full length.
    const std::ptrdiff_t all = std::numeric_limits<std::ptrdiff_t>::max();
    const std::set<int32_t> wrongKey = {-208, -11215};  // the padding test, or a text that does not read
    struct Case {
        std::string name;
        Damage damage;
        std::string password;
        std::set<int32_t> codes;
    };
    // The expected code follows from where the damage falls. Cutting to 63 or 64 bytes damages or
    // ends at the salt header. Dropping one byte gives -207, while dropping a whole block only
    // gives a wrong-key code. The mask '5' ^ 'G' turns the '5' at index 10 of kSalt into 'G',
    // which is not hex. The mask '0' ^ '1' at index 0 gives another valid salt.
    const std::vector<Case> cases = {
        {"wrong password", {all}, "mot de passe ete", wrongKey},
        {"empty", {0}, kPassword, {-11215}},
        {"short salt header", {63}, kPassword, {-11215}},
        {"salt header only", {64}, kPassword, {-212}},
        {"IV without a block", {80}, kPassword, {-212}},
        {"one byte short", {-1}, kPassword, {-207}},
        {"one block short", {-16}, kPassword, wrongKey},
        {"salt header not hexadecimal", {all, 10, '5' ^ 'G'}, kPassword, {-11215}},
        {"other salt in the header", {all, 0, '0' ^ '1'}, kPassword, wrongKey},
        {"first IV byte flipped", {all, 64, 0x01}, kPassword, {-11215}},
        {"last byte flipped", {all, -1, 0x80}, kPassword, wrongKey},
    };
    const auto damage = [](Bytes b, const Damage& d) {
        // A negative keep drops that many bytes from the end. For example, a 320-byte file with
        // keep -16 becomes 304 bytes.
        b.resize(d.keep == all ? b.size() : d.keep >= 0 ? size_t(d.keep) : b.size() - size_t(-d.keep));
        // A negative position counts from the end of the shortened buffer. An empty result has no
        // byte to change, and a zero mask leaves the byte as it is.
        if (!b.empty()) b[size_t(d.at >= 0 ? d.at : std::ptrdiff_t(b.size()) + d.at)] ^= d.mask;
        return b;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteKeyFile(Ed25519(), certFolder_);
        // The key file is read-only (0400), so owner write is added before it is overwritten.
        std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
        WriteFile(path, damage(ReadFile(path), c.damage));
        const Bytes damaged = ReadFile(path);
        const auto store = Store();
        const size_t mark = LogMark();
        EXPECT_EQ(store->OpenOwnKeyFile(c.password), nullptr);
        EXPECT_TRUE(c.codes.contains(store->GetError())) << store->GetError();
        // A failed open must not rewrite or repair the file.
        EXPECT_EQ(ReadFile(path), damaged);
        // A failed open logs its Start line but never its End line.
        EXPECT_EQ(LogFrom(mark).front(), "Start 117");
        EXPECT_NE(LogFrom(mark).back(), "End 117");
        std::filesystem::remove(path);
    }
    // A right password over a text that is not a key pair, or over no text at all (which would leave a
    // default key pair that looks valid).
    for (const Bytes& plain : {AsBytes("PUB not a key pair\r\n"), AsBytes("\r\n"), Bytes{}}) {
        // The password and salt are right here, so only the content can be refused.
        WriteCrafted("crafted", plain);
        const auto store = Store();
        EXPECT_EQ(store->OpenOwnKeyFile(kPassword), nullptr);
        EXPECT_EQ(store->GetError(), -11215);
        std::filesystem::remove(certFolder_ + "crafted.priv");
    }
    const auto store = Store();
    // An identifier with no file behind it gives -11256.
    store->SetCertId("missing");
    EXPECT_EQ(store->OpenOwnKeyFile(kPassword), nullptr);
    EXPECT_EQ(store->GetError(), -11256);
}

// The file has no tag: a changed byte gives a garbled block and a flipped bit in the next, which the
// key-pair reader must refuse, or changes only identity fields (names, dates) and leaves the keys alone.
TEST_F(KeyFileTest, NoChangedByteOpensToAnotherKey) {
    // Drops the identity part, up to AfterNames plus 53 characters, and keeps the rest, so only
    // the keys are compared.
    const auto keys = [](TKeyPairCert& pair) {
        const SecureText text = pair.ToText();
        return std::string(text.begin() + static_cast<std::ptrdiff_t>(certtest::AfterNames(std::string(text)) + 53),
                           text.end());
    };
    const std::string expected = keys(*certtest::FixtureKeyPair(Ed25519()));
    const std::string path = WriteKeyFile(Ed25519(), certFolder_);
    const Bytes file = ReadFile(path);
    // Flips the lowest bit of each byte in turn, one fresh store and one open per position.
    for (size_t at = 0; at < file.size(); ++at) {
        Bytes changed = file;
        changed[at] ^= 0x01;
        std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
        WriteFile(path, changed);
        const auto store = Store();
        const auto pair = store->OpenOwnKeyFile(kPassword);
        if (pair)
            EXPECT_EQ(keys(*pair), expected) << "byte " << at;
        else
            EXPECT_NE(store->GetError(), 0) << "byte " << at;
    }
}

TEST_F(KeyFileTest, KeyFileFromElsewhereIsInstalledOnlyOnceItsPasswordIsProven) {
    const std::string own = WriteKeyFile(Ed25519(), certFolder_);
    const Bytes ownBytes = ReadFile(own);
    const std::string foreign = WriteKeyFile(Ed25519(), otherFolder_, kNewPassword, kOtherSalt);
    const Bytes foreignBytes = ReadFile(foreign);
    const auto store = Store();
    // The wrong password for the foreign file must leave the store's own file unchanged.
    EXPECT_EQ(store->OpenKeyPair(foreign, kPassword), nullptr);
    EXPECT_EQ(ReadFile(own), ownBytes);
    const auto pair = store->OpenKeyPair(foreign, kNewPassword);
    ASSERT_NE(pair, nullptr) << store->GetErrorMessage();
    // After a successful open, the own file is replaced byte for byte by the foreign file, salt
    // header included.
    EXPECT_EQ(ReadFile(own), foreignBytes);
    EXPECT_EQ(ReadFile(foreign), foreignBytes);
    EXPECT_EQ(FileMode(own), 0400u);
    // The store's own file under another name is not copied onto itself.
    EXPECT_NE(
        store->OpenKeyPair(certFolder_ + "../cert/" + std::filesystem::path(own).filename().string(), kNewPassword),
        nullptr);
    EXPECT_EQ(ReadFile(own), foreignBytes);
}

TEST_F(KeyFileTest, ChangePasswordKeepsTheSaltAndOnlyTheNewPasswordOpens) {
    struct Case {
        std::string folder;
        // Takes the old derived key as hex text, not the old password.
        std::function<int32_t(TEncryptedKeyPairCert&, const std::string&)> change;
        std::function<std::unique_ptr<TKeyPairCert>(TEncryptedKeyPairCert&, const std::string&)> open;
        std::string trace;
    };
    const std::vector<Case> cases = {
        {certFolder_, [](TEncryptedKeyPairCert& s, const std::string& k) { return s.ChangePassword(k, kNewPassword); },
         [](TEncryptedKeyPairCert& s, const std::string& p) { return s.OpenOwnKeyFile(p); }, "120"},
        {archiveFolder_,
         [](TEncryptedKeyPairCert& s, const std::string& k) { return s.ChangePasswordFromPath(k, kNewPassword); },
         [this](TEncryptedKeyPairCert& s, const std::string& p) {
             return s.OpenKeyPairFromPath(archiveFolder_ + s.GetCertId() + ".priv", s.GetCertId(), p);
         },
         "121"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        const std::string path = WriteKeyFile(Ed25519(), c.folder);
        const Bytes before = ReadFile(path);
        // The store's salt is kOtherSalt, while the file and the old key use kSalt. The header
        // check below shows that the file's own salt is kept.
        const auto store = Store(kOtherSalt);
        store->SetCertId(std::filesystem::path(path).stem());
        const std::string oldKey(store->DeriveKey(kPassword, kSalt));
        const size_t mark = LogMark();
        // Each change logs its own trace number as its first and last line.
        ASSERT_EQ(c.change(*store, oldKey), 0) << store->GetErrorMessage();
        EXPECT_EQ(LogFrom(mark).front(), "Start " + c.trace);
        EXPECT_EQ(LogFrom(mark).back(), "End " + c.trace);
        const Bytes after = ReadFile(path);
        EXPECT_EQ(Bytes(after.begin(), after.begin() + 64), Bytes(before.begin(), before.begin() + 64));
        // The header is kept, but the encrypted part changes.
        EXPECT_NE(after, before);
        EXPECT_EQ(FileMode(path), 0400u);
        // The old password no longer opens the file.
        EXPECT_EQ(c.open(*store, kPassword), nullptr);
        const auto pair = c.open(*store, kNewPassword);
        ASSERT_NE(pair, nullptr) << store->GetErrorMessage();
        EXPECT_EQ(FileBytes(*pair), FixtureBytes(Ed25519()));
    }
}

TEST_F(KeyFileTest, RefusedPasswordChangesLeaveTheKeyFileAlone) {
    const std::string path = WriteKeyFile(Ed25519(), certFolder_);
    const std::string crafted = WriteCrafted("crafted", AsBytes("not a key pair\r\n"));
    const auto store = Store();
    const std::string rightKey(store->DeriveKey(kPassword, kSalt));
    const std::string wrongKey(store->DeriveKey("another password", kSalt));
    struct Case {
        std::string name;
        std::string id;
        std::string oldKey;
        std::set<int32_t> codes;
    };
    // A wrong old key gives a wrong-key code. A non-hex character or two characters too few gives
    // -16, as a bad salt does. The right key over the crafted text gives -11215.
    const std::vector<Case> cases = {
        {"wrong old key", std::filesystem::path(path).stem(), wrongKey, {-208, -11215}},
        {"old key not hexadecimal", std::filesystem::path(path).stem(), "Z" + rightKey.substr(1), {-16}},
        {"old key too short", std::filesystem::path(path).stem(), rightKey.substr(2), {-16}},
        {"text that is not a key pair", "crafted", rightKey, {-11215}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = certFolder_ + c.id + ".priv";
        const Bytes before = ReadFile(file);
        store->SetCertId(c.id);
        EXPECT_TRUE(c.codes.contains(store->ChangePassword(c.oldKey, kNewPassword))) << store->GetError();
        // A refused change leaves the file byte for byte as it was.
        EXPECT_EQ(ReadFile(file), before);
    }
    store->SetCertId("missing");
    const size_t mark = LogMark();
    EXPECT_EQ(store->ChangePasswordFromPath(rightKey, kNewPassword), -11256);
    // With no file, the change returns -11256 yet still logs both its Start and End lines, unlike
    // a failed open.
    EXPECT_EQ(LogFrom(mark), (std::vector<std::string>{"Start 121", "End 121"}));
    std::filesystem::remove(crafted);
}

TEST_F(KeyFileTest, AFailedWriteLeavesTheOldKeyFileReadable) {
    const std::string foreign = WriteKeyFile(Ed25519(), otherFolder_, kNewPassword, kOtherSalt);
    struct Case {
        std::string name;
        std::function<int32_t(TEncryptedKeyPairCert&, const std::string& oldKey)> operation;
    };
    const std::vector<Case> cases = {
        {"password change",
         [](TEncryptedKeyPairCert& s, const std::string& k) { return s.ChangePassword(k, kNewPassword); }},
        {"new key file",
         [](TEncryptedKeyPairCert& s, const std::string&) {
             const auto pair = certtest::FixtureKeyPair(Ed25519());
             return s.EncryptKeyFile(*pair, kNewPassword, kOtherSalt);
         }},
        {"import",
         [&](TEncryptedKeyPairCert& s, const std::string&) {
             return s.ImportKeyFile(foreign, kNewPassword, kNewPassword, kOtherSalt);
         }},
    };
    // Written once. Every case must leave this file readable with its old password.
    const std::string path = WriteKeyFile(Ed25519(), certFolder_);
    const Bytes before = ReadFile(path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto store = Store();
        const std::string oldKey(store->DeriveKey(kPassword, kSalt));
        int32_t code = 0;
        {
            // The limit lives only for this block, so the checks after it run without it.
            FileSizeLimit full(100);
            code = c.operation(*store, oldKey);
        }
        // Each operation must return -203 under the limit.
        EXPECT_EQ(code, -203);
        EXPECT_EQ(ReadFile(path), before);
        const auto pair = Store()->OpenOwnKeyFile(kPassword);
        ASSERT_NE(pair, nullptr);
        EXPECT_EQ(FileBytes(*pair), FixtureBytes(Ed25519()));
        // No working copy is left next to the key file after a failed write.
        EXPECT_EQ(Listing(certFolder_), std::set<std::string>{std::filesystem::path(path).filename()});
    }
}

TEST_F(KeyFileTest, ImportStoresTheKeyUnderTheNewPasswordAndSalt) {
    // The source is the second algorithm's key pair, under kNewPassword and kOtherSalt, outside
    // the store.
    const std::string source = WriteKeyFile(Algorithms()[1], otherFolder_, kNewPassword, kOtherSalt);
    const Bytes sourceBytes = ReadFile(source);
    const std::string uid = std::filesystem::path(source).stem();
    // A key file of the same identifier already in the store: a failed import must not touch it.
    std::filesystem::copy_file(WriteKeyFile(Ed25519(), otherFolder_), certFolder_ + uid + ".priv");
    const Bytes existing = ReadFile(certFolder_ + uid + ".priv");
    const auto store = Store();
    store->SetCertId(uid);
    // The arguments are source, old password, new password and new salt. A wrong old password
    // gives a wrong-key code.
    EXPECT_TRUE(std::set<int32_t>({-208, -11215}).contains(store->ImportKeyFile(source, kPassword, kPassword, kSalt)));
    // A missing source gives -11256.
    EXPECT_EQ(store->ImportKeyFile(otherFolder_ + "none.priv", kNewPassword, kPassword, kSalt), -11256);
    EXPECT_EQ(ReadFile(certFolder_ + uid + ".priv"), existing);

    // The identifier is set to something else. A successful import replaces it with the imported
    // key pair's identifier.
    store->SetCertId("something else");
    const size_t mark = LogMark();
    ASSERT_EQ(store->ImportKeyFile(source, kNewPassword, kPassword, kSalt), 0) << store->GetErrorMessage();
    EXPECT_EQ(LogFrom(mark).front(), "Start 114");
    EXPECT_EQ(LogFrom(mark).back(), "End 114");
    EXPECT_EQ(store->GetCertId(), uid);
    EXPECT_EQ(ReadFile(source), sourceBytes);
    const Bytes stored = ReadFile(certFolder_ + uid + ".priv");
    // The stored file carries the new salt, not the source's salt.
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 64), AsBytes(kSalt));
    const auto pair = Store()->OpenOwnKeyFile(kPassword);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(FileBytes(*pair), FixtureBytes(Algorithms()[1]));
    // The earlier file under the same identifier is overwritten, not kept beside the new one.
    EXPECT_EQ(Listing(certFolder_), std::set<std::string>{uid + ".priv"});
}

// The stores look a key file up by the upper-case identifier: a key pair that writes its identifier in
// lower case must still land where they look, on a file system that tells the cases apart.
TEST_F(KeyFileTest, ImportNamesTheKeyFileByTheUpperCaseIdentifier) {
    const auto fixture = certtest::FixtureKeyPair(Ed25519());
    const std::string uid = fixture->GetInfo().GetId();
    const SecureText text = fixture->ToText();
    std::string lowered(text.begin(), text.end());
    // Only the identifier's span of the text is lowered. The rest stays as written.
    const size_t at = lowered.find(uid);
    std::transform(lowered.begin() + long(at), lowered.begin() + long(at + uid.size()), lowered.begin() + long(at),
                   [](unsigned char c) { return char(std::tolower(c)); });
    TKeyPairCert pair;
    ASSERT_EQ(pair.FromText(lowered), 0);
    // Parsing keeps the lower-case identifier, so the imported pair's identifier differs from uid.
    ASSERT_NE(pair.GetInfo().GetId(), uid);
    TEncryptedKeyPairCert source(otherFolder_, archiveFolder_, kOtherSalt, *parameters_);
    source.SetCertId("foreign");
    ASSERT_EQ(source.EncryptKeyFile(pair, kNewPassword, kOtherSalt), 0);

    const auto store = Store();
    store->SetCertId(uid);
    const auto certificate = certtest::FixtureCertificate(Ed25519());
    // The certificate is passed as the optional last argument.
    ASSERT_EQ(store->ImportKeyFile(otherFolder_ + "foreign.priv", kNewPassword, kPassword, kSalt, certificate.get()), 0)
        << store->GetErrorMessage();
    EXPECT_EQ(store->GetCertId(), uid);
    EXPECT_EQ(Listing(certFolder_), std::set<std::string>{uid + ".priv"});
}

TEST_F(KeyFileTest, ExportMovesTheKeyFileOrKeepsIt) {
    const std::string path = WriteKeyFile(Ed25519(), certFolder_);
    const std::string name = std::filesystem::path(path).filename();
    const Bytes bytes = ReadFile(path);
    const auto store = Store();
    // A missing target folder throws CertificateError rather than returning a code.
    EXPECT_THROW(store->ExportKeyFile(dir_.file("no such folder/") + name), CertificateError);
    // Exporting onto the key file's own path through "../cert/" returns 0 and keeps the file.
    EXPECT_EQ(store->ExportKeyFile(certFolder_ + "../cert/" + name), 0);
    EXPECT_EQ(ReadFile(path), bytes);

    // The copy alone: the key file stays until its mover removes it.
    size_t mark = LogMark();
    EXPECT_EQ(store->CopyKeyFileTo(otherFolder_ + name), 0);
    EXPECT_EQ(LogFrom(mark), (std::vector<std::string>{"Start 115", "End 115"}));
    EXPECT_EQ(ReadFile(otherFolder_ + name), bytes);
    EXPECT_EQ(ReadFile(path), bytes);

    mark = LogMark();
    // Unlike the copy, export removes the key file from the certificate folder, and the exported
    // file stays read-only.
    EXPECT_EQ(store->ExportKeyFile(archiveFolder_ + name), 0);
    EXPECT_EQ(LogFrom(mark), (std::vector<std::string>{"Start 115", "End 115"}));
    EXPECT_EQ(ReadFile(archiveFolder_ + name), bytes);
    EXPECT_EQ(FileMode(archiveFolder_ + name), 0400u);
    EXPECT_TRUE(Listing(certFolder_).empty());
    // With no key file left, a second export gives -11256 and leaves the exported file as it was.
    EXPECT_EQ(store->ExportKeyFile(archiveFolder_ + name), -11256);
    EXPECT_EQ(ReadFile(archiveFolder_ + name), bytes);
}

TEST_F(KeyFileTest, ConstructorTakesTheFirstKeyFileOfTheFolder) {
    EXPECT_EQ(Store()->GetCertId(), "");
    // A folder that does not exist gives an empty identifier and no exception.
    EXPECT_EQ(TEncryptedKeyPairCert(dir_.file("none/"), archiveFolder_, kSalt, *parameters_).GetCertId(), "");
    for (const std::string name : {"B.priv", "A.pub", "C.privtemp", "A.priv"}) WriteFile(certFolder_ + name, {});
    // "0.priv" is a directory, "A.pub" has another extension, and "C.privtemp" does not end in
    // ".priv". Of the rest, "A" is chosen over "B".
    std::filesystem::create_directory(certFolder_ + "0.priv");
    const auto store = Store();
    EXPECT_EQ(store->GetCertId(), "A");
    // Removed so the TearDown scan does not flag it as a leftover working copy.
    std::filesystem::remove(certFolder_ + "C.privtemp");

    // "A.priv" is empty, so opening it gives -11215.
    EXPECT_EQ(store->OpenOwnKeyFile(kPassword), nullptr);
    EXPECT_EQ(store->GetError(), -11215);
    // An identifier that names a directory gives a null pair with error 0.
    store->SetCertId("0");
    EXPECT_EQ(store->OpenOwnKeyFile(kPassword), nullptr);
    EXPECT_EQ(store->GetError(), 0);
    // An empty identifier gives -11256.
    store->SetCertId("");
    EXPECT_EQ(store->OpenOwnKeyFile(kPassword), nullptr);
    EXPECT_EQ(store->GetError(), -11256);
}

TEST_F(KeyFileTest, TraceLines) {
    const auto pair = certtest::FixtureKeyPair(Ed25519());
    const auto store = Store();
    store->SetCertId(pair->GetInfo().GetId());
    // Derived on another store, but it logs to the same settings object before any mark is taken.
    const std::string oldKey(Store()->DeriveKey(kPassword, kSalt));
    struct Case {
        std::string name;
        std::function<void()> operation;
        std::vector<std::string> lines;
    };
    // The cases run in order on one store. "encrypt" writes the key file that the open and change
    // cases read, so reordering them breaks those cases. Nested operations log their own Start and
    // End lines inside the outer pair, and encrypt also logs the salt.
    const std::vector<Case> cases = {
        {"derive", [&] { store->DeriveKey(kPassword, kSalt); }, {"Start 119", "End 119"}},
        {"encrypt",
         [&] { store->EncryptKeyFile(*pair, kPassword, kSalt); },
         {"Start 116", kSalt, "Start 119", "End 119", "Start 122", "End 122", "End 116"}},
        {"open",
         [&] { store->OpenOwnKeyFile(kPassword); },
         {"Start 117", "Start 123", "End 123", "Start 119", "End 119", "End 117"}},
        {"open with a wrong password",
         [&] { store->OpenOwnKeyFile("wrong"); },
         {"Start 117", "Start 123", "End 123", "Start 119", "End 119"}},
        {"change password",
         [&] { store->ChangePassword(oldKey, kNewPassword); },
         {"Start 120", "Start 123", "End 123", "Start 116", kSalt, "Start 119", "End 119", "Start 122", "End 122",
          "End 116", "End 120"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t mark = LogMark();
        c.operation();
        EXPECT_EQ(LogFrom(mark), c.lines);
    }
}

}  // namespace JUV_TEST_FILE
