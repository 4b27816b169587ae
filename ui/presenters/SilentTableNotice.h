// What a failure to find an own key tells the user while its store's table cannot tell which keys it
// holds (TCertManager::RowsDecide): the failure's own words ("The file does not exist", no key for the
// mail) would send the user after a key file that is still there.
#pragma once

#include <optional>
#include <string>

#include "pki/CertManagement.h"
#include "services/Language.h"

namespace juv {

// The finding, then on a line of its own that no key file was removed and where docs/recovery.md tells
// how to put a copy of the table back, followed by the table's file; nothing while the rows can tell,
// and the failure's own text stands.
std::optional<std::string> SilentTableNotice(TCertManager& store, Text finding);

}  // namespace juv
