/*
 * Signs and verifies session data as the master identity. Sign opens the own key pair with the
 * password, the settings' e-mail and the salt, then signs into a zero-filled buffer. Verify finds
 * the certificate by the same address and checks the signature against it.
 */
#include "pki/MasterSessionSigner.h"

#include <algorithm>

#include "pki/KeyAlgorithm.h"

namespace juv {

MasterSessionSigner::MasterSessionSigner(TCertManager& ownStore, TParameters& parameters)
    : store_(ownStore), parameters_(parameters) {}

int32_t MasterSessionSigner::Sign(std::string_view password, std::span<const uint8_t> data,
                                  std::vector<uint8_t>& signature) {
    signature.clear();
    const OpenedKeyPair pair = store_.OpenOwnKeyPair(password, parameters_.GetUserEmail(), parameters_.GetSalt());
    // A missing pair with no store error becomes kStoreNotFound.
    if (!pair) return store_.GetError() != 0 ? store_.GetError() : kStoreNotFound;
    // At least 128 bytes, so a shorter signature is followed by zeros.
    signature.assign(std::max<size_t>(kSessionSignatureBytes, SignatureBytes(pair->GetInfo().GetAlgorithm())), 0);
    if (const int32_t failure = pair->Sign(data, signature, false)) {
        signature.clear();
        return failure;
    }
    return 0;
}

int32_t MasterSessionSigner::Verify(std::span<const uint8_t> data, std::span<const uint8_t> signature, bool& valid) {
    valid = false;
    const std::unique_ptr<TCertificate> certificate = store_.GetCertificateByEmail(parameters_.GetUserEmail());
    // A store error is returned with valid false. A missing certificate gives 0 with valid false.
    if (store_.GetError() != 0) return store_.GetError();
    valid = certificate && certificate->VerifySignature(data, signature) == 0;
    return 0;
}

}  // namespace juv
