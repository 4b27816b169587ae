/*
 * Tests MCryptoWithCert, which encrypts a plain file into "<name>.jvf" for a list of entries (a
 * UID and the container key wrapped for that holder's certificate) and lets any listed key pair
 * restore the plain file beside it. The container is a clear header (4-character magic,
 * 4-character version, a 2-byte entry count, 280-byte entries, a 2-byte L), then the inner header
 * of T bytes encrypted with AES-256-CBC, then the compressed file encrypted the same way. Parts
 * opens a container with OpenSSL and puts it back together, so tests can edit fields and check the
 * reader's codes. Holders and the reference container are built once and shared. Further tests
 * cover the plain AES operations, AppendFile, the trace lines and the error text.
 */
#include "pki/CryptoWithCert.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CertificateFixtures.h"
#include "SettingsScope.h"
#include "crypto/AES.h"
#include "crypto/ECIES.h"
#include "crypto/RSA.h"
#include "pki/Huffman.h"
#include "support/RecordingLog.h"
#include "support/TestSupport.h"

namespace JUV_TEST_FILE {

using namespace juv;
using namespace juvtest;
namespace fs = std::filesystem;

namespace {

using Key = std::array<uint8_t, kContainerKeyBytes>;
using Lines = std::vector<std::string>;

// The same seed always gives the same key, so a test can rebuild the key later to open a container
// with Parts or OpenSslCbc.
Key TestKey(uint64_t seed) {
    const Bytes bytes = SeededBytes(kContainerKeyBytes, seed);
    Key key;
    std::copy(bytes.begin(), bytes.end(), key.begin());
    return key;
}

// Text, then small binary records, then random bytes: what mail bodies and attachments look like.
Bytes MixedContent(size_t n, uint64_t seed) {
    static const char* const kWords[] = {"Bonjour ", "the ", "mail ", "is ", "encrypted\r\n", "for ", "you "};
    Bytes out;
    // The first loop adds whole words until at least half of n is filled and the second adds
    // 4-byte records until at least three quarters; random bytes fill the rest. For n = 1000:
    // words up to 500 or a little more, records up to 750 or a little more, about 250 random
    // bytes, and resize trims any overshoot.
    for (size_t i = 0; out.size() < n / 2; ++i) {
        // The index mixes i and the seed, so different seeds give different word orders.
        const std::string word = kWords[(i * 5 + i / 3 + seed) % 7];
        out.insert(out.end(), word.begin(), word.end());
    }
    for (uint32_t i = 0; out.size() < 3 * n / 4; ++i) out.insert(out.end(), {uint8_t(i), 0, uint8_t(i % 7), 1});
    // std::min keeps the count at zero when the earlier parts already reach n.
    const Bytes random = SeededBytes(n - std::min(n, out.size()), seed);
    out.insert(out.end(), random.begin(), random.end());
    out.resize(n);
    return out;
}

// A certificate holder: the key pair that reads and the certificate a slot is wrapped for.
struct Holder {
    // Both parts are owned by the holder; uid() reads the identifier from the key pair, which is
    // the one matched against the entries.
    std::unique_ptr<TKeyPairCert> pair;
    std::unique_ptr<TCertificate> certificate;
    const std::string& uid() const { return pair->GetInfo().GetId(); }
};

Holder Generated(int32_t algorithm, int32_t rights, int index) {
    TInfoCert record;
    const std::string n = std::to_string(index);
    // Each index gives its own name and address, so every generated holder has a new identity and
    // a new UID. The checks here are EXPECTs, so a failed generation is reported without stopping
    // the test that asked for it.
    EXPECT_EQ(record.NewIdentity("Test", "Holder " + n, "holder" + n + "@example.org", kHuman, rights, algorithm), 0);
    Holder holder{std::make_unique<TKeyPairCert>(record, true), nullptr};
    holder.certificate = holder.pair->MakeCertificate(false);
    EXPECT_TRUE(holder.certificate);
    return holder;
}

// Uses the algorithm code as the index into the fixture table, so fixture codes must equal table
// positions; at() throws when a code is past the end.
const certtest::Algorithm& FixtureAlgorithm(int32_t code) { return certtest::Algorithms().at(size_t(code)); }

Holder Fixture(int32_t algorithm) {
    return {certtest::FixtureKeyPair(FixtureAlgorithm(algorithm)),
            certtest::FixtureCertificate(FixtureAlgorithm(algorithm))};
}

// 22 distinct holders, made once: the Ed25519, Ed511187 and RSA-2048 fixtures, then generated Edwards
// ones (no RSA key is generated in the tests).
const std::vector<Holder>& Holders() {
    // The static local is built on the first call, so keys are generated once per test process and
    // every later call returns the same holders. The last holder, index 21, is left out of the
    // entry lists that tests build by cycling through the first 21 and serves as the outsider.
    static const std::vector<Holder> holders = [] {
        std::vector<Holder> h;
        for (const int32_t algorithm : {kAlgoEd25519, kAlgoEd511187, kAlgoRsa2048}) h.push_back(Fixture(algorithm));
        for (int i = 0; h.size() < 22; ++i)
            h.push_back(Generated(i % 2 == 0 ? kAlgoEd25519 : kAlgoEd511187, kRightsBoth, i));
        return h;
    }();
    return holders;
}

// The slot starts zeroed and the wrap's length is dropped, so the slot is always sent in full.
// Encrypt must return 0; RSA-3072 is never wrapped this way because its wrap does not fit a slot.
ContainerSlot Wrap(const Holder& holder, const Key& key) {
    ContainerSlot slot{};
    uint32_t length = 0;
    EXPECT_EQ(holder.certificate->Encrypt(key, "", slot, &length), 0);
    return slot;
}

// Entries keep the order of the holders given; Encrypt below treats the last one as the sender.
std::vector<ContainerEntry> EntriesFor(const std::vector<const Holder*>& holders, const Key& key) {
    std::vector<ContainerEntry> entries;
    for (const Holder* h : holders) entries.push_back({h->uid(), Wrap(*h, key)});
    return entries;
}

const ContainerLabels kLabels{259, 250, 7};  // one byte of each is stored: 3, 250, 7
// The comment is 12 bytes in UTF-8: six ASCII characters, two bytes for é, then the four of
// ".txt".
const Bytes kComment12 = AsBytes("notes-\xC3\xA9.txt");

// The sender is the last entry.
int32_t Encrypt(const std::string& plainPath, const Key& key, const std::vector<ContainerEntry>& entries,
                const Bytes& comment = kComment12) {
    // A fresh log and container for each call, so no error or key is kept between calls. The
    // container is written as plainPath + ".jvf", and the returned code must equal the one the
    // container stores.
    juvtest::RecordingLog log;
    MCryptoWithCert container(log);
    const int32_t rc = container.EncryptForRecipients(plainPath, key, entries, entries.back().uid, kLabels, comment);
    EXPECT_EQ(rc, container.GetError());
    return rc;
}

struct ReadResult {
    int32_t code = 0;
    // The labels start at −1, so a reader that leaves them unset does not match any expected
    // value.
    ContainerLabels labels{-1, -1, -1};
    Bytes comment;
};

ReadResult Decrypt(const std::string& containerPath, TKeyPairCert& pair) {
    juvtest::RecordingLog log;
    MCryptoWithCert container(log);
    ReadResult result;
    ContainerComment comment;
    // The comment buffer is filled with 0xAA and length set to 9999 before the read, so the test
    // sees what the reader writes. After a success, the byte at length must be 0 when it fits, and
    // the comment kept is the first length bytes.
    comment.fill(0xAA);
    uint32_t length = 9999;
    result.code = container.DecryptForRecipient(containerPath, pair, result.labels, comment, length);
    EXPECT_EQ(result.code, container.GetError());
    if (result.code == 0 && length < comment.size()) {
        EXPECT_EQ(comment[length], 0);
        result.comment.assign(comment.begin(), comment.begin() + length);
    }
    return result;
}

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    // Sorted so folder contents can be compared against fixed, ordered lists.
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// AES-256-CBC through OpenSSL, with a fresh IV in front and PKCS#7 padding.
Bytes OpenSslCbc(bool encrypt, const Key& key, const Bytes& in) {
    uint8_t iv[16];
    Bytes out;
    size_t from = 0;
    if (encrypt) {
        EXPECT_EQ(RAND_bytes(iv, sizeof iv), 1);
        out.assign(iv, iv + 16);
    } else {
        // Decryption takes the IV from the first 16 bytes of the input and deciphers the rest.
        std::copy_n(in.begin(), 16, iv);
        from = 16;
    }
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EXPECT_EQ(EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.data(), iv, encrypt ? 1 : 0), 1);
    // Room for the input plus one whole block, the most PKCS#7 padding can add when encrypting.
    // The result is then cut to n + last.
    Bytes body(in.size() - from + 16);
    int n = 0, last = 0;
    const bool ok = EVP_CipherUpdate(ctx, body.data(), &n, in.data() + from, int(in.size() - from)) == 1 &&
                    EVP_CipherFinal_ex(ctx, body.data() + n, &last) == 1;
    EVP_CIPHER_CTX_free(ctx);
    EXPECT_TRUE(ok);
    body.resize(size_t(n + last));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes Sha256Of(const uint8_t* data, size_t n) {
    Bytes digest(32);
    SHA256(data, n, digest.data());
    return digest;
}

void PutBE16(Bytes& b, size_t at, size_t value) {
    // Writes value big-endian into two bytes: 276 gives 0x01, 0x14.
    b[at] = uint8_t(value >> 8);
    b[at + 1] = uint8_t(value);
}

// A container taken apart with the key: the clear header without L, the inner header and the
// compressed file in clear; put back together with fresh IVs.
struct Parts {
    Bytes clear, inner, hfc;

