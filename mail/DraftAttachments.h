// A reworked draft's attached files, given back plain: each of the draft's containers is copied out of
// the drafts store's folder into a new private folder of its own, decrypted there with the sender's key
// pair valid at the draft's date, and renamed to the name the file was attached with. A file that does
// not open is told with its reason, and its stored container is what the draft saved again keeps of it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "mail/EmailStores.h"

namespace juv {

class TCertManager;
class TEmail;
class TParameters;

// A file of the draft that was not given back plain.
struct FailedDraftFile {
    std::string container;  // its container's name in the draft's folder
    std::string name;       // for display: the name it was attached with when the container told it, else
                            // the container's
    std::string failure;    // the failure's text
    bool stored = false;    // its container is in the draft's folder
};

struct DraftFiles {
    std::vector<std::string> files;       // the plain files, in the draft's order; a file that failed is left out
    std::vector<FailedDraftFile> failed;  // in the draft's order
};

// newFolder makes each private folder (ending with "/"); the caller removes them once the files are no
// longer needed, those of the files that failed included. A file is missing (-23004) when its container
// is not there; its copy's failure gives -15006; its decryption's failure is the decryption's text. A
// file whose name cannot be given back keeps the decryption's plain name.
DraftFiles DecryptDraftFiles(TDraftsEmailMan& drafts, TEmail& draft, TCertManager& mailsStore, TParameters& settings,
                             const std::function<std::string()>& newFolder);

// Whether a stored container opens wherever the containers made now for the sender do: it has an entry
// for the sender's certificate, whose key pair opens the draft saved now. A container made for another
// sender, or for a key pair the sender has renewed since, does not.
bool OpensAsSender(const std::string& container, const std::string& sender, TCertManager& mailsStore);

}  // namespace juv
