// The encrypted file container for three recipients beside GnuPG on the same 100 MB file of mixed
// content (bench/BenchSupport.h). Ours: a fresh key wrapped for the Ed25519, Ed511187 and RSA-2048
// fixture certificates (tests/pki/fixtures), then the container written; reading unwraps the Ed25519
// slot and writes the plain file. GnuPG: `gpg --encrypt` to three keys and `gpg --decrypt`, in a
// throw-away home made here, its keys generated at start (ed25519 with a cv25519 encryption subkey, no
// passphrase). Both read and write files in the same temporary folder; every output is checked
// against the plain file before the timings. The last lines give the throughput ratios.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/BenchWorld.h"
#include "crypto/Random.h"
#include "pki/CryptoWithCert.h"
#include "tests/support/QuietLog.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
const size_t kSize = juvbench::Size(100u << 20, 1u << 20);
constexpr int kRecipients = 3;
const std::string kFixtures = std::string(JUV_SOURCE_DIR) + "/tests/pki/fixtures/";

void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Holder {
    juv::TKeyPairCert pair;
    std::unique_ptr<juv::TCertificate> certificate;
    explicit Holder(const std::string& name)
        : certificate(std::make_unique<juv::TCertificate>(kFixtures + name + ".pub")) {
        if (pair.FromFileBytes(ReadBytes(kFixtures + name + ".prv")) != 0 || certificate->GetError() != 0)
            throw std::runtime_error("cannot read the fixture " + name);
    }
};

// The folder, the plain file, our holders and the GnuPG home with its keys; removed at the end.
class World {
public:
    World() : folder_("container") {
        juvbench::WriteMixedFile(Plain(), kSize);
        for (const char* name : {"ed25519", "ed511187", "rsa2048"}) holders_.push_back(std::make_unique<Holder>(name));
        fs::create_directory(Home());
        fs::permissions(Home(), fs::perms::owner_all);
        for (int i = 1; i <= kRecipients; ++i)
            Run(Gpg() + " --passphrase '' --pinentry-mode loopback --quick-gen-key 'Bench Recipient " +
                std::to_string(i) + " <" + Recipient(i) + ">' future-default default never");
    }
    ~World() { std::system(("gpgconf --homedir '" + Home() + "' --kill gpg-agent 2>/dev/null").c_str()); }

    std::string Path(const std::string& name) const { return folder_.File(name); }
    std::string Plain() const { return Path("plain.bin"); }
    std::string Home() const { return Path("gnupg"); }
    std::string Gpg() const { return "gpg --homedir '" + Home() + "' --batch --yes --quiet"; }
    static std::string Recipient(int i) { return "bench" + std::to_string(i) + "@example.org"; }
    const std::vector<std::unique_ptr<Holder>>& Holders() const { return holders_; }

private:
    juvbench::ScratchFolder folder_;
    std::vector<std::unique_ptr<Holder>> holders_;
};

World& TheWorld() {
    static World world;
    return world;
}

// What the mail layer does for one file: a fresh key, wrapped for every holder, then the container.
void OurEncrypt(const std::string& plainPath) {
    std::array<uint8_t, juv::kContainerKeyBytes> key{};
    if (juv::RandomBytes(key.size(), key.data()) != 0) throw std::runtime_error("random source");
    std::vector<juv::ContainerEntry> entries;
    for (const auto& holder : TheWorld().Holders()) {
        juv::ContainerEntry& entry = entries.emplace_back();
        entry.uid = holder->pair.GetInfo().GetId();
        uint32_t length = 0;
        if (holder->certificate->Encrypt(key, "", entry.slot, &length) != 0) throw std::runtime_error("wrap");
    }
    juvtest::QuietLog log;
    juv::MCryptoWithCert container(log);
    if (container.EncryptForRecipients(plainPath, key, entries, entries.back().uid, {}, {}) != 0)
        throw std::runtime_error("container: " + container.GetErrorMessage());
}

void OurDecrypt(const std::string& containerPath) {
    juvtest::QuietLog log;
    juv::MCryptoWithCert container(log);
    juv::ContainerLabels labels;
    juv::ContainerComment comment;
    uint32_t length = 0;
    if (container.DecryptForRecipient(containerPath, TheWorld().Holders()[0]->pair, labels, comment, length) != 0)
        throw std::runtime_error("container: " + container.GetErrorMessage());
}

void GpgEncrypt(const std::string& plainPath, const std::string& output) {
    std::string command = TheWorld().Gpg() + " --trust-model always --output '" + output + "'";
    for (int i = 1; i <= kRecipients; ++i) command += " --recipient " + World::Recipient(i);
    Run(command + " --encrypt '" + plainPath + "'");
}

void GpgDecrypt(const std::string& input, const std::string& output) {
    Run(TheWorld().Gpg() + " --output '" + output + "' --decrypt '" + input + "'");
}

// Both sides' outputs give back the plain file before anything is timed.
void CheckRoundTrips() {
    const World& w = TheWorld();
    const Bytes plain = ReadBytes(w.Plain());
    OurEncrypt(w.Plain());
    fs::copy_file(w.Plain() + ".jvf", w.Path("ours.bin.jvf"));
    OurDecrypt(w.Path("ours.bin.jvf"));
    GpgEncrypt(w.Plain(), w.Path("plain.bin.gpg"));
    GpgDecrypt(w.Path("plain.bin.gpg"), w.Path("gpg.bin"));
    if (ReadBytes(w.Path("ours.bin")) != plain || ReadBytes(w.Path("gpg.bin")) != plain)
        throw std::runtime_error("a round trip lost the content");
    std::printf("sizes on %zu MB: container %.3f, gpg %.3f of the plain file\n", kSize >> 20,
                double(fs::file_size(w.Plain() + ".jvf")) / double(kSize),
                double(fs::file_size(w.Path("plain.bin.gpg"))) / double(kSize));
}

template <class Operation>
void Timed(benchmark::State& state, Operation operation) {
    for (auto _ : state) operation();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_OursEncrypt(benchmark::State& state) {
    Timed(state, [] { OurEncrypt(TheWorld().Plain()); });
}
void BM_OursDecrypt(benchmark::State& state) {
    Timed(state, [] { OurDecrypt(TheWorld().Path("ours.bin.jvf")); });
}
void BM_GpgEncrypt(benchmark::State& state) {
    Timed(state, [] { GpgEncrypt(TheWorld().Plain(), TheWorld().Path("plain.bin.gpg")); });
}
void BM_GpgDecrypt(benchmark::State& state) {
    Timed(state, [] { GpgDecrypt(TheWorld().Path("plain.bin.gpg"), TheWorld().Path("gpg.bin")); });
}

void Repeated(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(juvbench::Repeats(3));
}

BENCHMARK(BM_OursEncrypt)->Name("Ours/Encrypt")->Apply(Repeated);
BENCHMARK(BM_GpgEncrypt)->Name("gpg/Encrypt")->Apply(Repeated);
BENCHMARK(BM_OursDecrypt)->Name("Ours/Decrypt")->Apply(Repeated);
BENCHMARK(BM_GpgDecrypt)->Name("gpg/Decrypt")->Apply(Repeated);

}  // namespace

int main(int argc, char** argv) {
    CheckRoundTrips();
    return juvbench::RunWithRatios(argc, argv, {"Container for 3 recipients, 100 MB of mixed content", "gpg"});
}
