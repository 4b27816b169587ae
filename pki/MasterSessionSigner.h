// The password session's signer: the master identity of the own store "JUVCert", found by the e-mail
// address of the settings file, signs with its key pair (opened with the password and the salt) and
// verifies with its certificate.
#pragma once

#include "pki/CertManagement.h"
#include "services/Parameters.h"
#include "services/SessionSigner.h"

namespace juv {

// The signature buffer of the session file: an Edwards signature is followed by zero bytes up to it.
constexpr size_t kSessionSignatureBytes = 128;

class MasterSessionSigner : public SessionSigner {
public:
    // Both must outlive the signer.
    MasterSessionSigner(TCertManager& ownStore, TParameters& parameters);

    // The store's code when the key pair does not open (-11255 when the address has no key file), or
    // the key pair's. An RSA signature longer than 128 bytes takes its own length.
    int32_t Sign(std::string_view password, std::span<const uint8_t> data, std::vector<uint8_t>& signature) override;
    int32_t Verify(std::span<const uint8_t> data, std::span<const uint8_t> signature, bool& valid) override;

private:
    TCertManager& store_;
    TParameters& parameters_;
};

}  // namespace juv
