// The container reader on any bytes, on containers made from the input and then damaged, and the
// inner-header parser on any decrypted header: nothing crashes, and whatever the reader accepts is
// exactly the plain file that was written.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "crypto/FileIO.h"
#include "crypto/Random.h"
#include "pki/ContainerHeader.h"
#include "pki/CryptoWithCert.h"
#include "pki/Huffman.h"
#include "tests/support/QuietLog.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A fixed random source, restarted for every input, so that one input always makes the same container.
uint64_t randomState = 0;
bool Counter(uint8_t* out, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        randomState = randomState * 6364136223846793005u + 1442695040888963407u;
        out[i] = static_cast<uint8_t>(randomState >> 56);
    }
    return true;
}

Bytes ReadAll(const std::string& path) {
    juv::CFile file(path.c_str(), "rb");
    Bytes data(static_cast<size_t>(std::max<int64_t>(file.Size(), 0)));
    data.resize(file.ReadFull(data.data(), data.size()));
    return data;
}

void WriteAll(const std::string& path, const uint8_t* data, size_t n) {
    juv::CFile file(path.c_str(), "wb");
    if (!file || !file.WriteAll(data, n)) std::abort();
}

struct World {
    World() {
        char made[] = "/tmp/fuzz_container.XXXXXX";
        if (mkdtemp(made) == nullptr) std::abort();
        folder = made;
        if (reader.FromFileBytes(ReadAll(JUV_FIXTURE_DIR "/ed25519.prv")) != 0) std::abort();
        certificate = reader.MakeCertificate(false);
        if (!certificate) std::abort();
        key.fill(7);
    }
    ~World() { std::filesystem::remove_all(folder); }
    std::string folder;
    juv::TKeyPairCert reader;
    std::unique_ptr<juv::TCertificate> certificate;
    std::array<uint8_t, juv::kContainerKeyBytes> key{};
    juvtest::QuietLog log;
};

World& TheWorld() {
    static World world;
    return world;
}

int32_t Read(const std::string& path) {
    juv::MCryptoWithCert container(TheWorld().log);
    juv::ContainerLabels labels;
    juv::ContainerComment comment;
    uint32_t length = 0;
    const int32_t rc = container.DecryptForRecipient(path, TheWorld().reader, labels, comment, length);
    if (rc == 0 && length > juv::kContainerMaxComment) std::abort();
    return rc;
}

// The input as a container of its own.
void ReadRaw(const uint8_t* data, size_t size) {
    const std::string path = TheWorld().folder + "/raw.jvf";
    WriteAll(path, data, size);
    Read(path);
}

// A container of the input's tail for one to four entries (the reader among them), one byte of it
// flipped or the file cut where the input says; read back, it is refused or gives the tail unchanged.
void ReadDamaged(const uint8_t* data, size_t size) {
    if (size < 4) return;
    World& w = TheWorld();
    const std::string plainPath = w.folder + "/plain";
    WriteAll(plainPath, data + 4, size - 4);
    std::vector<juv::ContainerEntry> entries(1 + data[1] % 4);
    for (size_t i = 0; i < entries.size(); ++i) entries[i].uid = std::string(juv::kContainerUidChars, char('A' + i));
    juv::ContainerEntry& mine = entries[data[2] % entries.size()];
    mine.uid = w.reader.GetInfo().GetId();
    uint32_t wrapped = 0;
    if (w.certificate->Encrypt(w.key, "", mine.slot, &wrapped) != 0) std::abort();
    const Bytes comment(data[3] % 32, 'c');
    juv::MCryptoWithCert writer(w.log);
    if (writer.EncryptForRecipients(plainPath, w.key, entries, entries.back().uid, {1, 2, 3}, comment) != 0)
        std::abort();
    Bytes container = ReadAll(plainPath + ".jvf");
    const Bytes plain(data + 4, data + size);
    if (!container.empty()) {
        const size_t at = (size_t(data[2]) << 8 | data[3]) % container.size();
        if (data[1] & 0x80) {
            container.resize(at);
        } else {
            container[at] ^= static_cast<uint8_t>(data[1] | 1);
        }
    }
    WriteAll(plainPath + ".jvf", container.data(), container.size());
    unlink(plainPath.c_str());
    if (Read(plainPath + ".jvf") == 0 && ReadAll(plainPath) != (container.empty() ? Bytes{} : plain)) std::abort();
}

// The input as a decrypted inner header behind the right key digest, optionally with the stored length
// and the closing digest made to hold.
void ParseInner(const uint8_t* data, size_t size) {
    if (size < 1) return;
    const juv::ContainerDigest keyDigest = juv::Sha256(TheWorld().key);
    Bytes inner(keyDigest.begin(), keyDigest.end());
    inner.insert(inner.end(), data + 1, data + size);
    if ((data[0] & 1) != 0 && inner.size() >= 92) {
        inner[32] = static_cast<uint8_t>(inner.size() >> 8);
        inner[33] = static_cast<uint8_t>(inner.size());
        const juv::ContainerDigest digest = juv::Sha256(std::span(inner).first(inner.size() - 33));
        std::copy(digest.begin(), digest.end(), inner.end() - 32);
    }
    const uint16_t entries = inner.size() >= 60 ? static_cast<uint16_t>(inner[58] << 8 | inner[59]) : 0;
    juv::InnerHeaderFields fields;
    if (juv::ParseInnerHeader(inner, keyDigest, entries, std::string(24, 'A'), juv::ContainerDigest{}, fields) == 0 &&
        (fields.comment.size() > juv::kContainerMaxComment || fields.comment.data() < inner.data() ||
         fields.comment.data() + fields.comment.size() > inner.data() + inner.size()))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    juv::SetRandomSource(Counter);
    TheWorld();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    randomState = 1;
    switch (data[0] % 3) {
        case 0:
            ReadRaw(data + 1, size - 1);
            break;
        case 1:
            ReadDamaged(data, size);
            break;
        default:
            ParseInner(data, size);
            break;
    }
    return 0;
}
