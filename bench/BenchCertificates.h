// Shared by the mail-layer benchmarks: certificate stores in a throw-away folder that trust an
// authority root made here, with its empty revocation list, so that certificates are judged as usual
// and no server is reached; and where the inbox store keeps a received mail's containers.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "mail/Email.h"
#include "mail/EmailStores.h"
#include "mail/MailFiles.h"
#include "pki/AuthorityClient.h"
#include "pki/CRLText.h"
#include "pki/CertManagement.h"
#include "pki/CryptoWithCert.h"
#include "pki/KeyPairCert.h"
#include "platform/HttpClient.h"
#include "platform/LineFile.h"
#include "platform/MimeMessage.h"
#include "services/LogSink.h"
#include "services/MachineIdSource.h"

namespace juvbench {

inline void Check(int32_t code, const std::string& what) {
    if (code != 0) throw std::runtime_error(what + " (" + std::to_string(code) + ")");
}

// A root of our own, pinned, and its empty revocation list, both written into the folder.
inline void TrustAuthorityOfOurOwn(juv::TCertManager& store, const std::string& folder) {
    juv::TInfoCert record;
    Check(record.NewIdentity("Bench", "Authority", "authority@example.org", juv::kMachine, juv::kRightsSignature,
                             juv::kAlgoEd25519),
          "authority identity");
    juv::TKeyPairCert root(record, true);
    const auto certificate = root.MakeCertificate(true);
    const std::string rootPath = folder + "/root.pub", listPath = folder + "/CRL.txt";
    Check(certificate->SaveToFile(rootPath), "root certificate");
    setenv("JUV_AUTHORITY_PIN", juv::CertificatePin(*certificate).c_str(), 1);
    Check(store.InstallAuthorityCertificate(rootPath), "root installation");
    juv::CRLContents list;
    list.date = juv::DateTime::Now();
    Check(juv::SignCRL(list, root), "revocation list");
    if (juv::WriteLineFile(listPath, juv::CRLLines(list, juv::kAlgoEd25519))) throw std::runtime_error("CRL file");
    Check(store.ReloadCRL(listPath), "revocation list installation");
}

// The store of that table with its certificate and archive folders under the folder, writing to the log
// and sending the machine identifier given; the maker's server is set to an address that refuses at once.
inline std::unique_ptr<juv::TCertManager> OpenCertificateStore(const std::string& folder, const std::string& table,
                                                               juv::LogSink& log, juv::MachineIdSource& machineId) {
    setenv("JUV_MAKER_URL", "https://127.0.0.1:1/", 1);
    return std::make_unique<juv::TCertManager>(table, juv::HttpClient(), folder + "/" + table + "/",
                                               folder + "/" + table + "Archives/", log, machineId);
}

// The folder, ending with "/", of the containers of the message the inbox stored for the mail it came from:
// each received mail's lie in a folder of their own.
inline std::string ReceivedFolder(juv::TInboxEmailMan& inbox, juv::TEmail& mail, const juv::MimeMessage& message) {
    const std::optional<int64_t> row = inbox.FindReceived(message);
    if (!row) throw std::runtime_error("the inbox holds no such mail");
    mail.SetRowId(*row);
    return inbox.GetFolder(mail);
}

// The own key pair of the address opened with the password from its key file, straight and once: the
// "alone" sides decrypt with it, so that they time the container and nothing of the key's unlocking.
inline std::unique_ptr<juv::TKeyPairCert> OpenedKeyPair(juv::TCertManager& store, const std::string& address,
                                                        const std::string& password, const std::string& salt) {
    const auto keyFile = store.OpenKeyPairStore(address, salt);
    std::unique_ptr<juv::TKeyPairCert> pair = keyFile ? keyFile->OpenOwnKeyFile(password) : nullptr;
    if (!pair) throw std::runtime_error("the key pair of " + address + " does not open");
    return pair;
}

// The container decrypted beside itself with the opened key pair, its plain file then removed.
inline void DecryptWithOpenedKey(const std::string& container, juv::TKeyPairCert& pair, juv::LogSink& log) {
    juv::MCryptoWithCert reader(log);
    juv::ContainerLabels labels;
    juv::ContainerComment comment{};
    uint32_t commentLength = 0;
    Check(reader.DecryptForRecipient(container, pair, labels, comment, commentLength), "container " + container);
    juv::RemoveEntry(container.substr(0, container.size() - 4));
}

}  // namespace juvbench
