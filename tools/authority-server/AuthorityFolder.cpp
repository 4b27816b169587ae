#include "AuthorityFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "crypto/FileIO.h"
#include "pki/AuthorityClient.h"
#include "pki/CRLText.h"
#include "platform/DataRoot.h"
#include "platform/LineFile.h"

namespace juv {

namespace {

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

void Check(int32_t code, const std::string& what) {
    if (code != 0) Fail(what + " (code " + std::to_string(code) + ")");
}

// Created, never replaced: a root key written over would orphan every certificate it signed.
void WriteNewPrivateFile(const std::string& path, const SecureBytes& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) Fail("cannot create " + path);
    CFile file(::fdopen(fd, "wb"));
    if (!file) {
        ::close(fd);
        Fail("cannot write " + path);
    }
    if (!file.WriteAll(bytes.data(), bytes.size()) || !file.Close()) Fail("cannot write " + path);
}

SecureBytes ReadPrivateFile(const std::string& path) {
    CFile file(path.c_str(), "rb");
    const int64_t size = file ? file.Size() : -1;
    if (size < 0 || size > 1 << 20) Fail("cannot read " + path);
    SecureBytes bytes(static_cast<size_t>(size));
    if (file.ReadFull(bytes.data(), bytes.size()) != bytes.size()) Fail("cannot read " + path);
    return bytes;
}

}  // namespace

AuthorityFolder::AuthorityFolder(std::string folder) : folder_(std::move(folder)) {
    if (!folder_.ends_with('/')) folder_ += '/';
    bool created = false;
    if (CreatePrivateFolder(folder_, created)) Fail("cannot create the folder " + folder_);
    if (std::filesystem::exists(folder_ + "root.prv"))
        LoadRoot();
    else
        MakeRoot();
    rootText_ = root_->ToString(true);
    pin_ = CertificatePin(*root_);
    if (!std::filesystem::exists(folder_ + std::string(kCRLFileName))) IssueRevocationList({});
}

void AuthorityFolder::MakeRoot() {
    TInfoCert record;
    Check(record.NewIdentity("Juvelane", "Authority", "authority@juvelane.example", kMachine, kRightsSignature,
                             kAlgoEd25519),
          "cannot make the root identity");
    record.SetValidTo(record.GetValidFrom()->AddYears(20));
    TKeyPairCert pair(record, true);
    Check(pair.GetError(), "cannot make the root key pair");
    root_ = pair.MakeCertificate(true);
    Check(pair.GetError(), "cannot make the root certificate");
    WriteNewPrivateFile(folder_ + "root.prv", pair.ToFileBytes());
    Check(root_->SaveToFile(folder_ + "root.pub"), "cannot write the root certificate");
    Check(rootKey_.FromFileBytes(pair.ToFileBytes()), "cannot keep the root key pair");
}

void AuthorityFolder::LoadRoot() {
    Check(rootKey_.FromFileBytes(ReadPrivateFile(folder_ + "root.prv")), "cannot read root.prv");
    root_ = std::make_unique<TCertificate>(folder_ + "root.pub");
    Check(root_->GetError(), "cannot read root.pub");
    const auto made = rootKey_.MakeCertificate(false);
    if (!made || !made->SamePublicKey(*root_) || made->GetInfoCert().GetId() != root_->GetInfoCert().GetId())
        Fail("root.pub is not the certificate of root.prv");
}

std::vector<std::string> AuthorityFolder::RevocationList() const {
    std::vector<std::string> lines;
    if (ReadLineFile(folder_ + std::string(kCRLFileName), lines)) Fail("cannot read the revocation list");
    return lines;
}

void AuthorityFolder::IssueRevocationList(const std::vector<std::string>& entries) {
    CRLContents list;
    list.entries = entries;
    list.date = DateTime::Now();
    Check(SignCRL(list, rootKey_), "cannot sign the revocation list");
    if (WriteLineFile(folder_ + std::string(kCRLFileName), CRLLines(list, rootKey_.GetInfo().GetAlgorithm())))
        Fail("cannot write the revocation list");
}

}  // namespace juv
