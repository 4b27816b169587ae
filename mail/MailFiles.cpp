/*
 * Names the private temporary subfolder "bodies" for received mail bodies.
 */
#include "mail/MailFiles.h"

#include "platform/PrivateTemp.h"

namespace juv {

std::string BodiesFolder() { return PrivateTempFolder("bodies"); }

}  // namespace juv
