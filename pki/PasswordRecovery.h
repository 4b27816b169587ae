// The password-recovery files of the Parameters folder: the maker's recovery certificate
// ("RecoverKey.pub", fetched with "IMPREC") and the master store's password key wrapped for it
// ("Recover.txt": one line of 320 upper-case hexadecimal characters, the 160-byte wrap output with its
// unused end zero). A password reset sends that line to the maker, who alone can unwrap it and mail the
// key back. Written whenever the master password is chosen, changed or reset.
#pragma once

#include <cstdint>
#include <string_view>

#include "pki/CertManagement.h"
#include "platform/HttpClient.h"
#include "platform/StagedFiles.h"
#include "services/Parameters.h"

namespace juv {

inline constexpr std::string_view kRecoveryCertificateFileName = "RecoverKey.pub";
inline constexpr std::string_view kRecoveryFileName = "Recover.txt";

// Whether a recovery certificate may receive the password key: signed by the authority through a chain
// that ends at the pinned root (the master store's), valid and not revoked, and an Edwards-curve
// certificate, whose wrap fits the line. 0, -11257 (not signed by the authority), the chain's code, or
// -11259 (another algorithm).
int32_t CheckRecoveryCertificate(TCertificate& certificate, TCertManager& masterStore);

// Fetches the recovery certificate and writes it to RecoverKey.pub (replacing the file whole) once
// CheckRecoveryCertificate accepts it; else nothing is written and the code is returned (a text that is
// not a certificate gives its code). The client's exceptions reach the caller.
int32_t DownloadRecoveryKey(TParameters& parameters, TCertManager& masterStore, const HttpClient& client);

// Writes Recover.txt: the master store's DeriveKey of the password and the salt, its 64 characters
// taken as bytes, wrapped for the certificate read back from RecoverKey.pub, which must pass
// CheckRecoveryCertificate. Any failure throws Exception with its text and leaves Recover.txt as it
// was. With staged files, the new Recover.txt is staged and replaces the old one at their commit.
void WrapRecoveryKey(TParameters& parameters, TCertManager& masterStore, std::string_view password,
                     StagedFiles* staged = nullptr);

// Downloads the recovery certificate (a refusal throws Exception with its text; the client's exceptions
// pass through), then WrapRecoveryKey.
void WriteRecoveryFile(TParameters& parameters, TCertManager& masterStore, std::string_view password,
                       const HttpClient& client, StagedFiles* staged = nullptr);

}  // namespace juv
