// Part of TCertManager (pki/CertManagement.h): the store's exchanges with the certificate authority about
// its own certificates: the signature of a new or renewed one, and the revocation of one its owner
// gives up.
#include "pki/CertManagement.h"

#include "pki/CertificateTable.h"
#include "pki/StoreFiles.h"
#include "platform/AsciiText.h"
#include "platform/SqliteDatabase.h"
#include "services/AuthorityRequest.h"
#include "services/OperationTrace.h"

namespace juv {

namespace {

constexpr int kTraceRequestSignature = 50;
constexpr int kTraceStoreSignedCertificate = 51;
constexpr int kTraceRevokeOwnCertificate = 73;
constexpr int kTraceRequestRevocation = 87;

constexpr std::string_view kRevocationWord = "REVMAI00";
constexpr std::string_view kServerRefused = "Err";

// The fields the holder chose and the authority must not change; dates as the text carries them.
bool SameIdentity(const TInfoCert& a, const TInfoCert& b) {
    return EqualsIgnoringAsciiCase(a.GetId(), b.GetId()) && a.GetFirstName() == b.GetFirstName() &&
           a.GetLastName() == b.GetLastName() && a.GetEmail() == b.GetEmail() &&
           a.GetValidFromText() == b.GetValidFromText() && a.GetValidToText() == b.GetValidToText() &&
           a.GetType() == b.GetType() && a.GetRights() == b.GetRights() && a.GetAlgorithm() == b.GetAlgorithm();
}

}  // namespace

int32_t TCertManager::RequestSignature(TCertificate& certificate, std::string_view request, const HttpClient& client) {
    error_ = 0;
    OperationTrace trace(log_, kTraceRequestSignature);
    const std::string text = certificate.ToString(false);
    if (certificate.GetError() != 0) return Fail(certificate.GetError());
    if (StoreSignedAnswer(AuthorityRequest(client, std::string(request) + text), &certificate) != 0) return error_;
    trace.End();
    return 0;
}

int32_t TCertManager::StoreSignedCertificate(std::string_view text) { return StoreSignedAnswer(text, nullptr); }

int32_t TCertManager::CheckSignedAnswer(TCertificate& answer, TCertificate& sent) {
    if (!SameIdentity(answer.GetInfoCert(), sent.GetInfoCert()) || !answer.SamePublicKey(sent))
        return Fail(kStoreAnswerMismatch);
    if (!CarriesAuthoritySignature(answer)) return Fail(kStoreNotSignedByAuthority);
    return 0;
}

// The answer must be the own certificate of its UID (the one sent, when known) signed by the
// authority; the row update checks the signature through the chain to the pinned root.
int32_t TCertManager::StoreSignedAnswer(std::string_view text, TCertificate* sent) {
    error_ = 0;
    OperationTrace trace(log_, kTraceStoreSignedCertificate);
    TCertificate answer;
    if (answer.FromString(text) != 0) return Fail(answer.GetError());
    const std::string uid = answer.GetInfoCert().GetId();
    const int32_t index = GetIndexByUID(uid);
    if (error_ != 0) return error_;
    const bool own = index >= 0 && IsOwn(index);
    if (error_ != 0) return error_;
    if (!own) return Fail(kStoreNotFound);
    const std::unique_ptr<TCertificate> stored = RowCertificate(index);
    if (!stored) return error_;
    if (CheckSignedAnswer(answer, sent != nullptr ? *sent : *stored) != 0) return error_;
    try {
        // The row and the file change together: a file that cannot be replaced undoes the row.
        SqliteTransaction transaction = table_->Transaction();
        if (UpdateCertificate(answer) != 0) return error_;
        if (answer.SaveToFile(CertificateFilePath(certFolder_, uid)) != 0) return Fail(answer.GetError());
        transaction.Commit();
    } catch (const SqliteError&) {
        return Fail(kStoreQuery);
    }
    trace.End();
    return 0;
}

int32_t TCertManager::RequestRevocation(std::string_view email, const HttpClient& client) {
    error_ = 0;
    OperationTrace trace(log_, kTraceRequestRevocation);
    const std::string machineId = machineId_.GetMachineId();
    const std::string answer = AuthorityRequest(client, std::string(kRevocationWord) + machineId + std::string(email));
    // Only an answer that says so counts: an empty one may be a page the server never finished.
    if (answer.empty() || answer == kServerRefused) return Fail(kRevocationRefused);
    trace.End();
    return 0;
}

int32_t TCertManager::RevokeOwnCertificate(std::string_view email, const HttpClient& client) {
    error_ = 0;
    OperationTrace trace(log_, kTraceRevokeOwnCertificate);
    const std::unique_ptr<TCertificate> certificate = OwnCertificate(email);
    if (!certificate) return error_;
    // Only a list that names the certificate makes it revoked already; one that cannot be trusted must
    // not stand in the way of a revocation.
    if (authority_.CheckRevocation(*certificate) == kCertRevoked) return Fail(kStoreAlreadyRevoked);
    // Marked first: the owner gave it up whatever the server answers.
    const int32_t index = GetOwnIndexByEmail(email);
    if (error_ != 0 || SetValidity(index, kCertRevoked) != 0 || RequestRevocation(email, client) != 0) return error_;
    trace.End();
    return 0;
}

}  // namespace juv
