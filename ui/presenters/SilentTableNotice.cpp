/*
 * Returns nothing while the store's rows decide; otherwise the finding, the restore hint and the
 * table's path.
 */
#include "ui/presenters/SilentTableNotice.h"

namespace juv {

std::optional<std::string> SilentTableNotice(TCertManager& store, Text finding) {
    if (store.RowsDecide()) return std::nullopt;
    return Say(finding) + "\n" + Say(Text::putTableBack) + store.GetCertFolder() + std::string(kDatabaseFileName);
}

}  // namespace juv
