// libFuzzer: any bytes as the authority's revocation list, read as a stored file and as the server's
// answer, against a root made from the Ed25519 fixture. A list that reads writes back into lines that
// read the same (but for a date before the year 1000, written unpadded); a list that verifies still
// verifies once stored and read back.
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pki/CRLClient.h"
#include "pki/CRLText.h"
#include "platform/LineFile.h"
#include "services/AuthorityRequest.h"
#include "support/TestSupport.h"

namespace {

struct World {
    World() {
        const juvtest::Bytes key = juvtest::ReadFile(JUV_FIXTURE_DIR "/ed25519.prv");
        if (pair.FromFileBytes(key) != 0) std::abort();
        root = pair.MakeCertificate(true);
        if (!root) std::abort();
    }
    juv::TKeyPairCert pair;
    std::unique_ptr<juv::TCertificate> root;
};

World& TheWorld() {
    static World world;
    return world;
}

bool SameList(const juv::CRLContents& a, const juv::CRLContents& b) {
    return a.entries == b.entries && a.date == b.date && a.issuerUID == b.issuerUID && a.signature == b.signature;
}

void CheckWrittenBack(const std::vector<std::string>& lines) {
    juv::CRLContents list;
    if (juv::ParseCRL(lines, list) != 0 || list.date.Parts().year < 1000) return;
    juv::CRLContents again;
    // RSA-4096 writes the signature whole.
    if (juv::ParseCRL(juv::CRLLines(list, juv::kAlgoRsa4096), again) != 0 || !SameList(list, again)) std::abort();
}

void CheckLoaded(const std::vector<std::string>& lines) {
    juv::TCertificate& root = *TheWorld().root;
    juv::TCRLClient read("");
    read.LoadLines(lines, root);
    const int32_t revoked = read.CheckRevoked(root, root);
    if (read.GetStatus() != 0) {
        if (revoked != juv::kCRLCompromised) std::abort();
        return;
    }
    if (revoked != 0 && revoked != juv::kCertRevoked) std::abort();
    juv::TCRLClient stored("");
    stored.LoadLines(juv::LineFileLines(juv::LineFileBytes(lines)), root);
    if (stored.GetStatus() != 0 || stored.GetEntries() != read.GetEntries() || stored.GetDate() != read.GetDate())
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    TheWorld();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const std::vector<std::string>& lines :
         {juv::LineFileLines(text), juv::StoredLines(juv::SplitAnswerLines(text))}) {
        CheckWrittenBack(lines);
        CheckLoaded(lines);
    }
    return 0;
}
