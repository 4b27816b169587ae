// One attached file of a mail decrypted out of a copy of its container: the copy is made in a private
// folder, so that the plain file is made there and the stored container stays as it is.
#pragma once

#include <string>

namespace juv {

class DateTime;
class TCertManager;
class TParameters;

struct DecryptedAttachment {
    std::string plainFile;     // folder + the container's name less ".jvf"; "" when it failed
    std::string attachedName;  // the name the file was attached with, as the container keeps it; "" when
                               // the failure came before the container told it
    std::string failure;       // the failure's text, "" when decrypted
    bool missing = false;      // the container is not there
};

// Copies containersFolder + name into folder (an older copy there replaced) and decrypts it with the
// sender's key pair valid at date. A container that is not there is missing (-23004); one that cannot
// be copied gives -15006 (a full disk, for one); a copy that cannot be decrypted is removed and the decryption's
// text given.
DecryptedAttachment DecryptAttachmentCopy(const std::string& containersFolder, const std::string& name,
                                          const std::string& folder, const std::string& sender, const DateTime& date,
                                          TCertManager& mailsStore, TParameters& settings);

}  // namespace juv
