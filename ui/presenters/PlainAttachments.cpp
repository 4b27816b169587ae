#include "ui/presenters/PlainAttachments.h"

#include "platform/PrivateTemp.h"

namespace juv {

std::string PlainAttachmentsFolder() { return PrivateTempFolder("attachments"); }

std::string OpenedCopiesFolder() { return PrivateTempFolder("opened"); }

}  // namespace juv
