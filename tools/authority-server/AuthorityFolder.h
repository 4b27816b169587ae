// The authority's own folder: its root key pair ("root.prv", the key-pair file's plain bytes, 0600)
// and self-signed root certificate ("root.pub"), made on first start, and the signed revocation list
// it serves ("CRL.txt", in the format the program's stores keep), issued empty on first start. The
// folder is 0700. Whatever cannot be read or made throws std::runtime_error.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pki/Certificate.h"
#include "pki/KeyPairCert.h"

namespace juv {

class AuthorityFolder {
public:
    explicit AuthorityFolder(std::string folder);

    // The root certificate's text, and its pin (the value of JUV_AUTHORITY_PIN that trusts it).
    const std::string& RootText() const { return rootText_; }
    const std::string& Pin() const { return pin_; }
    // The lines of the list file as they stand.
    std::vector<std::string> RevocationList() const;
    // Signs a list of these entries, dated now, and makes it the list file.
    void IssueRevocationList(const std::vector<std::string>& entries);

private:
    void MakeRoot();
    void LoadRoot();

    std::string folder_;
    TKeyPairCert rootKey_;
    std::unique_ptr<TCertificate> root_;
    std::string rootText_;
    std::string pin_;
};

}  // namespace juv
