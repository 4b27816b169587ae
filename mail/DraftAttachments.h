// A reworked draft's attached files, given back plain: each of the draft's containers is copied out of
// the drafts store's folder into a new private folder of its own, decrypted there with the sender's key
// pair valid at the draft's date, and renamed to the name the file was attached with.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "mail/EmailStores.h"

namespace juv {

class TCertManager;
class TEmail;
class TParameters;

struct DraftFiles {
    std::vector<std::string> files;  // the plain files, in the draft's order; a file that failed is left out
    std::string failure;             // the text of the first file that failed, "" when none did
};

// newFolder makes each private folder (ending with "/"); the caller removes them once the files are no
// longer needed, those of the files that failed included. A file is missing (-23004) when its container
// cannot be copied; its decryption's failure is the decryption's text. A file whose name cannot be given
// back keeps the decryption's plain name.
DraftFiles DecryptDraftFiles(TDraftsEmailMan& drafts, TEmail& draft, TCertManager& mailsStore, TParameters& settings,
                             const std::function<std::string()>& newFolder);

}  // namespace juv
