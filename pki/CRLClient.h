// A certificate store's copy of the authority's revocation list ("CRL.txt"): it reads the file,
// verifies its signature against the authority's root certificate, and tells whether a certificate is
// on it. The list is trusted only while its signature holds: before a verified load, and after a load
// that failed, every check answers -11242.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pki/CRLText.h"

namespace juv {

constexpr int32_t kCRLMissing = -11248;
constexpr int32_t kCertRevoked = -11250;
constexpr int32_t kCRLUnverified = -11253;

class TCRLClient {
public:
    explicit TCRLClient(std::string path);

    // Reads the file at the path and verifies it with the authority certificate. A file that cannot be
    // read gives -11248 and an empty unverified list; lines that break the format -11242 and an empty
    // list that fails every check; a signature that does not hold -11242.
    void Load(TCertificate& authority);
    // The same over lines already read.
    void LoadLines(const std::vector<std::string>& lines, TCertificate& authority);

    // 0 when the list's signature holds under the authority certificate; -11242 when the list's issuer
    // is not that certificate; else the certificate's verification code.
    int32_t VerifySignature(TCertificate& authority);
    void Verify(TCertificate& authority) { status_ = VerifySignature(authority); }
    // -11250 when an entry starts with the certificate's identifier (in either letter case) and the list
    // verifies now, -11242 when it does not; 0 for a certificate not on a verified list.
    int32_t CheckRevoked(const TCertificate& certificate, TCertificate& authority);

    const std::string& GetPath() const { return path_; }
    int32_t GetStatus() const { return status_; }
    size_t GetCount() const { return list_.entries.size(); }
    const std::vector<std::string>& GetEntries() const { return list_.entries; }
    const DateTime& GetDate() const { return list_.date; }
    const std::string& GetIssuerUID() const { return list_.issuerUID; }
    int32_t GetError() const { return error_; }
    std::string GetErrorMessage() const;

private:
    void Reset(int32_t status);

    std::string path_;
    CRLContents list_;
    int32_t status_ = kCRLUnverified;
    int32_t error_ = 0;
};

}  // namespace juv
