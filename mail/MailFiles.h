// The files of mail parts. No plain body or attached file is ever written under the data root: a body is
// encrypted from memory and decrypted into memory, an attached file is encrypted from where the user
// keeps it, and plain copies live only in the private temporary folder. A part on the disk (a
// container, a plain copy there) is created exclusively (platform/ExclusiveFiles.h): never through a
// link, never over a file that is there, readable by the owner only, in a folder of the program's own.
#pragma once

#include <string>

#include "platform/ExclusiveFiles.h"

namespace juv {

// The private temporary folder (PrivateTempFolder) where a received mail's body container waits while
// its body is decrypted into memory, ending with "/". Throws as PrivateTempFolder.
std::string BodiesFolder();

}  // namespace juv
