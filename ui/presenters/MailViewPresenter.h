// The main window's mail view: the accounts tree, the page of mails of the chosen folder with its
// paging and date order, the reading pane and its attachments, and the toolbar's Refresh and Delete.
// Mails are found again by what their row carries: its account, and a store row id or a UID with the
// UIDVALIDITY of "JUV", never a position that a relist or another program could have moved, nor the
// folder open or the network since. The list always shows the folder open: whatever opens another one
// lists it at once.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mail/MailList.h"
#include "mail/ProgramMailSession.h"
#include "mail/ServerSteps.h"
#include "platform/Exception.h"
#include "platform/HttpClient.h"
#include "services/Language.h"
#include "ui/presenters/ComposeRequest.h"
#include "ui/presenters/SaveOrOpenPresenter.h"
#include "ui/presenters/ServerWait.h"
#include "ui/presenters/UserDialogs.h"

namespace juv {

class Account;
class TEmail;
struct MailContext;

// The mail list's columns: the attachment mark, the correspondent, the subject and the date are shown;
// the number that finds the mail again, the read flag and the subject of a store listing are not.
enum MailListColumn {
    kMarkColumn,
    kFromColumn,
    kSubjectColumn,
    kDateColumn,
    kNumberColumn,
    kReadColumn,
    kStoreSubjectColumn,
    kMailListColumns
};

// None: nothing opened yet, which lists as INBOX does.
enum class MailFolder { None, Inbox, Sent, Drafts };

// A node of the accounts tree as a click names it: the root (folder None, no address), an account
// (its INBOX) or one of its folders. The address is the account's own, exact, whatever the node shows.
struct TreeNode {
    std::string address;
    MailFolder folder = MailFolder::None;
};

struct AccountNode {
    std::string address;
    std::string text;  // the address, followed by " (n)" while n new mails wait
};

struct AccountsTree {
    std::string rootText;
    std::vector<AccountNode> accounts;
    std::vector<std::pair<MailFolder, std::string>> folders;  // under each account, in order
    // The folder open, whose node is selected: the root while none is; an account's INBOX is its child.
    TreeNode open;
};

enum class PaneLabel { From, Object, To, Date, CC, Department, Domain, Classification };
enum class ToolbarPanel { Reply, ReplyAll, Forward, Delete, Modify };

// What the presenter needs of the window.
class MailView {
public:
    virtual ~MailView() = default;
    // Rebuilt whole and fully expanded, the open folder's node selected.
    virtual void ShowAccountsTree(const AccountsTree& tree) = 0;
    // The rows in order under the list's correspondent caption, unread rows in bold; no row selected.
    virtual void ShowMailList(const MailList& list) = 0;
    virtual void ShowRowRead(size_t row) = 0;
    virtual void SetPagingButtons(bool lessEnabled, bool moreEnabled) = 0;
    // The progress bar's position, shown at once.
    virtual void SetProgress(int position) = 0;
    // Nothing: the label is hidden.
    virtual void ShowPaneLabel(PaneLabel label, const std::optional<std::string>& text) = 0;
    virtual void ShowAttachments(const std::vector<std::string>& entries) = 0;
    // The lines from the top, the caret at the start.
    virtual void ShowBody(const std::vector<std::string>& lines) = 0;
    virtual void SetPanelVisible(ToolbarPanel panel, bool visible) = 0;
    virtual void SetBusyCursor(bool busy) = 0;
    // After another folder is listed: the window repainted, then a short pause.
    virtual void SettleAfterFolderChange() = 0;
    // The save-or-open dialog, modally, for a decrypted attachment.
    virtual void ShowSaveOrOpen(const AttachmentFile& file) = 0;
    // Where the listings wait on the IMAP server.
    virtual ServerWait& Waiting() = 0;
};

class MailViewPresenter {
public:
    // The context's objects must outlive the presenter; online says whether the network is reached. The
    // account manager's progress goes to the view's progress bar.
    MailViewPresenter(MailView& view, MailContext& context, UserDialogs& dialogs, std::function<bool()> online);
    ~MailViewPresenter();
    MailViewPresenter(const MailViewPresenter&) = delete;
    MailViewPresenter& operator=(const MailViewPresenter&) = delete;

    // The tree of the accounts as they are now; when the folder open or the mails listed were a deleted
    // account's, the tree is left as after the start, with nothing open, and the list and the reading
    // pane are empty.
    void FillAccountsTree();
    // The start's listing: online every account synchronised and the list sorted newest first, offline
    // every account's local inbox; the list ends with the first account's page. The first account's
    // failure is logged and raised once the others have run. The listings of INBOX online wait on the
    // server through the view's Waiting; a cancel leaves the list, the page and the folder open as they
    // were, with nothing said.
    void ListAllAccounts(const HttpClient& client);
    // The new-mail worker's notice: INBOX of the current account becomes the folder open, listed at once
    // when another folder was open.
    void OpenCurrentInbox() { SwitchToCurrentInbox(); }
    // A click on a folder lists it, the open one too; a click while an earlier one is still being
    // handled does nothing.
    void TreeViewAccountsClick(const std::optional<TreeNode>& selected);
    void UpdatePagingButtons();
    void ButtonLessClick();
    void ButtonMoreClick();
    // Only the Date column sorts: a click on it sorts by date, each further click reverses the order.
    void ListViewEmailColumnClick(int column);
    // Two clicks on the Date column: the rows sorted by date in the order in use, newest first the first
    // time.
    void ClickDateTwice();
    // The row of the list as shown, or nothing when none is selected.
    void ListViewEmailClick(std::optional<size_t> selected);
    void DisplayCurrentMail();
    void ListViewAttachmentsClick(std::optional<size_t> selected);
    // INBOX of the current account becomes the folder open; online it is listed again, offline only
    // when another folder was open.
    void PanelRefreshClick();
    // The mail shown goes from where it came; the folder open is listed again.
    void PanelDeleteClick();
    // The compose dialog, modally, for a new mail, an answer to the mail shown or the rework of the
    // draft shown; afterwards an open Sent or Drafts folder is listed again, for what was sent or saved.
    void PanelNewClick();
    void PanelReplyClick() { Answer(kComposeReply); }
    void PanelReplyAllClick() { Answer(kComposeReplyAll); }
    void PanelForwardClick() { Answer(kComposeForward); }
    void PanelModifyClick();
    // Shows the compose dialog modally for the request; the window sets it.
    void SetComposer(std::function<void(const ComposeRequest&)> composer) { composer_ = std::move(composer); }

