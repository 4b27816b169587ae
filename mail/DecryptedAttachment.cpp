/*
 * Decrypts an attached file's container out of a fresh copy. The stored container is copied into
 * the caller's folder, and the copy is decrypted there in place with the sender's key pair. The
 * result gives the plain file and the name kept in the container's comment, or the failure's text.
 */
#include "mail/DecryptedAttachment.h"

#include <algorithm>
#include <filesystem>
#include <span>

#include "mail/Email.h"
#include "mail/MailFiles.h"
#include "pki/Encrypt.h"
#include "services/Converter.h"
#include "services/ErrorManagement.h"
#include "services/Parameters.h"

namespace juv {

namespace {

constexpr std::string_view kContainerExtension = ".jvf";

// The name the container keeps for its plain file.
std::string CommentText(const ContainerComment& comment, uint32_t length) {
    // The length is clamped to the buffer and the text ends at the first zero byte: a length of 10
    // with a zero at byte 4 gives 4 bytes.
    const size_t used = std::min<size_t>(length, comment.size());
    const auto* end = std::find(comment.begin(), comment.begin() + static_cast<std::ptrdiff_t>(used), 0);
    return TConverter().BytesToString(std::span<const uint8_t>(comment.begin(), end));
}

}  // namespace

DecryptedAttachment DecryptAttachmentCopy(const std::string& containersFolder, const std::string& name,
                                          const std::string& folder, const std::string& sender, const DateTime& date,
                                          TCertManager& mailsStore, TParameters& settings) {
    const std::string copy = folder + name;
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(containersFolder + name, ignored))
        return {.failure = GetErrorText(kEmailFileMissing), .missing = true};
    // An older copy is removed first; failing to remove it or to copy gives kContainerCreate's
    // text.
    if (!RemoveEntry(copy) || CopyToNewFile(containersFolder + name, copy))
        return {.failure = GetErrorText(kContainerCreate)};
    TEncrypt decrypt(mailsStore, settings, settings);
    ContainerLabels labels;
    ContainerComment comment{};
    uint32_t commentLength = 0;
    if (decrypt.DecryptFile(copy, true, sender, labels, date, comment, commentLength, settings.GetSalt()) != 0) {
        // The failed copy is removed, but the name the container gave is still returned.
        RemoveEntry(copy);
        return {.attachedName = CommentText(comment, commentLength), .failure = decrypt.GetErrorText()};
    }
    // Example: folder "/p/" and name "PJ_x.txt.jvf" give "/p/PJ_x.txt".
    return {.plainFile = copy.substr(0, copy.size() - kContainerExtension.size()),
            .attachedName = CommentText(comment, commentLength)};
}

}  // namespace juv
