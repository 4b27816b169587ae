// Any input either fails to read as a certificate or key-pair text, or reads into an object whose own
// text reads back into the same text: the readers never crash, and never accept what they cannot write,
// but for a date before the year 1000, which is read from four positions and written unpadded.
#include <cstdlib>
#include <string>
#include <string_view>

#include "pki/Certificate.h"
#include "pki/KeyPairCert.h"

namespace {

bool DatesWriteBackWhole(const juv::TInfoCert& info) {
    return info.GetValidFrom()->Parts().year >= 1000 && info.GetValidTo()->Parts().year >= 1000;
}

void CertificateRoundTrip(std::string_view text) {
    juv::TCertificate certificate;
    if (certificate.FromString(text) != 0 || !DatesWriteBackWhole(certificate.GetInfoCert())) return;
    const std::string written = certificate.ToString(true);
    juv::TCertificate again;
    if (certificate.GetError() != 0 || again.FromString(written) != 0 || again.ToString(true) != written) std::abort();
}

void KeyPairRoundTrip(juv::TKeyPairCert& pair) {
    if (!DatesWriteBackWhole(pair.GetInfo())) return;
    const juv::SecureText written = pair.ToText();
    juv::TKeyPairCert again;
    if (pair.GetError() != 0 || again.FromText(written) != 0 || again.ToText() != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CertificateRoundTrip(text);
    juv::TKeyPairCert fromText;
    if (fromText.FromText(text) == 0) KeyPairRoundTrip(fromText);
    juv::TKeyPairCert fromFile;
    if (size > 0 && fromFile.FromFileBytes({data, size}) == 0) KeyPairRoundTrip(fromFile);
    return 0;
}
