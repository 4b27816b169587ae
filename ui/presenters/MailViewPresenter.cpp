/*
 * Drives the mail window: a folder of an account, or every inbox, is listed into list_, sorted by
 * date and shown, and a selected row is opened into currentMail_, with origin_ recording the
 * folder, account, containers folder and row it came from. The reading pane is filled through
 * ShowPane, whose texts pane_ keeps so that answers can read the shown categories back. Toolbar
 * handlers route deletes to the sent or drafts store or to the session, and composes to composer_,
 * then relist the open folder; each listing ends in ShowList, which drops the open mail once its
 * row is no longer listed. currentAccountName_ and currentFolder_ change only after a folder lists
 * without being cancelled. Refusals leave through Raise or RaiseRefusal as InterfaceError, most
 * after the progress bar is emptied.
 */
#include "ui/presenters/MailViewPresenter.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "mail/AccountManagement.h"
#include "mail/DecryptedAttachment.h"
#include "mail/Email.h"
#include "mail/EmailStores.h"
#include "mail/MailFiles.h"
#include "pki/Encrypt.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/SafeFileName.h"
#include "services/ErrorManagement.h"
#include "services/OperationTrace.h"
#include "services/Parameters.h"
#include "ui/presenters/LogAndRaise.h"
#include "ui/presenters/PlainAttachments.h"
#include "ui/presenters/SilentTableNotice.h"

