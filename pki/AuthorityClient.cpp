/*
 * Judges certificates against the authority's root, which must match the deployment's pin, and
 * keeps the root and the revocation list current. SetCertificate or InstallRoot sets the root.
 * LoadCRL and every list install verify the list against whatever rootCert_ holds at that moment,
 * so the root must come first. VerifyCertificate checks the signer, then validity, then
 * revocation. DownloadCRL and InstallCRL both end in InstallCRLLines, which refuses an older list.
 * Most public methods reset error_, and Fail records a code while returning it.
 */
#include "pki/AuthorityClient.h"

#include "pki/CertificateText.h"
#include "pki/KeyAlgorithm.h"
#include "pki/StoreFiles.h"
#include "platform/AsciiText.h"
#include "platform/Deployment.h"
#include "platform/LineFile.h"
#include "platform/Text.h"
#include "services/AuthorityRequest.h"
#include "services/ErrorManagement.h"

namespace juv {

namespace {

bool HoldsPinnedRoot(const std::string& path) {
    TCertificate stored;
    return stored.LoadFromFile(path) == 0 && IsPinnedRoot(stored);
}

bool IsSignedBy(TCertificate& certificate, TCertificate& signer) {
    // An unsigned certificate fails here. SignedForm's error is checked before the signer's key is
    // asked to verify.
    if (certificate.IsUnsigned()) return false;
    const std::vector<uint8_t> form = certificate.SignedForm();
    return certificate.GetError() == 0 && signer.VerifySignature(form, certificate.GetSignature()) == 0;
}

}  // namespace

std::string CertificatePin(TCertificate& certificate) {
    const std::string text = certificate.ToString(true);
    // Any failure along the way gives "", which IsPinnedRoot refuses.
    if (certificate.GetError() != 0 || text.empty()) return "";
    uint8_t digest[32];
    if (SignatureDigest(LowBytes(text), digest) != 0) return "";
    std::string hex;
    AppendHex(digest, hex);
    return hex;
}

bool IsPinnedRoot(TCertificate& certificate) {
    const std::string pin = CertificatePin(certificate);
    // The deployment pin is upper-cased before comparing, so a pin configured in lower case still
    // matches. An empty computed pin is refused before any comparison.
    return !pin.empty() && pin == AsciiUpper(GetDeploymentValue(Deployment::AuthorityPin));
}

std::string CertificateFilePath(const std::string& folder, std::string_view uid) {
    // Folder "/c/" and uid "ab12" give "/c/AB12.pub".
    return folder + AsciiUpper(uid) + ".pub";
}

TAuthorityClient::TAuthorityClient(const std::string& crlPath) : crl_(crlPath) {}

void TAuthorityClient::LoadCRL() {
    error_ = 0;
    // The list is verified with rootCert_ as it stands now, so the root must be set first.
    crl_.Load(rootCert_);
    error_ = crl_.GetError();
}

int32_t TAuthorityClient::CheckRevocation(const TCertificate& certificate) {
    error_ = 0;
    // Unlike LoadCRL, the result is returned and not kept in error_.
    return crl_.CheckRevoked(certificate, rootCert_);
}

int32_t TAuthorityClient::SetCertificate(TCertificate& certificate) {
    error_ = 0;
    if (!IsPinnedRoot(certificate)) return Fail(kNotPinnedRoot);
    rootCert_.Assign(certificate);
    return 0;
}

// The authority signs every certificate with its root and has no intermediate issuers: the issuer named
// by the SUID must be the pinned root, from its file in the folder, not revoked, and its key must verify
// the certificate's signature. Anyone else the root signed cannot sign in the authority's name.
int32_t TAuthorityClient::CheckIssuer(TCertificate& certificate, const std::string& folder) {
    // The SUID names the issuer's file: SUID "ab12" opens AB12.pub, whose identifier must then
    // equal it when case is ignored.
    const std::string& suid = certificate.GetInfoCert().GetAuthorityId();
    TCertificate issuer;
    if (issuer.LoadFromFile(CertificateFilePath(folder, suid)) != 0 || issuer.GetInfoCert().GetId().empty())
        return kIssuerNotFound;
    if (!IsPinnedRoot(issuer) || !EqualsIgnoringAsciiCase(issuer.GetInfoCert().GetId(), suid)) return kChainBroken;
    // Only a revoked issuer or an untrusted list stops here; any other result goes on to the
    // signature check.
    switch (CheckRevocation(issuer)) {
        case kCertRevoked:
            return kIssuerRevoked;
        case kCRLCompromised:
            return kCRLCompromised;
        default:
            break;
    }
    return IsSignedBy(certificate, issuer) ? 0 : kChainBroken;
}

// A certificate outside the authority is its own top: only its self-signature, when it has one, counts.
int32_t TAuthorityClient::CheckSigner(TCertificate& certificate, const std::string& folder) {
    if (certificate.GetInfoCert().GetAuthorityType() == kSignedByRoot) return CheckIssuer(certificate, folder);
    return (certificate.IsUnsigned() || IsSignedBy(certificate, certificate)) ? 0 : kChainBroken;
}

int32_t TAuthorityClient::VerifyCertificate(const TCertificate& certificate, const std::string& folder) {
    error_ = 0;
    // A copy is made because CheckValidity and CheckSigner take a non-const certificate. Validity
    // is read first but reported only after the signer passes, so an expired certificate with a
    // broken chain gives kChainBroken.
    TCertificate copy;
    copy.Assign(certificate);
    const int32_t validity = copy.CheckValidity();
    if (const int32_t code = CheckSigner(copy, folder)) return code;
    const int32_t revoked = CheckRevocation(certificate);
    // A validity failure outranks the revocation result.
    return validity != 0 ? validity : revoked;
}

int32_t TAuthorityClient::DownloadRoot(const HttpClient& client, const std::string& folder) {
    error_ = 0;
    const std::string text = AuthorityRequest(client, "IMPCER");
    TCertificate root;
    // The answer must parse and be the pinned root. It is saved under kRootFileName, and rootCert_
    // is left as it was.
    if (root.FromString(text) != 0) return Fail(root.GetError());
    if (!IsPinnedRoot(root)) return Fail(kNotPinnedRoot);
    if (root.SaveToFile(folder + std::string(kRootFileName)) != 0) return Fail(root.GetError());
    return 0;
}

int32_t TAuthorityClient::InstallRoot(const std::string& path, const std::string& folder) {
    error_ = 0;
    TCertificate root;
    if (root.LoadFromFile(path) != 0) return Fail(root.GetError());
    if (!IsPinnedRoot(root)) return Fail(kNotPinnedRoot);
    const std::string copy = CertificateFilePath(folder, root.GetInfoCert().GetId());
    // The copy is rewritten only when it does not already hold the pinned root. SetCertificate
    // cannot refuse next, since the pin was checked above.
    if (!HoldsPinnedRoot(copy) && root.SaveToFile(copy) != 0) return Fail(root.GetError());
    return SetCertificate(root);
}

int32_t TAuthorityClient::DownloadCRL(const HttpClient& client) {
    error_ = 0;
    const std::string text = AuthorityRequest(client, "IMPCRL");
    // Checked as the file will read back once written.
    return InstallCRLLines(StoredLines(SplitAnswerLines(text)));
}

int32_t TAuthorityClient::InstallCRL(const std::string& path) {
    error_ = 0;
    std::vector<std::string> lines;
    // A nonzero result from ReadLineFile means the file could not be read.
    if (ReadLineFile(path, lines)) return Fail(kCRLMissing);
    return InstallCRLLines(lines);
}

int32_t TAuthorityClient::InstallCRLLines(const std::vector<std::string>& lines) {
    // The candidate is a separate list on the same path, so a rejected one leaves crl_ untouched.
    TCRLClient candidate(crl_.GetPath());
    candidate.LoadLines(lines, rootCert_);
    if (candidate.GetError() != 0) return Fail(candidate.GetError());
    // A replayed older list could bring back a certificate revoked since.
    TCRLClient stored(crl_.GetPath());
    stored.Load(rootCert_);
    // The stored list counts only when it loaded with status 0. A list with an equal date is
    // accepted; only a strictly older one is refused.
    if (stored.GetStatus() == 0 && candidate.GetDate() < stored.GetDate()) return Fail(kCRLOlder);
    // After writing, the held list is reloaded from the file, and that load's result is what gets
    // returned.
    if (WriteLineFile(crl_.GetPath(), lines)) return Fail(kCertFileFailed);
    LoadCRL();
    return error_;
}

std::string TAuthorityClient::GetErrorMessage() const { return GetErrorText(error_); }

}  // namespace juv