    // The mail shown, or null; the presenter keeps it.
    TEmail* GetCurrentMail() const { return currentMail_.get(); }
    const MailList& Rows() const { return list_; }
    MailFolder CurrentFolder() const { return currentFolder_; }
    const std::string& CurrentAccountName() const { return currentAccountName_; }
    int SortDirection() const { return sortDirection_; }

private:
    // Where the mail shown came from: what Delete and the attachments act on.
    struct MailOrigin {
        MailFolder folder = MailFolder::None;
        std::string address;
        std::string containersFolder;  // where its attachments' containers lie
        MailListRow row;               // the row it was opened from
    };

    // False when the user cancelled the wait on the server: the folder open stays.
    bool OpenFolder(const TreeNode& node);
    // Whether INBOX of the current account is not open yet: it becomes the folder open and is listed,
    // unless the user cancels that listing.
    bool SwitchToCurrentInbox();
    // Whether the folder open, or a mail listed, is of an account gone from the accounts: whatever
    // listed them (the start, a click in the tree, Refresh), the rows name their account.
    bool ShowsGoneAccount() const;
    // The folder open or the mails listed belonged to an account that is no longer listed: the folder
    // is closed and its mails go, with the mail shown and the list's pages.
    void ForgetGoneAccount();
    void HideMailPanels();
    void ClearReadingPane();
    // The mail shown leaves the reading pane and its actions: nothing is shown any more.
    void ForgetShownMail();
    // The list shown; a mail shown that it no longer holds (deleted, sent, on another page or in
    // another folder) is forgotten, so that no action works on a mail gone from the list.
    void ShowList();
    Account& SelectAccount(const std::string& address);
    Account& CurrentAccount();
    // The account of the address, or null.
    Account* FindAccount(const std::string& address);
    // Lists the folder of the account into the list and shows it; an account error is raised. False when
    // the user cancelled the wait on the server: nothing changed.
    bool ListFolder(Account& account, MailFolder folder);
    // INBOX of the account from the server into the list; false when cancelled, the list untouched.
    bool SynchronizeInbox(Account& account, const std::string& salt);
    // Runs the exchange through the view's Waiting; throws ListingCancelled when the user cancelled it.
    void RunOnServer(const ServerStep& step);
    // The open folder of the current account listed again, with the progress and the paging buttons;
    // false when cancelled.
    bool RelistOpenFolder();
    void SortByDate();

    void OpenMail(MailListRow& row, size_t index);
    template <class Store>
    void OpenStored(Store& store, const MailListRow& row, MailFolder folder);
    void OpenInbox(MailListRow& row, size_t index);
    // The session's mail, from the server or the inbox store as the row says.
    OpenedMail OpenReceived(const MailListRow& row, int& progress);
    // The text of a mail that did not open: no key of its account found while the accounts' table
    // cannot tell is told as that table's notice, anything else as the mail's own error.
    std::string OpeningFailure(const TEmail& mail);
    void MarkRead(MailListRow& row, size_t index);
    void ShowCategory(PaneLabel label, LabelList list, int32_t index);
    void ShowPane(PaneLabel label, const std::optional<std::string>& text);
    // The label's index among the current language's texts when the pane shows one, else 0.
    int32_t PaneIndex(PaneLabel label, LabelList list) const;
    void Answer(int32_t mode);
    void Compose(const ComposeRequest& request);

    void DeleteFromServer();

    [[noreturn]] void Raise(const std::string& text, bool resetProgress = false);
    // A refusal of the session, logged there: the progress back to 0 and its text raised.
    [[noreturn]] void RaiseRefusal(const MailError& refusal);

    MailView& view_;
    MailContext& context_;
    UserDialogs& dialogs_;
    std::function<bool()> online_;

    MailList list_;
    MailFolder currentFolder_ = MailFolder::None;
    std::string currentAccountName_;
    int sortColumn_ = 0;
    int sortDirection_ = 1;
    bool treeClickIdle_ = true;
    std::unique_ptr<TEmail> currentMail_;
    MailOrigin origin_;
    // The received mails opened: the one read from the server stays known there, for its \Seen and
    // its deletion.
    ProgramMailSession session_;
    std::map<PaneLabel, std::optional<std::string>> pane_;  // what the reading pane's labels show
    std::function<void(const ComposeRequest&)> composer_;
};

}  // namespace juv
