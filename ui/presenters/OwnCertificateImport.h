// How the add-account dialog has the user's own certificate for an address imported with its
// private-key file: the certificate import box in its own-certificate mode, which also adds the
// address-book entry.
#pragma once

#include <string>

namespace juv {

class OwnCertificateImport {
public:
    virtual ~OwnCertificateImport() = default;
    // Shows the import box modally for the address; true when the certificate was imported.
    virtual bool ImportOwnCertificate(const std::string& address) = 0;
};

}  // namespace juv