    Parts(const Bytes& container, const Key& key, size_t entries) {
        // The clear header takes 13 + 280 · entries bytes, the last two being L: for 2 entries,
        // 573, as the reference uses.
        const size_t clearBytes = 13 + 280 * entries;
        const size_t l = size_t(container[clearBytes - 2] << 8 | container[clearBytes - 1]);
        // clear keeps everything but L, so Join can write a new L for an inner header whose size
        // changed.
        clear.assign(container.begin(), container.begin() + long(clearBytes - 2));
        // The next L bytes are the encrypted inner header and everything after them is the
        // encrypted compressed file.
        inner = OpenSslCbc(false, key,
                           Bytes(container.begin() + long(clearBytes), container.begin() + long(clearBytes + l)));
        hfc = OpenSslCbc(false, key, Bytes(container.begin() + long(clearBytes + l), container.end()));
    }
    Bytes Join(const Key& key) const {
        // Both parts get new random IVs, so the bytes differ from the original but decrypt to the
        // same content. L is taken from the new encrypted inner size, which also covers edits that
        // change the inner header's length.
        const Bytes encryptedInner = OpenSslCbc(true, key, inner);
        Bytes out = clear;
        out.insert(out.end(), {uint8_t(encryptedInner.size() >> 8), uint8_t(encryptedInner.size())});
        out.insert(out.end(), encryptedInner.begin(), encryptedInner.end());
        const Bytes payload = OpenSslCbc(true, key, hfc);
        out.insert(out.end(), payload.begin(), payload.end());
        return out;
    }
    // Recomputes the stored T and the closing digest after a change, as a writer would have written them.
    void Reseal() {
        // T, stored big-endian at inner offsets 32–33, is set to the current inner size.
        PutBE16(inner, 32, inner.size());
        // The digest covers all but the last 33 bytes and is written into the last 32, so the byte
        // just before it is outside every check. For T = 276 the digest covers bytes 0–242, byte
        // 243 is left out and bytes 244–275 hold the digest.
        const Bytes digest = Sha256Of(inner.data(), inner.size() - 33);
        std::copy(digest.begin(), digest.end(), inner.end() - 32);
    }
};

// A reference container: the Ed25519 fixture reads it (entry 0), the RSA-2048 fixture sent it
// (entry 1); 12-byte comment, so P = 172 and T = 276.
struct Reference {
    // 172 is 60 + 2 · 56, the inner header's entry part for the two entries, so a change of entry
    // count moves every later field.
    static constexpr size_t kP = 172;
    Key key = TestKey(77);
    // The reader is holder 0, Ed25519, and the sender is holder 2, RSA-2048; the 20000 bytes of
    // plain text are kept to compare what readers restore.
    Bytes plain = MixedContent(20000, 3);
    Bytes container;
    Reference() {
        TempDir dir;
        WriteFile(dir.file("ref.txt"), plain);
        EXPECT_EQ(Encrypt(dir.file("ref.txt"), key, EntriesFor({&Holders()[0], &Holders()[2]}, key)), 0);
        container = ReadFile(dir.file("ref.txt.jvf"));
    }
};

const Reference& Ref() {
    // Built once on first use and shared by the tests that edit a copy of its bytes.
    static const Reference reference;
    return reference;
}

// Writes the bytes as a container of their own and reads it with the reference reader: the code, and
// whether anything but the container is left in its folder (the plain file only on success).
int32_t ReadAlone(const Bytes& container, TKeyPairCert& reader) {
    TempDir dir;
    // The container is written alone in a new folder, so a failed read must leave only "t.bin.jvf"
    // and a successful one only that file and "t.bin", whose bytes must be the reference's plain
    // text.
    WriteFile(dir.file("t.bin.jvf"), container);
    const int32_t rc = Decrypt(dir.file("t.bin.jvf"), reader).code;
    if (rc == 0) {
        EXPECT_TRUE(SameBytes(ReadFile(dir.file("t.bin")), Ref().plain));
        EXPECT_EQ(Names(dir.path()), (Lines{"t.bin", "t.bin.jvf"}));
    } else {
        EXPECT_EQ(Names(dir.path()), Lines{"t.bin.jvf"});
    }
    return rc;
}

// Reads the container in a process that the kernel kills (SIGXFSZ, no core) once a file it writes
// reaches the limit.
[[noreturn]] void ReadUnderFileSizeLimit(const std::string& containerPath, TKeyPairCert& reader, rlim_t limit) {
    // Core dumps are turned off and the soft file-size limit set to limit. SIGXFSZ is reset to its
    // default action, so writing past the limit ends the process with that signal instead of
    // returning an error from the write.
    const rlimit noCore{0, 0}, fileSize{limit, RLIM_INFINITY};
    setrlimit(RLIMIT_CORE, &noCore);
    setrlimit(RLIMIT_FSIZE, &fileSize);
    std::signal(SIGXFSZ, SIG_DFL);
    Decrypt(containerPath, reader);
    // Exits normally only if the read finishes without reaching the limit, which the calling test
    // counts as a failure.
    std::exit(0);
}

}  // namespace

// Checks each field through the Python reader. T is 60 + 56 · N + comment + 92: 172 + 12 + 92 =
// 276, 340 + 255 + 92 = 687 and 116 + 0 + 92 = 208. L is T padded by PKCS#7 to the next multiple
// of 16 (a whole block when T already is one), plus the 16-byte IV: 288 + 16 = 304, 688 + 16 =
// 704, 224 + 16 = 240.
TEST(CryptoWithCert, PythonReaderChecksEveryFieldOffsetAndDigest) {
    struct Case {
        const char* name;
        size_t entries;
        Bytes comment;
        Bytes plain;
        size_t clearBytes, innerBytes, encryptedInnerBytes;
    };
    const std::vector<Case> cases = {
        {"one recipient and the sender, 12-byte comment", 2, kComment12, MixedContent(20000, 1), 573, 276, 304},
        {"four recipients and the sender, 255-byte comment", 5, Bytes(255, 'c'), Bytes(1000, 0x41), 1413, 687, 704},
        {"the sender alone, no comment", 1, {}, Concat(SeededBytes(300, 2), Bytes(700, 0)), 293, 208, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string plainPath = dir.file("pièce jointe.dat");
        WriteFile(plainPath, c.plain);
        // The key depends only on the entry count, so each case has its own key.
        const Key key = TestKey(c.entries);
        std::vector<const Holder*> holders;
        for (size_t i = 0; i < c.entries; ++i) holders.push_back(&Holders()[i]);
        const auto entries = EntriesFor(holders, key);
        // The times taken before and after writing bound the time stored in the container.
        const auto before = std::time(nullptr);
        ASSERT_EQ(Encrypt(plainPath, key, entries, c.comment), 0);
        const auto after = std::time(nullptr);

        // The Python reader gets the container, the key in hex and the plain file, and returns a
        // JSON object with a list of the faults it found and the fields it decoded.
        const nlohmann::json f = nlohmann::json::parse(RunPython(
            "tools/container_oracle.py", {plainPath + ".jvf", Hex(Bytes(key.begin(), key.end())), plainPath}));
        EXPECT_EQ(f["errors"], nlohmann::json::array());
        EXPECT_EQ(f["clearHeaderBytes"], c.clearBytes);
        EXPECT_EQ(f["T"], c.innerBytes);
        EXPECT_EQ(f["L"], c.encryptedInnerBytes);
        std::vector<std::string> uids;
        for (const auto& e : entries) uids.push_back(e.uid);
        EXPECT_EQ(f["entries"], uids);
        EXPECT_EQ(f["sender"], entries.back().uid);
        // The labels 259, 250 and 7 come back as 3, 250 and 7, one byte of each being stored.
        EXPECT_EQ(f["labels"], (std::vector<int>{3, 250, 7}));
        EXPECT_GE(f["time"].get<int64_t>(), before);
        EXPECT_LE(f["time"].get<int64_t>(), after);
        EXPECT_EQ(f["comment"], Hex(c.comment));
        EXPECT_EQ(f["hfcName"], "pièce jointe.dat");
        // No compressed file or temporary is left beside the plain file.
        EXPECT_EQ(Names(dir.path()), (Lines{"pièce jointe.dat", "pièce jointe.dat.jvf"}));
        // The container is created readable and writable by its owner only.
        EXPECT_EQ(FileMode(plainPath + ".jvf"), 0600u);
    }
}

TEST(CryptoWithCert, EveryEntryOfOneToTwentyRecipientsReadsItAndNoOutsiderDoes) {
    const std::vector<Holder>& holders = Holders();
    const Holder& outsider = holders.back();
    // Each count from 1 to 20 recipients, plus the sender, writes a container that every listed
    // holder must read and the outsider must not.
    for (size_t recipients = 1; recipients <= 20; ++recipients) {
        SCOPED_TRACE(recipients);
        TempDir dir;
        const std::string plainPath = dir.file("mail.txt");
        const Bytes plain = MixedContent(500 + 97 * recipients, recipients);
        WriteFile(plainPath, plain);
        const Key key = TestKey(100 + recipients);
        // The fixtures move through the list, so every algorithm also takes the sender's place.
        std::vector<const Holder*> entryHolders;
        for (size_t k = 0; k <= recipients; ++k)
            entryHolders.push_back(&holders[(k + recipients) % (holders.size() - 1)]);
        // The comment grows 12 bytes per recipient, at most 240, which stays within the 255-byte
        // limit.
        const Bytes comment = Bytes(recipients * 12, uint8_t('a' + recipients));
        ASSERT_EQ(Encrypt(plainPath, key, EntriesFor(entryHolders, key), comment), 0);
        // The plain file is removed before each read, so each reader must create it again, and it
        // is removed once more after each check.
        fs::remove(plainPath);
        for (const Holder* h : entryHolders) {
            const ReadResult r = Decrypt(plainPath + ".jvf", *h->pair);
            ASSERT_EQ(r.code, 0) << h->uid();
            EXPECT_TRUE(SameBytes(ReadFile(plainPath), plain));
            EXPECT_EQ(r.comment, comment);
            EXPECT_EQ(std::vector<int32_t>({r.labels.domain, r.labels.department, r.labels.classification}),
                      std::vector<int32_t>({3, 250, 7}));
            fs::remove(plainPath);
        }
        EXPECT_EQ(Decrypt(plainPath + ".jvf", *outsider.pair).code, kContainerNotRecipient);
        // The outsider's failed read leaves only the container in the folder.
        EXPECT_EQ(Names(dir.path()), Lines{"mail.txt.jvf"});
    }
}

// Files of several megabytes pass through the writer's and the reader's buffers piece by piece; the
// payload is byte for byte the whole file's compressed form, encrypted.
TEST(CryptoWithCert, LargeFilesStreamThroughPiecesUnchanged) {
    TempDir dir;
    const Key key = TestKey(15);
    // 2.7 million mixed bytes followed by 1.3 million copies of one letter, 4 million bytes in
    // all, so the data passes through the buffers in many pieces.
    const Bytes plain = Concat(MixedContent(2'700'000, 15), Bytes(1'300'000, 'z'));
    WriteFile(dir.file("large.bin"), plain);
    ASSERT_EQ(Encrypt(dir.file("large.bin"), key, EntriesFor({&Holders()[1], &Holders()[0]}, key)), 0);
    const Parts parts(ReadFile(dir.file("large.bin.jvf")), key, 2);
    Bytes whole;
    juvtest::RecordingLog log;
    // Compressing the whole file in one call must give exactly the payload the writer produced
    // piece by piece.
    ASSERT_TRUE(THuffman(log).CompressBuffer(plain, "large.bin", whole));
    EXPECT_TRUE(SameBytes(parts.hfc, whole));
    // With 2 entries, p = 172. The plain file's SHA-256 digest is at p + 16 + c, and the
    // compressed size, four bytes least significant first, follows it at p + 48 + c.
    constexpr size_t p = 60 + 2 * 56;
    const size_t c = kComment12.size();
    EXPECT_EQ(Hex(Bytes(parts.inner.begin() + p + 16 + c, parts.inner.begin() + p + 48 + c)),
              Hex(Sha256Of(plain.data(), plain.size())));
    EXPECT_EQ(parts.inner[p + 48 + c] | parts.inner[p + 49 + c] << 8 | parts.inner[p + 50 + c] << 16 |
                  parts.inner[p + 51 + c] << 24,
              int(whole.size()));
    fs::remove(dir.file("large.bin"));
    ASSERT_EQ(Decrypt(dir.file("large.bin.jvf"), *Holders()[0].pair).code, 0);
    EXPECT_TRUE(SameBytes(ReadFile(dir.file("large.bin")), plain));
}

TEST(CryptoWithCert, EmptyFilesGiveEmptyFilesWhateverTheKeyPair) {
    TempDir dir;
    const Key key = TestKey(5);
    WriteFile(dir.file("empty.txt"), {});
    // An empty plain file gives a container of zero bytes: no header and no entry.
    EXPECT_EQ(Encrypt(dir.file("empty.txt"), key, EntriesFor({&Holders()[0]}, key)), 0);
    EXPECT_EQ(ReadFile(dir.file("empty.txt.jvf")), Bytes{});
    fs::remove(dir.file("empty.txt"));
    // An outsider reads it too: there is nothing to decrypt.
    EXPECT_EQ(Decrypt(dir.file("empty.txt.jvf"), *Holders().back().pair).code, 0);
    EXPECT_EQ(ReadFile(dir.file("empty.txt")), Bytes{});
}

TEST(CryptoWithCert, ContainerIsNamedAfterThePlainFileAndReadsBackUnderItsName) {
    TempDir dir;
    const Key key = TestKey(6);
    const Bytes plain = MixedContent(5000, 6);
    WriteFile(dir.file("report.pdf"), plain);
    ASSERT_EQ(Encrypt(dir.file("report.pdf"), key, EntriesFor({&Holders()[1], &Holders()[0]}, key)), 0);
    // A file already under the plain name is overwritten by the read, and no other file is left in
    // the folder.
    WriteFile(dir.file("report.pdf"), AsBytes("an older file of that name"));
    ASSERT_EQ(Decrypt(dir.file("report.pdf.jvf"), *Holders()[1].pair).code, 0);
    EXPECT_TRUE(SameBytes(ReadFile(dir.file("report.pdf")), plain));
    EXPECT_EQ(Names(dir.path()), (Lines{"report.pdf", "report.pdf.jvf"}));
}

// Read into a stream of the caller's (one into memory, as a mail's body is read), the container gives the
// same bytes, the empty one none whatever the key pair, and nothing is written beside it; an outsider
// gets its code.
TEST(CryptoWithCert, ReadIntoAGivenFileTheContainerWritesNothingBesideIt) {
    TempDir dir;
    const Key key = TestKey(7);
    const Bytes plain = Concat(MixedContent(1'500'000, 7), Bytes(700'000, 'q'));
    WriteFile(dir.file("body.txt"), plain);
    WriteFile(dir.file("empty.txt"), {});
    ASSERT_EQ(Encrypt(dir.file("body.txt"), key, EntriesFor({&Holders()[1], &Holders()[0]}, key)), 0);
    ASSERT_EQ(Encrypt(dir.file("empty.txt"), key, EntriesFor({&Holders()[0]}, key)), 0);
    fs::remove(dir.file("body.txt"));
    fs::remove(dir.file("empty.txt"));
    const struct {
        std::string container;
        size_t reader;
        int32_t code;
        Bytes plain;
    } cases[] = {{"body.txt.jvf", 0, 0, plain},
                 {"body.txt.jvf", 1, 0, plain},
                 {"empty.txt.jvf", Holders().size() - 1, 0, {}},
                 {"body.txt.jvf", Holders().size() - 1, kContainerNotRecipient, {}}};
    for (const auto& c : cases) {
        juvtest::RecordingLog log;
        MCryptoWithCert container(log);
        // Each case reads into a fresh in-memory sink through a CFile, so DecryptForRecipientTo
        // writes only to the stream it is given.
        MemorySink sink;
        CFile out = MemoryFile(sink);
        ASSERT_TRUE(out);
        ContainerLabels labels{};
        ContainerComment comment{};
        uint32_t length = 0;
        EXPECT_EQ(container.DecryptForRecipientTo(dir.file(c.container), out, *Holders()[c.reader].pair, labels,
                                                  comment, length),
                  c.code)
            << c.container << " " << c.reader;
        // The stream is closed before the sink's bytes are compared; the outsider's sink must be
        // empty.
        ASSERT_TRUE(out.Close());
        EXPECT_TRUE(SameBytes(Bytes(sink.bytes().begin(), sink.bytes().end()), c.plain))
            << c.container << " " << c.reader;
        // Only the two containers may remain in the folder after every case.
        EXPECT_EQ(Names(dir.path()), (Lines{"body.txt.jvf", "empty.txt.jvf"}));
    }
}

// A mail's attached file is read where the user keeps it, and its body from memory; either container is
// the one a file under the program's name would give: that name recorded, beside the file that is never
// made. An empty memory source gives the empty container.
TEST(CryptoWithCert, AContainerReadFromAnotherFileOrFromMemoryIsThatOfTheNamedPlainFile) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("user"));
    // The data is read from source under user/, but the container is named after plainPath, which
    // is never created before the read.
    const std::string source = dir.file("user/figures.bin"), plainPath = dir.file("PJ_part.txt");
    const Bytes plain = MixedContent(70000, 9);
    WriteFile(source, plain);
    const Key key = TestKey(2);
    const auto entries = EntriesFor({&Holders()[0], &Holders()[1]}, key);
    for (const bool fromMemory : {false, true}) {
        SCOPED_TRACE(fromMemory ? "from memory" : "from the user's file");
        juvtest::RecordingLog log;
        MCryptoWithCert container(log);
        // The same bytes are given once as an open file and once as a memory source; both must
        // give a container that matches the source.
        CFile read = fromMemory ? MemorySource(plain) : CFile(source.c_str(), "rb");
        ASSERT_EQ(
            container.EncryptForRecipients(read, plainPath, key, entries, entries.back().uid, kLabels, kComment12), 0);
        const nlohmann::json f = nlohmann::json::parse(
            RunPython("tools/container_oracle.py", {plainPath + ".jvf", Hex(Bytes(key.begin(), key.end())), source}));
        EXPECT_EQ(f["errors"], nlohmann::json::array());
        EXPECT_EQ(f["hfcName"], "PJ_part.txt");
        // The folder holds only the container and the user folder, so the writer creates no plain
        // file and no temporary there.
        EXPECT_EQ(Names(dir.path()), (Lines{"PJ_part.txt.jvf", "user"}));
        EXPECT_TRUE(SameBytes(ReadFile(source), plain));
        ASSERT_EQ(Decrypt(plainPath + ".jvf", *Holders()[0].pair).code, 0);
        EXPECT_TRUE(SameBytes(ReadFile(plainPath), plain));
        fs::remove(plainPath);
    }

    juvtest::RecordingLog log;
    MCryptoWithCert container(log);
    // An empty memory source gives a zero-byte container, just as an empty plain file does.
    CFile none = MemorySource({});
    ASSERT_EQ(container.EncryptForRecipients(none, plainPath, key, entries, entries.back().uid, kLabels, kComment12),
              0);
    EXPECT_EQ(fs::file_size(plainPath + ".jvf"), 0u);
}

TEST(CryptoWithCert, DamagedOrTruncatedContainersGiveTheirCodesAndLeaveNoOutput) {
    const Reference& ref = Ref();
    constexpr size_t p = Reference::kP;
    using Edit = std::function<void(Bytes&)>;
    using InnerEdit = std::function<void(Parts&)>;
    struct Case {
        const char* name;
        Edit edit;            // on the container bytes, or
        InnerEdit partsEdit;  // on the decrypted parts, re-encrypted under the key afterwards
        int32_t code;
    };
    // cut and flip edit the container bytes themselves; flipInner edits the decrypted inner
    // header; resealed writes T and the digest again after its edit, so only the checks outside
    // that digest can refuse the result.
    const auto cut = [](size_t n) { return [n](Bytes& c) { c.resize(n); }; };
    const auto flip = [](size_t at) { return [at](Bytes& c) { c[at] ^= 1; }; };
    const auto flipInner = [](size_t at) { return [at](Parts& x) { x.inner[at] ^= 1; }; };
    const auto resealed = [](InnerEdit e) {
        return [e](Parts& x) {
            e(x);
            x.Reseal();
        };
    };
    // 573 is 13 + 280 · 2, the reference's clear header with its two entries.
    const size_t clearBytes = 573;
    // The cases go down the container in order: cuts in each part, then the clear header's fields,
    // then fields of the inner header and of the compressed file. flip(clearBytes) flips a bit of
    // the inner header's IV, which in CBC flips the same bit of the first decrypted block, so the
    // key digest at the start of the inner header changes while the padding still checks out.
    // flip(11 + 280) hits the sender's UID in the clear header, which this reader never compares.
    // The byte at p + 59 + 12 = 243 is the one left out of the header digest.
    const std::vector<Case> cases = {
        {"cut inside the magic", cut(3), nullptr, kContainerClearShort},
        {"cut inside the entries", cut(13 + 100), nullptr, kContainerClearShort},
        {"cut inside L", cut(clearBytes - 1), nullptr, kContainerClearShort},
        {"cut inside the encrypted inner header", cut(clearBytes + 100), nullptr, kContainerInnerShort},
        {"cut inside the payload", cut(ref.container.size() - 5), nullptr, kContainerPayloadDecrypt},
        {"magic", [](Bytes& c) { c[3] = 'g'; }, nullptr, kContainerMagic},
        {"version 1000", [](Bytes& c) { c[4] = '1'; }, nullptr, kContainerVersion},
        {"no entries", [](Bytes& c) { c[9] = c[10] = 0; }, nullptr, kContainerNotRecipient},
        {"reader's UID", flip(11), nullptr, kContainerNotRecipient},
        {"reader's slot (its ECIES tag)", flip(11 + 24 + 95), nullptr, -205},
        {"inner header's IV (the key digest)", flip(clearBytes), nullptr, kContainerKeyDigest},
        {"byte after the version (not read)", [](Bytes& c) { c[8] = 0x55; }, nullptr, 0},
        {"sender's UID in the clear header (not the reader's)", flip(11 + 280), nullptr, 0},
        {"a label", nullptr, flipInner(p + 2), kContainerHeaderDigest},
        {"the header digest", nullptr, flipInner(275), kContainerHeaderDigest},
        {"the stored T", nullptr, flipInner(33), kContainerHeaderDigest},
        {"the sender's slot digest", nullptr, flipInner(116 + 24), kContainerHeaderDigest},
        {"the reader's slot digest", nullptr, flipInner(60 + 24), kContainerKeyDigest},
        {"the inner N", nullptr, flipInner(59), kContainerEntryCount},
        {"a comment running past the header", nullptr, [](Parts& x) { PutBE16(x.inner, p + 13, 1000); },
         kContainerInnerLayout},
        {"one byte more", nullptr, [](Parts& x) { x.inner.push_back(0); }, kContainerInnerLayout},
        {"no room for the entry count", nullptr, [](Parts& x) { x.inner.resize(40); }, kContainerInnerLayout},
        {"no room for the key digest", nullptr, [](Parts& x) { x.inner.resize(20); }, kContainerInnerLayout},
        {"a 256-byte comment, resealed", nullptr, resealed([](Parts& x) {
             x.inner.insert(x.inner.begin() + long(p + 15), 244, 'x');
             PutBE16(x.inner, p + 13, 256);
         }),
         kContainerInnerLayout},
        {"the plain file's digest, resealed", nullptr, resealed(flipInner(p + 16 + 12)), kContainerHeaderDigest},
        {"the compressed size, resealed", nullptr, resealed(flipInner(p + 48 + 12)), kContainerHeaderDigest},
        {"the last reserved byte (outside the digest)", nullptr, flipInner(p + 59 + 12), 0},
        {"the compressed file cut short", nullptr, [](Parts& x) { x.hfc.resize(x.hfc.size() - 100); },
         kContainerHeaderDigest},
        {"the compressed file's version", nullptr, [](Parts& x) { x.hfc[2] = 99; }, kContainerDecompress},
        {"the compressed file's plain size, larger", nullptr, [](Parts& x) { x.hfc[5] += 4; }, kContainerSizeMismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes container = ref.container;
        // Edits on the container bytes apply directly; the others decrypt the parts with the
        // reference key, apply the edit and encrypt again with new IVs, so the layout checks after
        // decryption are reached.
        if (c.edit) {
            c.edit(container);
        } else {
            Parts parts(container, ref.key, 2);
            c.partsEdit(parts);
            container = parts.Join(ref.key);
        }
        // Holder 0 is the reference's reader; ReadAlone also checks that a refused container
        // leaves no plain file.
        EXPECT_EQ(ReadAlone(container, *Holders()[0].pair), c.code);
    }
}

// The entries' UIDs come from the clear header alone, recipients then sender; a file that does not hold
// a whole clear header up to its entries, or not of the container's magic and version, gives none.
TEST(CryptoWithCert, TheEntriesUidsAreReadFromTheClearHeader) {
    const Lines uids = {Holders()[0].uid(), Holders()[2].uid()};
    // Entries end at 11 + 2 · 280 = 571, before L, so a file cut there still yields both UIDs,
    // recipient first and sender last.
    const size_t entriesEnd = 11 + 2 * 280;
    struct Case {
        const char* name;
        std::function<void(Bytes&)> edit;
        Lines uids;
    };
    const std::vector<Case> cases = {
        {"whole", [](Bytes&) {}, uids},
        {"up to the end of the entries", [&](Bytes& c) { c.resize(entriesEnd); }, uids},
        {"cut inside the last entry", [&](Bytes& c) { c.resize(entriesEnd - 1); }, {}},
        {"cut inside N", [](Bytes& c) { c.resize(10); }, {}},
        {"no entries", [](Bytes& c) { c[9] = c[10] = 0; }, {}},
        {"magic", [](Bytes& c) { c[3] = 'g'; }, {}},
        {"version 1000", [](Bytes& c) { c[4] = '1'; }, {}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes container = Ref().container;
        c.edit(container);
        WriteFile(dir.file("t.jvf"), container);
        EXPECT_EQ(ReadEntryUids(dir.file("t.jvf")), c.uids);
    }
    // A missing file yields an empty list instead of an error.
    EXPECT_EQ(ReadEntryUids(dir.file("none.jvf")), Lines{});
}

TEST(CryptoWithCert, VersionIsAcceptedByItsFirstTwoBytes) {
    const std::vector<std::pair<std::string, int32_t>> cases = {
        {"3000", 0},
        {"2000", 0},
        {"1100", 0},
        {"0999", 0},
        {"1000", kContainerVersion},
        {"0000", kContainerVersion},
        {"\xB0"
         "000",
         kContainerVersion},
        {"1\xB0"
         "00",
         kContainerVersion},
    };
    for (const auto& [version, code] : cases) {
        SCOPED_TRACE(Hex(AsBytes(version)));
        Bytes container = Ref().container;
        // Each case overwrites the four version characters that start at offset 4 and reads the
        // result with the reference reader.
        std::copy(version.begin(), version.end(), container.begin() + 4);
        EXPECT_EQ(ReadAlone(container, *Holders()[0].pair), code);
    }
}

TEST(CryptoWithCert, OnlyTheFirstSlotOfTheReadersUidIsUsed) {
    TempDir dir;
    const Key key = TestKey(8);
    const Bytes plain = MixedContent(3000, 8);
    const Holder& reader = Holders()[0];
    // Both entries carry the reader's UID; wrongSlot holds the key wrapped for holder 3, another
    // Ed25519 key.
    const ContainerEntry good{reader.uid(), Wrap(reader, key)};
    ContainerEntry wrongSlot{reader.uid(), Wrap(Holders()[3], key)};  // another Ed25519 key's slot
    const ContainerEntry sender{Holders()[1].uid(), Wrap(Holders()[1], key)};
    const std::vector<std::pair<std::vector<ContainerEntry>, int32_t>> cases = {
        {{good, wrongSlot, sender}, 0},
        {{wrongSlot, good, sender}, -205},  // the ECIES tag of the first slot does not hold
    };
    // The reader uses the first entry with its UID. With the good slot first the read succeeds;
    // with the wrong slot first it fails with the ECIES code even though a good slot follows.
    for (const auto& [entries, code] : cases) {
        WriteFile(dir.file("f.txt"), plain);
        ASSERT_EQ(Encrypt(dir.file("f.txt"), key, entries), 0);
        fs::remove(dir.file("f.txt"));
        EXPECT_EQ(Decrypt(dir.file("f.txt.jvf"), *reader.pair).code, code);
    }
}

TEST(CryptoWithCert, KeyPairCodesPassThrough) {
    const Key key = TestKey(9);
    const Holder signatureOnly = Generated(kAlgoEd25519, kRightsSignature, 99);
    // The RSA-3072 fixture's wrap is longer than a slot, so an empty slot is stored and the
    // reader's unwrap reports kCertDoesNotFit.
    const Holder rsa3072 = Fixture(kAlgoRsa3072);
    struct Case {
        const char* name;
        const Holder& reader;
        ContainerSlot slot;
        int32_t code;
    };
    const std::vector<Case> cases = {
        {"a key pair reserved for signatures", signatureOnly, Wrap(Holders()[0], key), kCertSignatureOnly},
        {"an RSA-3072 key pair, whose wrap does not fit a slot", rsa3072, ContainerSlot{}, kCertDoesNotFit},
        {"an Ed511187 slot wrapped for another key", Holders()[1], Wrap(Holders()[4], key), -205},
        {"an RSA-2048 slot wrapped for another key", Holders()[2], Wrap(Holders()[0], key), kRSADecryptFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFile(dir.file("f.txt"), AsBytes("secret"));
        // The single entry is both the only recipient and the sender, and the code the key pair
        // returns must reach the caller unchanged.
        ASSERT_EQ(Encrypt(dir.file("f.txt"), key, {{c.reader.uid(), c.slot}}), 0);
        fs::remove(dir.file("f.txt"));
        EXPECT_EQ(Decrypt(dir.file("f.txt.jvf"), *c.reader.pair).code, c.code);
        // Every refusal leaves only the container in the folder.
        EXPECT_EQ(Names(dir.path()), Lines{"f.txt.jvf"});
    }
}

// A slot that unwraps to another key than the container's opens no inner header: its padding almost
// never holds, and when it does the key digest differs.
TEST(CryptoWithCert, ASlotOfAnotherKeyOpensNothing) {
    const Holder& reader = Holders()[0];
    // Ten pairs of keys, because a slot for the wrong key fails in one of two ways.
    for (uint64_t seed = 20; seed < 30; ++seed) {
        TempDir dir;
        const Key key = TestKey(seed), other = TestKey(seed + 100);
        WriteFile(dir.file("f.txt"), AsBytes("secret"));
        ASSERT_EQ(Encrypt(dir.file("f.txt"), key, {{reader.uid(), Wrap(reader, other)}}), 0);
        fs::remove(dir.file("f.txt"));
        const int32_t code = Decrypt(dir.file("f.txt.jvf"), *reader.pair).code;
        // The wrong key usually leaves invalid padding in the inner header's last block; when the
        // padding happens to check out, the key digest at the start of the inner header differs.
        EXPECT_TRUE(code == kAESBadPadding || code == kContainerKeyDigest) << code;
        EXPECT_EQ(Names(dir.path()), Lines{"f.txt.jvf"});
    }
}

TEST(CryptoWithCert, WriterRefusesWhatTheFormatCannotCarryBeforeWritingAnything) {
    const Key key = TestKey(10);
    const ContainerEntry entry{Holders()[0].uid(), Wrap(Holders()[0], key)};
    struct Case {
        const char* name;
        std::vector<ContainerEntry> entries;
        Bytes comment;
        int32_t code;
    };
    // L is a two-byte field and PKCS#7 always adds 1 to 16 bytes. With 1166 entries, T = 60 +
    // 65296 + 92 = 65448, padded to 65456, plus a 16-byte IV gives L = 65472. With 1167 entries, T
    // = 65504, padded to 65520, and L = 65536 no longer fits. With a 255-byte comment, 1162
    // entries give L = 65504 and 1163 give 65552.
    const std::vector<Case> cases = {
        {"1166 entries", std::vector<ContainerEntry>(1166, entry), {}, 0},
        {"1167 entries", std::vector<ContainerEntry>(1167, entry), {}, kContainerHeaderRefused},
        {"1162 entries and a 255-byte comment", std::vector<ContainerEntry>(1162, entry), Bytes(255, 'c'), 0},
        {"1163 entries and a 255-byte comment", std::vector<ContainerEntry>(1163, entry), Bytes(255, 'c'),
         kContainerHeaderRefused},
        {"a 256-byte comment", {entry}, Bytes(256, 'c'), kContainerHeaderRefused},
        {"no entry", {}, {}, kContainerHeaderRefused},
        {"a UID of 23 characters", {{entry.uid.substr(1), entry.slot}, entry}, {}, kContainerHeaderRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFile(dir.file("f.txt"), AsBytes("content"));
        juvtest::RecordingLog log;
        MCryptoWithCert container(log);
        EXPECT_EQ(container.EncryptForRecipients(dir.file("f.txt"), key, c.entries, entry.uid, kLabels, c.comment),
                  c.code);
        // A refused writer must leave the plain file alone in the folder, with no container and no
        // temporary.
        if (c.code != 0) {
            EXPECT_EQ(Names(dir.path()), Lines{"f.txt"});
            continue;
        }
        fs::remove(dir.file("f.txt"));
        EXPECT_EQ(Decrypt(dir.file("f.txt.jvf"), *Holders()[0].pair).code, 0);
        EXPECT_EQ(ReadFile(dir.file("f.txt")), AsBytes("content"));
    }
}

TEST(CryptoWithCert, WriterFailuresOfTheFilesLeaveNothingBehind) {
    const Key key = TestKey(11);
    const auto entries = EntriesFor({&Holders()[0]}, key);
    TempDir dir;
    EXPECT_EQ(Encrypt(dir.file("missing.txt"), key, entries), kContainerPlainOpen);

    // 4 GiB do not fit the compressed format's size field: refused before the file is read.
    const std::string huge = dir.file("huge.bin");
    WriteFile(huge, {});
    // truncate makes the file 4 GiB long without writing data, so the size check can be tested
    // without filling the disk.
    ASSERT_EQ(truncate(huge.c_str(), off_t{1} << 32), 0);
    EXPECT_EQ(Encrypt(huge, key, entries), kContainerCompress);
    fs::remove(huge);

    // A folder holds the container's name: the container cannot take its place, and the folder stays.
    WriteFile(dir.file("f.txt"), AsBytes("content"));
    fs::create_directory(dir.file("f.txt.jvf"));
    // A folder already named like the container makes the write fail, and the folder is neither
    // replaced nor removed.
    EXPECT_EQ(Encrypt(dir.file("f.txt"), key, entries), kContainerWrite);
    EXPECT_TRUE(fs::is_directory(dir.file("f.txt.jvf")));
    EXPECT_EQ(Names(dir.path()), (Lines{"f.txt", "f.txt.jvf"}));
}

// A reader killed half-way (here by the kernel, at a file-size limit, in the folder where the program
// makes its containers) has written partial, unchecked plaintext only into the fresh file of its
// output, never under the plain file's name; the next start removes that file.
TEST(CryptoWithCert, AReaderKilledHalfWayLeavesNothingAfterTheNextStart) {
    // EXPECT_EXIT runs the read in a child process, so the shared holders are built here first and
    // the child never generates keys.
    const Holder& reader = Holders()[0];  // made before the fork
    pkitest::SettingsScope settings;
    const std::string folder = settings.Parameters().GetParametersDir(), plainPath = folder + "mail.txt";
    const Key key = TestKey(16);
    const Bytes plain = MixedContent(3'000'000, 16);
    WriteFile(plainPath, plain);
    ASSERT_EQ(Encrypt(plainPath, key, EntriesFor({&reader}, key)), 0);
    fs::remove(plainPath);
    const Lines before = Names(folder);

    // 512 KiB, well below the 3 million plain bytes, so the child is stopped part-way through
    // writing its output.
    constexpr rlim_t kLimit = 512 * 1024;
    EXPECT_EXIT(ReadUnderFileSizeLimit(plainPath + ".jvf", *reader.pair, kLimit), ::testing::KilledBySignal(SIGXFSZ),
                "");
    const Lines left = Names(folder);
    // The stopped read leaves exactly one new file, which must sort first and carry a fresh output
    // name. It holds exactly the limit's worth of bytes, all equal to the start of the plain text.
    ASSERT_EQ(left.size(), before.size() + 1);
    EXPECT_TRUE(IsFreshOutputName(left[0])) << left[0];
    EXPECT_EQ(Lines(left.begin() + 1, left.end()), before);
    const Bytes partial = ReadFile(folder + left[0]);
    EXPECT_EQ(partial.size(), kLimit);
    EXPECT_TRUE(std::equal(partial.begin(), partial.end(), plain.begin()));

    // Constructing TParameters, as a new start of the program does, must remove that file and
    // leave the folder as it was.
    TParameters nextStart;
    EXPECT_EQ(Names(folder), before);
    // The same container then reads in full, so the stopped run has not damaged it.
    ASSERT_EQ(Decrypt(plainPath + ".jvf", *reader.pair).code, 0);
    EXPECT_TRUE(SameBytes(ReadFile(plainPath), plain));
}

TEST(CryptoWithCert, ReaderFailuresOfThePaths) {
    TempDir dir;
    EXPECT_EQ(Decrypt(dir.file("missing.jvf"), *Holders()[0].pair).code, kContainerOpen);
    // A path of four characters names no plain file.
    const fs::path here = fs::current_path();
    // The working folder is changed so the path can be the four characters "a.jv", and it is
    // restored after the call.
    fs::current_path(dir.path());
    WriteFile("a.jv", Ref().container);
    EXPECT_EQ(Decrypt("a.jv", *Holders()[0].pair).code, kContainerShortPath);
    fs::current_path(here);
    // The plain file's name is taken by a folder: nothing replaces it.
    WriteFile(dir.file("f.txt.jvf"), Ref().container);
    fs::create_directory(dir.file("f.txt"));
    // A folder under the plain file's name makes the output step fail with kContainerDecompress,
    // and the folder stays in place.
    EXPECT_EQ(Decrypt(dir.file("f.txt.jvf"), *Holders()[0].pair).code, kContainerDecompress);
    EXPECT_TRUE(fs::is_directory(dir.file("f.txt")));
    EXPECT_EQ(Names(dir.path()), (Lines{"a.jv", "f.txt", "f.txt.jvf"}));
}

TEST(CryptoWithCert, AesOperationsUseTheContainerKey) {
    TempDir dir;
    const Key key = TestKey(12);
    const Bytes plain = MixedContent(70000, 12);
    WriteFile(dir.file("plain"), plain);
    juvtest::RecordingLog log;
    MCryptoWithCert container(log);
    // The AES operations below use the key given to this container's EncryptForRecipients, which
    // is why they run on the same object.
    ASSERT_EQ(container.EncryptForRecipients(dir.file("plain"), key, EntriesFor({&Holders()[0]}, key),
                                             Holders()[0].uid(), kLabels, {}),
              0);

    ASSERT_EQ(container.EncryptFileAes(dir.file("plain"), dir.file("enc")), 0);
    const Bytes encrypted = ReadFile(dir.file("enc"));
    // The output is a 16-byte IV plus the data padded by PKCS#7 to the next multiple of 16, a
    // whole extra block when the size is already a multiple. For 70000 bytes, a multiple of 16,
    // that is 16 + 70016 = 70032 = (70000 & ~15) + 32.
    EXPECT_EQ(encrypted.size(), (plain.size() & ~size_t{15}) + 32);
    EXPECT_TRUE(SameBytes(OpenSslCbc(false, key, encrypted), plain));
    ASSERT_EQ(container.DecryptFileAes(dir.file("enc"), dir.file("dec")), 0);
    EXPECT_TRUE(SameBytes(ReadFile(dir.file("dec")), plain));

    std::vector<uint8_t> buffer, back;
    ASSERT_EQ(container.EncryptBufferAes(plain, buffer), 0);
    EXPECT_TRUE(SameBytes(OpenSslCbc(false, key, buffer), plain));
    ASSERT_EQ(container.DecryptBufferAes(OpenSslCbc(true, key, plain), back), 0);
    EXPECT_TRUE(SameBytes(back, plain));
    // 15 bytes is not a whole number of blocks; 16 bytes holds only an IV with nothing after it.
    // Each failure gives its own code, and GetError keeps the last one.
    EXPECT_EQ(container.DecryptBufferAes(Bytes(15, 0), back), kAESCipherLength);
    EXPECT_EQ(container.DecryptBufferAes(Bytes(16, 0), back), kAESTooShort);
    EXPECT_EQ(container.GetError(), kAESTooShort);
}

TEST(CryptoWithCert, AppendFileAddsTheWholeSourceAndKeepsTheError) {
    TempDir dir;
    // 120007 bytes of seeded data are appended after the four bytes already in the target.
    const Bytes source = SeededBytes(2 * 60000 + 7, 13);
    WriteFile(dir.file("source"), source);
    WriteFile(dir.file("target"), AsBytes("head"));
    juvtest::RecordingLog log;
    MCryptoWithCert container(log);
    std::vector<uint8_t> out;
    // The earlier decryption failure is kept: a later successful AppendFile leaves GetError at
    // kAESCipherLength.
    ASSERT_EQ(container.DecryptBufferAes(Bytes(15, 0), out), kAESCipherLength);
    EXPECT_EQ(container.AppendFile(dir.file("source"), dir.file("target")), 0);
    EXPECT_TRUE(SameBytes(ReadFile(dir.file("target")), Concat(AsBytes("head"), source)));
    EXPECT_EQ(container.GetError(), kAESCipherLength);

    // A missing source or an unreachable target is refused with kContainerAppendFile, and the
    // target keeps the 4 + 120007 bytes it already had.
    EXPECT_EQ(container.AppendFile(dir.file("missing"), dir.file("target")), kContainerAppendFile);
    EXPECT_EQ(container.AppendFile(dir.file("source"), dir.file("no/such/target")), kContainerAppendFile);
    EXPECT_EQ(ReadFile(dir.file("target")).size(), 4 + source.size());
}

TEST(CryptoWithCert, TraceLinesMarkEachOperationAndEndOnlyOnSuccess) {
    pkitest::SettingsScope settings;
    TempDir dir;
    const Key key = TestKey(14);
    const auto entries = EntriesFor({&Holders()[0]}, key);
    WriteFile(dir.file("f.txt"), AsBytes("content"));
    WriteFile(dir.file("empty.txt"), {});
    MCryptoWithCert container(settings.Parameters());
    ContainerLabels labels;
    ContainerComment comment;
    uint32_t length = 0;
    std::vector<uint8_t> out;
    // Each step's expected lines are its Start and End pairs in order; container operations also
    // show the nested AES buffer steps they run. The empty files, the reader without an entry, the
    // failed decryptions and the failed append show only a Start line.
    const std::vector<std::pair<std::function<void()>, Lines>> steps = {
        {[&] { container.EncryptForRecipients(dir.file("f.txt"), key, entries, entries[0].uid, kLabels, {}); },
         {"Start 129", "Start 127", "End 127", "End 129"}},
        {[&] { container.DecryptForRecipient(dir.file("f.txt.jvf"), *Holders()[0].pair, labels, comment, length); },
         {"Start 130", "Start 128", "End 128", "End 130"}},
        {[&] { container.EncryptForRecipients(dir.file("empty.txt"), key, entries, entries[0].uid, kLabels, {}); },
         {"Start 129"}},
        {[&] { container.DecryptForRecipient(dir.file("empty.txt.jvf"), *Holders()[0].pair, labels, comment, length); },
         {"Start 130"}},
        {[&] { container.DecryptForRecipient(dir.file("f.txt.jvf"), *Holders()[1].pair, labels, comment, length); },
         {"Start 130"}},
        {[&] { container.EncryptFileAes(dir.file("f.txt"), dir.file("enc")); }, {"Start 125", "End 125"}},
        {[&] { container.DecryptFileAes(dir.file("f.txt"), dir.file("dec")); }, {"Start 126"}},
        {[&] { container.EncryptBufferAes(AsBytes("x"), out); }, {"Start 127", "End 127"}},
        {[&] { container.DecryptBufferAes(AsBytes("x"), out); }, {"Start 128"}},
        {[&] { container.AppendFile(dir.file("f.txt"), dir.file("enc")); }, {"Start 135", "End 135"}},
        {[&] { container.AppendFile(dir.file("missing"), dir.file("enc")); }, {"Start 135"}},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        // TakeLines returns the lines logged since the previous call, so each step is checked on
        // its own lines.
        steps[i].first();
        EXPECT_EQ(settings.TakeLines(), steps[i].second);
    }
}

TEST(CryptoWithCert, ErrorMessagesComeFromTheErrorTable) {
    TempDir dir;
    juvtest::RecordingLog log;
    MCryptoWithCert container(log);
    ContainerLabels labels;
    ContainerComment comment;
    uint32_t length = 0;
    // A missing container gives the reader's open error, and GetErrorMessage returns that error's
    // text from the error table with a trailing line break.
    container.DecryptForRecipient(dir.file("missing.jvf"), *Holders()[0].pair, labels, comment, length);
    EXPECT_EQ(container.GetErrorMessage(), "error: Incorrect key value (DF1)\n");
}

}  // namespace JUV_TEST_FILE