namespace juv {

namespace {

// Identifiers handed to OperationTrace, one per traced handler.
constexpr int kTraceFillTree = 167;
constexpr int kTraceOpenMail = 168;
constexpr int kTraceTreeClick = 169;
constexpr int kTraceLess = 170;
constexpr int kTraceMore = 171;
constexpr int kTracePaging = 173;
constexpr int kTraceAttachment = 174;

// Rows per page as UpdatePagingButtons reckons the next-page button.
constexpr int kPageSize = 10;

// Runs the action when the scope is left, whichever way.
template <class Action>
class OnExit {
public:
    explicit OnExit(Action action) : action_(std::move(action)) {}
    // Runs from the destructor, so the action also happens when a Raise throws out of the scope.
    ~OnExit() { action_(); }
    // Not copyable: a copy would run the action a second time.
    OnExit(const OnExit&) = delete;
    OnExit& operator=(const OnExit&) = delete;

private:
    Action action_;
};

// The date of a row as the listings write it; a text that does not read sorts before every date.
std::optional<DateTime> RowDate(const MailListRow& row) { return DateTime::Parse(row.date, kMailListForm); }

// Whether two rows find the same mail again.
bool SameMail(const MailListRow& a, const MailListRow& b) {
    // Rows of different accounts or sources never match.
    if (a.account != b.account || a.source != b.source) return false;
    // Server rows match on UID and UID validity together, since an IMAP UID only names a message
    // within its validity value.
    if (a.source == MailSource::Server) return a.uid == b.uid && a.uidValidity == b.uidValidity;
    // Rows from the local stores match on their row id.
    return a.rowId == b.rowId;
}

}  // namespace

// Registers the progress callback on the shared account manager; the destructor clears it, since
// the lambda captures this.
MailViewPresenter::MailViewPresenter(MailView& view, MailContext& context, UserDialogs& dialogs,
                                     std::function<bool()> online)
    : view_(view), context_(context), dialogs_(dialogs), online_(std::move(online)), session_(context) {
    context_.accounts.SetOnProgress([this](AccountManagement& sender) {
        view_.SetProgress(sender.GetProgress());
        // A full bar is a finished step: it empties for the next one.
        if (sender.GetProgress() >= 100) view_.SetProgress(0);
    });
}

MailViewPresenter::~MailViewPresenter() { context_.accounts.SetOnProgress({}); }

// Empties the bar when asked, logs through the settings and throws InterfaceError; it never
// returns.
void MailViewPresenter::Raise(const std::string& text, bool resetProgress) {
    if (resetProgress) view_.SetProgress(0);
    LogAndRaise(context_.settings, text);
}

// The session's MailError is thrown on as InterfaceError with the same text, with no logging here.
void MailViewPresenter::RaiseRefusal(const MailError& refusal) {
    view_.SetProgress(0);
    throw InterfaceError(refusal.what());
}

// Rebuilds the whole tree each time: each account shows its address, with its waiting count once
// there is at least one, e.g. "a@b (3)", and the open node is the remembered account and folder.
void MailViewPresenter::FillAccountsTree() {
    OperationTrace trace(context_.settings, kTraceFillTree);
    // Done before the tree is built, so that tree.open never names a deleted account.
    if (ShowsGoneAccount()) ForgetGoneAccount();
    AccountsTree tree;
    tree.rootText = Say(Text::accountsNode);
    for (int32_t i = 0; i < context_.accounts.GetCount(); ++i) {
        const Account& account = *context_.accounts.GetAccount(i);
        const int32_t waiting = account.GetNewMessageCount();
        tree.accounts.push_back({account.GetAddress(), waiting >= 1
                                                           ? account.GetAddress() + " (" + std::to_string(waiting) + ")"
                                                           : account.GetAddress()});
    }
    tree.open = {currentAccountName_, currentFolder_};
    tree.folders = {{MailFolder::Inbox, Say(Text::inboxFolder)},
                    {MailFolder::Sent, Say(Text::sentFolder)},
                    {MailFolder::Drafts, Say(Text::draftsFolder)}};
    view_.ShowAccountsTree(tree);
    trace.End();
}

void MailViewPresenter::TreeViewAccountsClick(const std::optional<TreeNode>& selected) {
    // A click that comes while a folder is still opening is dropped.
    if (!treeClickIdle_) return;
    OperationTrace trace(context_.settings, kTraceTreeClick);
    treeClickIdle_ = false;
    // Restores idleness when OpenFolder throws; on the normal path the flag is set back before the
    // tree is refilled.
    const OnExit idleAgain([this] { treeClickIdle_ = true; });
    // Only folder nodes open; a click on the root or an account node only refills the tree.
    if (selected && selected->folder != MailFolder::None) OpenFolder(*selected);
    treeClickIdle_ = true;
    FillAccountsTree();
    trace.End();
}

// Lists the folder of the selected account and only then adopts it as the open folder and clears
// the shown mail. A cancelled synchronisation restores the previous current account and returns
// false; an account error raised from ListFolder leaves the new account current and currentFolder_
// unchanged.
bool MailViewPresenter::OpenFolder(const TreeNode& node) {
    const std::string previous = context_.accounts.GetCurrentAddress();
    Account& account = SelectAccount(node.address);
    if (!ListFolder(account, node.folder)) {
        context_.accounts.SetCurrentAccount(previous);
        return false;
    }
    ForgetShownMail();
    view_.SetProgress(0);
    UpdatePagingButtons();
    currentFolder_ = node.folder;
    currentAccountName_ = node.address;
    view_.SettleAfterFolderChange();
    return true;
}

// Returns true when it switched or the switch was cancelled, telling the caller not to list the
// inbox itself. Example: Sent of a@x open with a@x current opens a@x's INBOX and returns true;
// with nothing open it returns false.
bool MailViewPresenter::SwitchToCurrentInbox() {
    const Account* account = FindAccount(context_.accounts.GetCurrentAddress());
    // With nothing open yet, the list is the INBOX that the start listed.
    const bool switches = account != nullptr && currentFolder_ != MailFolder::None &&
                          (currentFolder_ != MailFolder::Inbox || currentAccountName_ != account->GetAddress());
    if (switches) {
        if (!OpenFolder({account->GetAddress(), MailFolder::Inbox})) return true;  // cancelled: nothing moves
        FillAccountsTree();
    }
    // Also reached without a switch: the remembered folder becomes the inbox, which the caller
    // lists next.
    currentFolder_ = MailFolder::Inbox;
    if (account != nullptr) currentAccountName_ = account->GetAddress();
    return switches;
}

// An account counts as gone when it is the remembered one or owns any listed row and is no longer
// in the manager; an empty address never counts.
bool MailViewPresenter::ShowsGoneAccount() const {
    const std::vector<std::string> accounts = context_.accounts.GetAddressList();
    const auto gone = [&accounts](const std::string& address) {
        return !address.empty() && std::find(accounts.begin(), accounts.end(), address) == accounts.end();
    };
    return gone(currentAccountName_) || std::any_of(list_.rows.begin(), list_.rows.end(),
                                                    [&gone](const MailListRow& row) { return gone(row.account); });
}

void MailViewPresenter::ForgetGoneAccount() {
    // Nothing of a deleted account stays open: the tree's root is selected, as after the start.
    currentAccountName_.clear();
    currentFolder_ = MailFolder::None;
    list_.Reset(Say(Text::fromLabel));
    ShowList();
    // Both paging buttons go off, as no folder is open.
    view_.SetPagingButtons(false, false);
}

void MailViewPresenter::HideMailPanels() {
    for (const ToolbarPanel panel : {ToolbarPanel::Modify, ToolbarPanel::Delete, ToolbarPanel::Forward,
                                     ToolbarPanel::ReplyAll, ToolbarPanel::Reply})
        view_.SetPanelVisible(panel, false);
}

// Goes through ShowPane so that pane_ is emptied in step with the view.
void MailViewPresenter::ClearReadingPane() {
    view_.ShowBody({});
    for (const PaneLabel label : {PaneLabel::CC, PaneLabel::From, PaneLabel::To, PaneLabel::Object,
                                  PaneLabel::Classification, PaneLabel::Department, PaneLabel::Domain, PaneLabel::Date})
        ShowPane(label, std::string());
    view_.ShowAttachments({});
}

// Clears the mail and its origin together, so that delete and answer handlers see no mail
// selected.
void MailViewPresenter::ForgetShownMail() {
    currentMail_.reset();
    origin_ = {};
    ClearReadingPane();
    HideMailPanels();
}

// After each listing the open mail is dropped when no listed row finds it again through SameMail,
// e.g. after paging away from it.
void MailViewPresenter::ShowList() {
    view_.ShowMailList(list_);
    if (currentMail_ && std::none_of(list_.rows.begin(), list_.rows.end(),
                                     [this](const MailListRow& row) { return SameMail(row, origin_.row); }))
        ForgetShownMail();
}

Account& MailViewPresenter::SelectAccount(const std::string& address) {
    // The exact address: the longest address found in it is itself.
    context_.accounts.SetCurrentAccount(address);
    // Raises the manager's error when no account becomes current.
    return CurrentAccount();
}

Account& MailViewPresenter::CurrentAccount() {
    Account* account = context_.accounts.GetCurrentAccount();
    // Raise never returns, so the dereference below only meets a non-null account.
    if (account == nullptr) Raise(context_.accounts.GetErrorMessage());
    return *account;
}

Account* MailViewPresenter::FindAccount(const std::string& address) {
    // An empty address is never looked up; -1 from the manager means not found.
    const int32_t index = address.empty() ? -1 : context_.accounts.FindAccount(address);
    return index == -1 ? nullptr : context_.accounts.GetAccount(index);
}

// Sent and Drafts list from their local stores; the inbox synchronises with the server when
// online, else lists locally. Returns false only for a cancelled synchronisation; an account error
// raises after the list is shown.
bool MailViewPresenter::ListFolder(Account& account, MailFolder folder) {
    const std::string salt = context_.settings.GetSalt();
    if (folder == MailFolder::Sent) {
        account.ListSentMails(list_, salt, context_);
    } else if (folder == MailFolder::Drafts) {
        account.ListDrafts(list_, salt, context_);
    } else if (online_()) {
        if (!SynchronizeInbox(account, salt)) return false;
    } else {
        account.ListInbox(list_, salt, context_);
    }
    ShowList();
    if (account.GetLastError() != 0) Raise(account.GetErrorMessage());
    return true;
}

bool MailViewPresenter::SynchronizeInbox(Account& account, const std::string& salt) {
    // Listed apart, so that a cancel leaves the list as it was.
    MailList listed;
    try {
        account.SynchronizeInbox(listed, salt, context_, [this](const ServerStep& step) { RunOnServer(step); });
    } catch (const ListingCancelled&) {
        view_.SetProgress(0);
        return false;
    }
    list_ = std::move(listed);
    // Listings from the server come sorted by date like the one before them.
    ClickDateTwice();
    return true;
}

// Runs one server step inside the view's wait dialog; any outcome other than Finished becomes
// ListingCancelled, which the synchronising callers catch.
void MailViewPresenter::RunOnServer(const ServerStep& step) {
    if (view_.Waiting().Run(step) != WaitOutcome::Finished) throw ListingCancelled{};
}

// Relists the remembered folder of the current account; false when a cancelled synchronisation
// kept the old list, so paging callers undo their move.
bool MailViewPresenter::RelistOpenFolder() {
    if (!ListFolder(CurrentAccount(), currentFolder_)) return false;
    view_.SetProgress(0);
    UpdatePagingButtons();
    return true;
}

void MailViewPresenter::ListAllAccounts(const HttpClient& client) {
    AccountManagement& accounts = context_.accounts;
    const std::string salt = context_.settings.GetSalt();
    // An account that throws leaves the others' mails listed; they are shown before it is raised.
    std::exception_ptr thrown;
    if (online_()) {
        MailList listed;
        try {
            accounts.SynchronizeAllAccounts(listed, client, salt, context_,
                                            [this](const ServerStep& step) { RunOnServer(step); });
        } catch (const ListingCancelled&) {
            view_.SetProgress(0);
            return;
        } catch (const std::exception&) {
            thrown = std::current_exception();
        }
        list_ = std::move(listed);
        ClickDateTwice();
    } else {
        accounts.ListAllInboxes(list_, salt, context_);
    }
    ShowList();
    if (thrown) std::rethrow_exception(thrown);
    // A manager error reported without a throw is raised last.
    if (accounts.GetLastError() != 0) Raise(accounts.GetErrorMessage());
}

// Previous is on once the page start is past the first message; next while more than a page
// remains after it: 25 messages from start 10 leave 15 > 10, on; from start 20 leave 5, off.
void MailViewPresenter::UpdatePagingButtons() {
    OperationTrace trace(context_.settings, kTracePaging);
    // With no account, or none current, the buttons keep their state.
    if (context_.accounts.GetCount() > 0)
        if (const Account* account = context_.accounts.GetCurrentAccount())
            view_.SetPagingButtons(account->GetPageStart() >= 1,
                                   account->GetMessageCount() - account->GetPageStart() > kPageSize);
    trace.End();
}

// Steps back a page and relists; a cancelled relist steps forward again, so the account's page
// matches the list still shown.
void MailViewPresenter::ButtonLessClick() {
    OperationTrace trace(context_.settings, kTraceLess);
    Account& account = CurrentAccount();
    if (account.HasPreviousPage()) {
        account.PreviousPage();
        if (!RelistOpenFolder()) account.NextPage();
    }
    trace.End();
}

// Steps forward and relists; a cancelled relist steps back for the same reason.
void MailViewPresenter::ButtonMoreClick() {
    OperationTrace trace(context_.settings, kTraceMore);
    Account& account = CurrentAccount();
    account.NextPage();
    if (!RelistOpenFolder()) account.PreviousPage();
    trace.End();
}

// Only the date column sorts: a new column starts ascending, the same column flips direction on
// each click.
void MailViewPresenter::ListViewEmailColumnClick(int column) {
    if (column != kDateColumn) return;
    if (column != sortColumn_) {
        sortColumn_ = column;
        sortDirection_ = 1;
    } else {
        sortDirection_ = -sortDirection_;
    }
    SortByDate();
    ShowList();
}

// Two clicks keep the direction the date column had, or give descending when it was not yet the
// sort column (1, then -1); each click sorts and shows.
void MailViewPresenter::ClickDateTwice() {
    ListViewEmailColumnClick(kDateColumn);
    ListViewEmailColumnClick(kDateColumn);
}

// The stable sort keeps the listing's order among equal dates; unparsed dates are empty optionals,
// first when ascending and last when descending.
void MailViewPresenter::SortByDate() {
    std::stable_sort(list_.rows.begin(), list_.rows.end(), [this](const MailListRow& a, const MailListRow& b) {
        return sortDirection_ > 0 ? RowDate(a) < RowDate(b) : RowDate(b) < RowDate(a);
    });
}

// An empty list only gets a message; a missing or out-of-range selection opens nothing. After a
// successful open the tree is refilled, so waiting counts follow MarkRead.
void MailViewPresenter::ListViewEmailClick(std::optional<size_t> selected) {
    OperationTrace trace(context_.settings, kTraceOpenMail);
    if (list_.rows.empty())
        dialogs_.ShowMessage(Say(Text::noMessages));
    else if (selected && *selected < list_.rows.size())
        OpenMail(list_.rows[*selected], *selected);
    FillAccountsTree();
    trace.End();
}

// Reply, reply-all, forward and delete show for any opened mail, Modify only for drafts. The row's
// source picks the store; any other source is an inbox mail opened through the session.
void MailViewPresenter::OpenMail(MailListRow& row, size_t index) {
    for (const ToolbarPanel panel :
         {ToolbarPanel::Reply, ToolbarPanel::ReplyAll, ToolbarPanel::Forward, ToolbarPanel::Delete})
        view_.SetPanelVisible(panel, true);
    if (row.source == MailSource::SentStore) {
        OpenStored(context_.sentMails, row, MailFolder::Sent);
    } else if (row.source == MailSource::DraftsStore) {
        view_.SetPanelVisible(ToolbarPanel::Modify, true);
        OpenStored(context_.drafts, row, MailFolder::Drafts);
    } else {
        OpenInbox(row, index);
    }
}

template <class Store>
void MailViewPresenter::OpenStored(Store& store, const MailListRow& row, MailFolder folder) {
    // Cleared first, so that a failed load leaves no mail from before.
    currentMail_.reset();
    origin_ = {};
    std::unique_ptr<TEmail> mail = store.LoadRow(row.rowId, row.account, context_.settings.GetSalt());
    // A store error raises before the loaded mail is touched.
    if (store.GetError() != 0) Raise(store.GetErrorMessage(), true);
    // A body that does not open is the mail's own error.
    if (mail->GetError() != 0) Raise(OpeningFailure(*mail), true);
    // origin_ keeps the row so that ShowList can find the mail again, and the store's folder for
    // its containers.
    origin_ = {folder, row.account, store.GetFolder(*mail), row};
    currentMail_ = std::move(mail);
    view_.ShowAttachments({});
    DisplayCurrentMail();
}

void MailViewPresenter::OpenInbox(MailListRow& row, size_t index) {
    view_.SetProgress(0);
    // Cleared first, so that a failing open leaves no mail from before.
    currentMail_.reset();
    origin_ = {};
    view_.ShowAttachments({});
    // The bar climbs from 10 by 10 for each session callback, then 60 once opened, 10 once marked
    // read, and empties: two callbacks reach 30, then 90, then 100, then 0.
    int progress = 10;
    view_.SetProgress(progress);
    OpenedMail opened = OpenReceived(row, progress);
    currentMail_ = std::move(opened.mail);
    // The mail and its origin are kept even when the mail reports an error, which then raises.
    origin_ = {MailFolder::Inbox, row.account, std::move(opened.containersFolder), row};
    if (currentMail_->GetError() != 0) Raise(OpeningFailure(*currentMail_), true);
    view_.SetProgress(progress += 60);
    DisplayCurrentMail();
    MarkRead(row, index);
    view_.SetProgress(progress + 10);
    view_.SetProgress(0);  // the mail is shown: the step is over
}

OpenedMail MailViewPresenter::OpenReceived(const MailListRow& row, int& progress) {
    try {
        // The progress reference lets each session step advance the bar that OpenInbox continues
        // from.
        return session_.Open(row, context_.settings.GetSalt(), [&] { view_.SetProgress(progress += 10); });
    } catch (const MailError& e) {
        // RaiseRefusal never returns, so no value is missing after the catch.
        RaiseRefusal(e);
    }
}

// For a missing key pair, the notice SilentTableNotice gives for the mails store, when it gives
// one, replaces the mail's own message.
std::string MailViewPresenter::OpeningFailure(const TEmail& mail) {
    if (mail.GetError() == kEncryptNoKeyPair)
        if (std::optional<std::string> notice = SilentTableNotice(context_.mailsStore, Text::accountTableSilent))
            return *notice;
    return mail.GetErrorMessage();
}

// The session marks the mail seen each time; only an unread row lowers the account's count, never
// below zero, e.g. 3 waiting becomes 2, and turns read.
void MailViewPresenter::MarkRead(MailListRow& row, size_t index) {
    session_.MarkSeen();
    if (!row.read) {
        if (Account* account = FindAccount(row.account))
            account->SetNewMessageCount(std::max(0, account->GetNewMessageCount() - 1));
        row.read = true;
        view_.ShowRowRead(index);
    }
}

// Fills every pane from the current mail; ShowPane records the texts that PaneIndex reads back
// when answering.
void MailViewPresenter::DisplayCurrentMail() {
    TEmail& mail = *currentMail_;
    TParameters& settings = context_.settings;
    ShowPane(PaneLabel::From, Say(Text::fromLabel) + mail.GetFrom());
    // The subject lost its tag when it was decrypted: what is left is the sender's own.
    ShowPane(PaneLabel::Object, Say(Text::objectLabel) + mail.GetSubject());
    ShowPane(PaneLabel::To, Say(Text::toLabel) + settings.JoinAddresses(mail.GetTo()));
    ShowPane(PaneLabel::Date, Say(Text::sentOnLabel) + mail.GetDate().Format(kMailListForm));
    ShowPane(PaneLabel::CC, Say(Text::ccLabel) + settings.JoinAddresses(mail.GetCc()));
    ShowCategory(PaneLabel::Department, LabelList::Department, mail.GetDepartment());
    ShowCategory(PaneLabel::Domain, LabelList::Domain, mail.GetDomain());
    ShowCategory(PaneLabel::Classification, LabelList::Classification, mail.GetClassification());
    view_.ShowAttachments(mail.GetAttachments());
    view_.ShowBody(mail.GetBody());
}

// Index 0 hides the label; an index outside the language's list raises the text GetLabel gave for
// it, with the bar reset, e.g. 5 of a four-entry list.
void MailViewPresenter::ShowCategory(PaneLabel label, LabelList list, int32_t index) {
    const TLanguage& language = CurrentLanguage();
    if (index == 0) {
        ShowPane(label, std::nullopt);
        return;
    }
    const std::string& text = language.GetLabel(list, index);
    if (index < 0 || static_cast<size_t>(index) >= language.GetLabels(list).size()) Raise(text, true);
    ShowPane(label, text);
}

void MailViewPresenter::ListViewAttachmentsClick(std::optional<size_t> selected) {
    OperationTrace trace(context_.settings, kTraceAttachment);
    view_.SetBusyCursor(true);
    // Restores the cursor on any exit; it is also dropped before the save-or-open dialog appears.
    const OnExit cursorBack([this] { view_.SetBusyCursor(false); });
    // Needs an open mail and a selection within its attachments.
    if (selected && currentMail_ && *selected < currentMail_->GetAttachments().size()) {
        const std::string name = ExactBaseName(currentMail_->GetAttachments()[*selected]);
        // The container is copied into the private folder, so that its plain file is made there.
        const std::string plainFolder = PlainAttachmentsFolder();
        const DecryptedAttachment file = DecryptAttachmentCopy(origin_.containersFolder, name, plainFolder,
                                                               origin_.address, currentMail_->GetDate(),
                                                               context_.mailsStore, context_.settings);
        // A decryption failure is logged and raised.
        if (!file.failure.empty()) Raise(file.failure);
        view_.SetBusyCursor(false);
        view_.ShowSaveOrOpen({file.attachedName, plainFolder, name});
    }
    trace.End();
}

// Offline only warns, but the switch to the current inbox may still run and list it locally.
// Online, the inbox is listed here only when no switch took place or was cancelled, since a switch
// already listed it.
void MailViewPresenter::PanelRefreshClick() {
    const bool online = online_();
    if (!online) dialogs_.ShowMessage(Say(Text::mustBeOnline));
    if (!SwitchToCurrentInbox() && online)
        if (Account* account = FindAccount(context_.accounts.GetCurrentAddress()))
            ListFolder(*account, MailFolder::Inbox);
    view_.SetProgress(0);
    UpdatePagingButtons();
}

void MailViewPresenter::PanelDeleteClick() {
    if (!currentMail_) {
        dialogs_.ShowMessage(Say(Text::selectAnEmail));
        return;
    }
    // The folder the mail was opened from decides, which can differ from the folder remembered in
    // the tree after an all-accounts listing.
    switch (origin_.folder) {
        case MailFolder::Sent:
            context_.sentMails.Delete(*currentMail_);
            if (context_.sentMails.GetError() != 0) Raise(context_.sentMails.GetErrorMessage());
            break;
        case MailFolder::Drafts:
            context_.drafts.Delete(*currentMail_);
            if (context_.drafts.GetError() != 0) Raise(context_.drafts.GetErrorMessage());
            break;
        default:
            // Only a mail read from the server is known there by its UID.
            if (!session_.HoldsServerMail() || !online_()) {
                dialogs_.ShowMessage(Say(Text::mustBeOnline));
                return;
            }
            DeleteFromServer();
            break;
    }
    // Relisting drops the deleted mail from the pane through ShowList.
    RelistOpenFolder();
}

// The mail, its saved containers and its inbox-store row; what the session refuses was logged there.
void MailViewPresenter::DeleteFromServer() {
    bool gone = false;
    try {
        // False means the server kept the mail; a MailError becomes InterfaceError.
        gone = session_.Delete(*currentMail_);
    } catch (const MailError& e) {
        RaiseRefusal(e);
    }
    if (!gone) dialogs_.ShowMessage(Say(Text::cannotDeleteEmail));
}

// Every pane text passes here, so pane_ mirrors what the view shows.
void MailViewPresenter::ShowPane(PaneLabel label, const std::optional<std::string>& text) {
    pane_[label] = text;
    view_.ShowPaneLabel(label, text);
}

// Looks a shown category text up in the current language's list from index 1, since 0 means none;
// a hidden or unknown text gives 0, a text equal to texts[2] gives 2.
int32_t MailViewPresenter::PaneIndex(PaneLabel label, LabelList list) const {
    const auto shown = pane_.find(label);
    if (shown == pane_.end() || !shown->second) return 0;
    const std::vector<std::string> texts = CurrentLanguage().GetLabels(list);
    for (size_t i = 1; i < texts.size(); ++i)
        if (texts[i] == *shown->second) return static_cast<int32_t>(i);
    return 0;
}

// composer_ must be set before composing; Sent and Drafts are relisted afterwards, since a compose
// may have saved there.
void MailViewPresenter::Compose(const ComposeRequest& request) {
    if (!composer_) throw InterfaceError("The window has not been created.");
    composer_(request);
    if (currentFolder_ == MailFolder::Sent || currentFolder_ == MailFolder::Drafts) RelistOpenFolder();
}

void MailViewPresenter::PanelNewClick() { Compose(ComposeRequest{}); }

void MailViewPresenter::Answer(int32_t mode) {
    if (!currentMail_) {
        dialogs_.ShowMessage(Say(Text::selectAnEmail));
        return;
    }
    // The answer's categories come from the labels shown now, read back through PaneIndex.
    const ComposeLabels labels{PaneIndex(PaneLabel::Department, LabelList::Department),
                               PaneIndex(PaneLabel::Domain, LabelList::Domain),
                               PaneIndex(PaneLabel::Classification, LabelList::Classification)};
    Compose(AnswerRequest(*currentMail_, mode, labels, context_.accounts.GetCurrentAddress(), context_.settings));
}

void MailViewPresenter::PanelModifyClick() {
    if (!currentMail_) {
        dialogs_.ShowMessage(Say(Text::selectAnEmail));
        return;
    }
    // Reopens the shown mail in the composer as a draft.
    Compose(DraftRequest(*currentMail_, context_.settings));
}

}  // namespace juv
