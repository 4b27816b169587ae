// The main window's mail view without a window: it keeps what the presenter drew, for the tests, the
// demo's headless run and the benchmarks.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/presenters/MailViewPresenter.h"
#include "ui/presenters/ThreadServerWait.h"

namespace juvtest {

class RecordingMailView : public juv::MailView {
public:
    void ShowAccountsTree(const juv::AccountsTree& shown) override;
    void ShowMailList(const juv::MailList& shown) override;
    void ShowRowRead(size_t row) override { readRows.push_back(row); }
    void SetPagingButtons(bool lessEnabled, bool moreEnabled) override { paging = {lessEnabled, moreEnabled}; }
    void SetProgress(int position) override { progress.push_back(position); }
    void ShowPaneLabel(juv::PaneLabel label, const std::optional<std::string>& text) override { pane[label] = text; }
    void ShowAttachments(const std::vector<std::string>& entries) override { attachments = entries; }
    void ShowBody(const std::vector<std::string>& lines) override { body = lines; }
    void SetPanelVisible(juv::ToolbarPanel panel, bool visible) override { panels[panel] = visible; }
    void SetBusyCursor(bool value) override { busy = value; }
    void SettleAfterFolderChange() override { ++folderChanges; }
    void ShowSaveOrOpen(const juv::AttachmentFile& file) override;
    juv::ServerWait& Waiting() override { return waiting; }

    // The label's text as shown; "" when it is hidden or was never shown.
    std::string Label(juv::PaneLabel label) const;

    juv::AccountsTree tree;  // the last one shown
    int trees = 0;
    juv::MailList list;  // the last one shown
    int listings = 0;
    std::vector<size_t> readRows;
    std::pair<bool, bool> paging{false, false};
    std::vector<int> progress;
    std::map<juv::PaneLabel, std::optional<std::string>> pane;
    std::vector<std::string> attachments, body;
    std::map<juv::ToolbarPanel, bool> panels;
    bool busy = false;
    int folderChanges = 0;
    std::vector<juv::AttachmentFile> opened;
    // The save-or-open dialogs shown under the busy cursor: the cursor must be back before.
    int openedWhileBusy = 0;
    // The listings' exchanges with the server, each on a thread of its own; Cancel from another thread.
    juv::ThreadServerWait waiting;
};

}  // namespace juvtest
