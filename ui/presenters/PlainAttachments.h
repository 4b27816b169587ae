// Where decrypted attachments live: only in this user's private temporary folder. The reading pane
// decrypts an attachment into PlainAttachmentsFolder() and hands that folder to the save-or-open
// dialog; Open gives the desktop a copy under the attachment's own name in OpenedCopiesFolder(). A
// reworked draft's files are decrypted each into a new folder of their own (NewDraftCopiesFolder) in the
// first. All are emptied at exit and at the next start, with every private folder (EmptyPrivateFolders).
#pragma once

#include <string>

namespace juv {

// Each ends with "/" and is created (0700) when missing; a folder that is not private throws Exception.
std::string PlainAttachmentsFolder();
std::string OpenedCopiesFolder();
// A new folder in PlainAttachmentsFolder(), made exclusively (0700); removed by RemovePrivateTempFolder.
std::string NewDraftCopiesFolder();

}  // namespace juv
