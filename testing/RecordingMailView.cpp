/*
 * Records each drawn state in public fields, counting tree and list redraws and the save-or-open
 * dialogs shown while the busy cursor is on.
 */
#include "RecordingMailView.h"

namespace juvtest {

void RecordingMailView::ShowAccountsTree(const juv::AccountsTree& shown) {
    tree = shown;
    ++trees;
}

void RecordingMailView::ShowMailList(const juv::MailList& shown) {
    list = shown;
    ++listings;
}

void RecordingMailView::ShowSaveOrOpen(const juv::AttachmentFile& file) {
    if (busy) ++openedWhileBusy;
    opened.push_back(file);
}

std::string RecordingMailView::Label(juv::PaneLabel label) const {
    const auto found = pane.find(label);
    return found == pane.end() ? std::string() : found->second.value_or("");
}

}  // namespace juvtest
