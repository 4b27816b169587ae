#include "mail/DraftAttachments.h"

#include <algorithm>
#include <filesystem>
#include <span>

#include "mail/Email.h"
#include "mail/MailFiles.h"
#include "pki/Encrypt.h"
#include "platform/SafeFileName.h"
#include "services/Converter.h"
#include "services/ErrorManagement.h"
#include "services/Parameters.h"

namespace juv {

namespace {

constexpr std::string_view kContainerExtension = ".jvf";

// The name the container keeps for its plain file.
std::string CommentText(const ContainerComment& comment, uint32_t length) {
    const size_t used = std::min<size_t>(length, comment.size());
    const auto* end = std::find(comment.begin(), comment.begin() + static_cast<std::ptrdiff_t>(used), 0);
    return TConverter().BytesToString(std::span<const uint8_t>(comment.begin(), end));
}

// The container's copy decrypted in its folder and named as its file was attached; "" and the failure's
// text when it cannot be decrypted.
std::string DecryptCopy(const std::string& copy, const std::string& folder, const TEmail& draft,
                        TCertManager& mailsStore, TParameters& settings, std::string& failure) {
    TEncrypt decrypt(mailsStore, settings, settings);
    ContainerLabels labels;
    ContainerComment comment{};
    uint32_t commentLength = 0;
    if (decrypt.DecryptFile(copy, true, draft.GetFrom(), labels, draft.GetDate(), comment, commentLength,
                            settings.GetSalt()) != 0) {
        failure = decrypt.GetErrorText();
        return "";
    }
    const std::string plain = copy.substr(0, copy.size() - kContainerExtension.size());
    const std::string named = folder + SafeBaseName(CommentText(comment, commentLength));
    std::error_code renameFailed;
    std::filesystem::rename(plain, named, renameFailed);
    return renameFailed ? plain : named;
}

}  // namespace

DraftFiles DecryptDraftFiles(TDraftsEmailMan& drafts, TEmail& draft, TCertManager& mailsStore, TParameters& settings,
                             const std::function<std::string()>& newFolder) {
    DraftFiles taken;
    const std::string containers = drafts.GetFolder(draft);
    for (const std::string& entry : draft.GetAttachments()) {
        const std::string name = SafeBaseName(entry, "");
        if (name != entry || !IsAttachmentContainerName(name)) continue;
        const std::string folder = newFolder();
        const std::string copy = folder + name;
        std::string failure;
        if (CopyToNewFile(containers + name, copy)) {
            failure = GetErrorText(kEmailFileMissing);
        } else if (std::string file = DecryptCopy(copy, folder, draft, mailsStore, settings, failure); !file.empty()) {
            taken.files.push_back(std::move(file));
        }
        if (taken.failure.empty()) taken.failure = failure;
    }
    return taken;
}

}  // namespace juv
