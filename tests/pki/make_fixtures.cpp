// Writes the reference key pairs and self-signed certificates of tests/pki/fixtures/, one of each
// algorithm, with names outside ASCII (within Windows-1252, the files' code page) and twenty years of
// validity: <algorithm>.prv holds the key-pair text as the key file encrypts it, <algorithm>.pub the
// certificate file. Run once (in a Release build: RSA-4096 generation is slow under the sanitizers)
// with the fixtures folder as argument; the tests read the committed output.
#include <cstdio>
#include <string>
#include <vector>

#include "crypto/FileIO.h"
#include "pki/KeyPairCert.h"

using namespace juv;

namespace {

struct Identity {
    const char* file;
    int32_t algorithm;
    const char* firstName;
    const char* lastName;
    const char* email;
    int32_t type;
};

const std::vector<Identity> kIdentities = {
    {"ed25519", kAlgoEd25519, "Zoë", "Ménard-Brûlé", "zoe.menard@example.org", kHuman},
    {"ed511187", kAlgoEd511187, "François", "Ødegård", "francois@example.net", kHuman},
    {"rsa2048", kAlgoRsa2048, "", "Œuvre Machine €", "robot@example.com", kMachine},
    {"rsa3072", kAlgoRsa3072, "Ana", "Núñez", "ana.nunez@example.es", kHuman},
    {"rsa4096", kAlgoRsa4096, "Jürgen", "Groß", "juergen@example.de", kHuman},
};

bool Write(const std::string& path, const uint8_t* data, size_t size) {
    CFile file(path.c_str(), "wb");
    return file && file.WriteAll(data, size);
}

bool MakeFixture(const std::string& folder, const Identity& id) {
    TInfoCert record;
    record.SetValidFrom(*DateTime::FromParts(2025, 6, 1, 8, 30, 0));
    record.SetValidTo(*DateTime::FromParts(2045, 6, 1, 8, 30, 0));
    record.SetNames(id.firstName, id.lastName, id.email);
    const std::string uid = record.GenerateId();
    if (record.SetId(uid) != 0 || record.SetAuthorityId(uid) != 0) return false;
    record.SetType(id.type);
    record.SetRights(kRightsBoth);
    record.SetAlgorithm(id.algorithm);
    record.SetAuthorityAlgorithm(id.algorithm);
    TKeyPairCert pair(record, true);
    if (pair.GetError() != 0) return false;
    const SecureBytes keyFile = pair.ToFileBytes();
    const auto certificate = pair.MakeCertificate(true);
    return pair.GetError() == 0 && certificate &&
           Write(folder + "/" + id.file + ".prv", keyFile.data(), keyFile.size()) &&
           certificate->SaveToFile(folder + "/" + id.file + ".pub") == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FIXTURES_FOLDER\n", argv[0]);
        return 2;
    }
    for (const Identity& id : kIdentities) {
        if (!MakeFixture(argv[1], id)) {
            std::fprintf(stderr, "%s failed\n", id.file);
            return 1;
        }
    }
    return 0;
}
