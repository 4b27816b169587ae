// The main window's mail view as the presenter draws it, recorded.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/presenters/MailViewPresenter.h"

namespace juvtest {

using namespace juv;

// Each Show or Set call replaces what the last one recorded, while listings, readRows, progress,
// folderChanges and opened pile up across calls, so a test can count redraws and steps.
class RecordingView : public MailView {
public:
    void ShowAccountsTree(const AccountsTree& shown) override { tree = shown; }
    // Only the correspondent caption is kept of the list; listings tells how often the list was
    // drawn.
    void ShowMailList(const MailList& list) override {
        ++listings;
        caption = list.correspondentCaption;
    }
    void ShowRowRead(size_t row) override { readRows.push_back(row); }
    void SetPagingButtons(bool lessEnabled, bool moreEnabled) override { paging = {lessEnabled, moreEnabled}; }
    void SetProgress(int position) override { progress.push_back(position); }
    // A label shown without text is stored as an empty optional, unlike a label never shown, which
    // has no key at all.
    void ShowPaneLabel(PaneLabel label, const std::optional<std::string>& text) override { pane[label] = text; }
    void ShowAttachments(const std::vector<std::string>& entries) override { attachments = entries; }
    void ShowBody(const std::vector<std::string>& lines) override { body = lines; }
    void SetPanelVisible(ToolbarPanel panel, bool visible) override { panels[panel] = visible; }
    void SetBusyCursor(bool value) override { busy = value; }
    void SettleAfterFolderChange() override { ++folderChanges; }
    // The presenter must call SetBusyCursor(false) before offering a file, or the test fails here.
    void ShowSaveOrOpen(const AttachmentFile& file) override {
        EXPECT_TRUE(busy == false) << "the cursor is back before the dialog shows";
        opened.push_back(file);
    }

    AccountsTree tree;
    int listings = 0;
    std::string caption;
    std::vector<size_t> readRows;
    // Both paging buttons read disabled until SetPagingButtons is first called.
    std::pair<bool, bool> paging{false, false};
    std::vector<int> progress;
    std::map<PaneLabel, std::optional<std::string>> pane;
    std::vector<std::string> attachments, body;
    std::map<ToolbarPanel, bool> panels;
    bool busy = false;
    int folderChanges = 0;
    std::vector<AttachmentFile> opened;
};

}  // namespace juvtest
