/*
 * Gives a draft's attached files back plain. Each container named in the draft is decrypted
 * through DecryptAttachmentCopy into its own folder from newFolder, then renamed to its attached
 * name. Failures are collected instead. OpensAsSender checks whether a stored container lists the
 * sender's current certificate among its entries.
 */
#include "mail/DraftAttachments.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "mail/DecryptedAttachment.h"
#include "mail/Email.h"
#include "pki/CertManagement.h"
#include "pki/ContainerHeader.h"
#include "platform/SafeFileName.h"

namespace juv {

namespace {

// The decrypted file renamed to the name it was attached with; a file whose name cannot be given back
// keeps its plain name.
std::string Named(const DecryptedAttachment& file, const std::string& folder) {
    const std::string named = folder + SafeBaseName(file.attachedName);
    std::error_code renameFailed;
    std::filesystem::rename(file.plainFile, named, renameFailed);
    // When the rename fails, the plain name is returned and the file stays under it.
    return renameFailed ? file.plainFile : named;
}

}  // namespace

DraftFiles DecryptDraftFiles(TDraftsEmailMan& drafts, TEmail& draft, TCertManager& mailsStore, TParameters& settings,
                             const std::function<std::string()>& newFolder) {
    DraftFiles taken;
    const std::string containers = drafts.GetFolder(draft);
    for (const std::string& entry : draft.GetAttachments()) {
        const std::string name = SafeBaseName(entry, "");
        // Only bare names in the attached-file container form are taken. A path, or the body's
        // container, is skipped without a failure entry.
        if (name != entry || !IsAttachmentContainerName(name)) continue;
        // A folder for each file keeps two files attached under the same name apart.
        const std::string folder = newFolder();
        const DecryptedAttachment file = DecryptAttachmentCopy(containers, name, folder, draft.GetFrom(),
                                                               draft.GetDate(), mailsStore, settings);
        if (file.failure.empty())
            taken.files.push_back(Named(file, folder));
        else
            taken.failed.push_back({name, SafeBaseName(file.attachedName, name), file.failure, !file.missing});
    }
    return taken;
}

bool OpensAsSender(const std::string& container, const std::string& sender, TCertManager& mailsStore) {
    const std::unique_ptr<TCertificate> certificate = mailsStore.GetCertificateByEmail(sender);
    // Any store or certificate error answers false.
    if (mailsStore.GetError() != 0 || certificate->GetError() != 0) return false;
    const std::vector<std::string> uids = ReadEntryUids(container);
    return std::find(uids.begin(), uids.end(), certificate->GetInfoCert().GetId()) != uids.end();
}

}  // namespace juv
