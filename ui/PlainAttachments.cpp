#include "ui/PlainAttachments.h"

#include "platform/Exception.h"
#include "platform/PrivateTemp.h"

namespace juv {

std::string PlainAttachmentsFolder() { return PrivateTempFolder("attachments"); }

std::string OpenedCopiesFolder() { return PrivateTempFolder("opened"); }

void RemovePlainAttachments() {
    try {
        EmptyFolder(PlainAttachmentsFolder());
        EmptyFolder(OpenedCopiesFolder());
    } catch (const Exception&) {
        // A folder that cannot be made private holds nothing of ours.
    }
}

}  // namespace juv
