// A certificate store's view of the certificate authority: its root certificate, pinned by the
// deployment, and its revocation list. It judges a certificate signed by the authority (its issuer, which
// is the pinned root itself, the signature, the revocation list), and fetches and installs the
// root and the list from the maker's server, keeping the stored ones when what comes back is not
// trustworthy.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pki/CRLClient.h"
#include "platform/HttpClient.h"

namespace juv {

constexpr int32_t kIssuerNotFound = -11249;
constexpr int32_t kIssuerRevoked = -11251;
constexpr int32_t kChainBroken = -11252;
constexpr int32_t kNotPinnedRoot = -11260;
constexpr int32_t kCRLOlder = -11261;

// The files of a store's certificate folder.
inline constexpr std::string_view kRootFileName = "S_SecurityServerRoot.pub";
inline constexpr std::string_view kCRLFileName = "CRL.txt";

// The root's pin (JUV_AUTHORITY_PIN): the upper-case hexadecimal SHA-256 of the certificate text with
// its signature (the line of its ".pub" file without CR LF), each character reduced to its low 8 bits.
// "" when the certificate has no text.
std::string CertificatePin(TCertificate& certificate);
// Whether the certificate's pin is the deployment's (compared in either case).
bool IsPinnedRoot(TCertificate& certificate);
// folder + the identifier in upper case + ".pub": the file of a certificate in a store's folder.
std::string CertificateFilePath(const std::string& folder, std::string_view uid);

class TAuthorityClient {
public:
    // No root yet, and an unverified list whose file is crlPath.
    explicit TAuthorityClient(const std::string& crlPath);

    // Loads and verifies the list file with the root; the list's failure code becomes the error.
    void LoadCRL();
    // CheckRevoked of the list with the root.
    int32_t CheckRevocation(const TCertificate& certificate);
    TCertificate& GetCertificate() { return rootCert_; }
    TCRLClient& GetCRL() { return crl_; }
    // Installs the certificate as the root when it is the pinned one; else -11260 and the root stays.
    int32_t SetCertificate(TCertificate& certificate);

    // 0 or the first failure, in this order: the issuer, which must be the pinned root (the file of the
    // SUID in the folder missing or unusable -11249, a certificate other than the root -11252, the root
    // revoked -11251 or the list not trusted -11242, an unsigned certificate or a signature that does
    // not hold -11252), then the certificate's own validity (-11246, -11227), then its own revocation
    // (-11250, -11242). A certificate not signed by the authority is its own top: only its
    // self-signature, when it has one, is checked before its validity and revocation.
    int32_t VerifyCertificate(const TCertificate& certificate, const std::string& folder);

    // Asks the maker's server for the root ("IMPCER"); a root that is the pinned one is written to
    // folder + "S_SecurityServerRoot.pub". 0, or the code of what was refused: a text that is not a
    // certificate (the certificate's code), another root (-11260), a file not written. The client's
    // exceptions reach the caller; nothing is written then.
    int32_t DownloadRoot(const HttpClient& client, const std::string& folder);
    // The pinned root of the file at path becomes the root, and its copy under its own identifier in
    // the folder is written when it is missing or holds anything else. The file's code, or -11260.
    int32_t InstallRoot(const std::string& path, const std::string& folder);
    // Asks the maker's server for the list ("IMPCRL") and installs it as InstallCRL does.
    int32_t DownloadCRL(const HttpClient& client);
    // A list that verifies with the root and is not older than the verified stored one replaces the
    // list file and is loaded; else the file and the list held stay as they were and the code tells
    // why (-11248 no file at path, -11242 damaged or not signed by the root, -11261 older).
    int32_t InstallCRL(const std::string& path);

    int32_t GetError() const { return error_; }
    std::string GetErrorMessage() const;

private:
    int32_t Fail(int32_t code) { return error_ = code; }
    int32_t InstallCRLLines(const std::vector<std::string>& lines);
    int32_t CheckIssuer(TCertificate& certificate, const std::string& folder);
    int32_t CheckSigner(TCertificate& certificate, const std::string& folder);

    TCertificate rootCert_;
    TCRLClient crl_;
    int32_t error_ = 0;
};

}  // namespace juv
