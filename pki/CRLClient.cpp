/*
 * Holds the parsed revocation list, its verification status and the last error code. Load reads
 * the file and passes its lines to LoadLines, which parses them and stores the signature check's
 * result in status_. A failed read or parse empties the list and sets status_ to the failure code,
 * so CheckRevoked answers -11242 until a load verifies.
 */
#include "pki/CRLClient.h"

#include "platform/AsciiText.h"
#include "platform/LineFile.h"
#include "services/ErrorManagement.h"

namespace juv {

TCRLClient::TCRLClient(std::string path) : path_(std::move(path)) {}

// Setting status_ to the failure code keeps a later CheckRevoked on the emptied list from
// answering 0.
void TCRLClient::Reset(int32_t status) {
    list_ = CRLContents();
    status_ = status;
}

void TCRLClient::Load(TCertificate& authority) {
    error_ = 0;
    std::vector<std::string> lines;
    if (ReadLineFile(path_, lines)) {
        Reset(kCRLUnverified);
        error_ = kCRLMissing;
        return;
    }
    LoadLines(lines, authority);
}

void TCRLClient::LoadLines(const std::vector<std::string>& lines, TCertificate& authority) {
    error_ = 0;
    if (const int32_t code = ParseCRL(lines, list_)) {
        Reset(code);
        error_ = code;
        return;
    }
    Verify(authority);
    // status_ keeps the verification code itself, while error_ reports any failure as -11242.
    if (status_ != 0) error_ = kCRLCompromised;
}

int32_t TCRLClient::VerifySignature(TCertificate& authority) {
    error_ = 0;
    const std::string& authorityId = authority.GetInfoCert().GetId();
    if (authorityId.empty() || list_.issuerUID != authorityId) return kCRLCompromised;
    return authority.VerifySignature(CRLSignedForm(list_), list_.signature);
}

int32_t TCRLClient::CheckRevoked(const TCertificate& certificate, TCertificate& authority) {
    error_ = 0;
    const std::string& id = certificate.GetInfoCert().GetId();
    // An identifier is hexadecimal: its twin in the other letter case names the same certificate.
    for (const std::string& entry : list_.entries)
        if (id.size() == kIdChars && EqualsIgnoringAsciiCase(std::string_view(entry).substr(0, kIdChars), id))
            return VerifySignature(authority) == 0 ? kCertRevoked : kCRLCompromised;
    // No entry matched, so the answer is 0 only when the last load verified.
    return status_ != 0 ? kCRLCompromised : 0;
}

std::string TCRLClient::GetErrorMessage() const { return GetErrorText(error_); }

}  // namespace juv
