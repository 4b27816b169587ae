/*
 * Names this user's private temporary folders for decrypted attachments. Draft copies get a fresh
 * folder of their own beneath the attachments folder, which is why both share kAttachments.
 */
#include "ui/presenters/PlainAttachments.h"

#include "platform/PrivateTemp.h"

namespace juv {

namespace {

constexpr std::string_view kAttachments = "attachments";

}  // namespace

std::string PlainAttachmentsFolder() { return PrivateTempFolder(kAttachments); }

std::string OpenedCopiesFolder() { return PrivateTempFolder("opened"); }

std::string NewDraftCopiesFolder() { return NewPrivateTempFolder(kAttachments, "draft"); }

}  // namespace juv
