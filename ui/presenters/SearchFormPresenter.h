// The search dialog's handlers: program mails whose decrypted subject or body holds the main window's
// search text, in every checked account's "JUV" folder on its IMAP server and among its mails in the
// sent store, narrowed by the checked senders and recipients. A page examines at most ten program mails
// of each mailbox, newest first.
//
// The servers are only read: "JUV" is opened read-only (EXAMINE) and bodies are fetched with BODY.PEEK,
// so neither showing the dialog nor searching changes a flag. A row finds its mail again by UID and
// UIDVALIDITY (server) or by position and store row id (sent store), never showing another mail.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail/EmailStores.h"
#include "mail/MailLimits.h"
#include "mail/MailTimeouts.h"
#include "mail/ProgramMailSearch.h"
#include "ui/presenters/ServerWait.h"

namespace juv {

class AccountManagement;
class TCertManager;
class TEmail;
class TParameters;
class UserDialogs;

struct SearchCheckRow {
    std::string caption;
    bool checked = true;
};

enum class SearchSource { SentStore = 0, Server = 1 };

struct SearchResultRow {
    std::string attachmentMark;  // kAttachmentMark or ""
    std::string from;
    std::string to;  // each address followed by "; "
    std::string subject;
    std::string date;
    // Hidden: where the mail is found again.
    SearchSource source = SearchSource::Server;
    std::string account;
    uint32_t uid = 0, uidValidity = 0;  // server
    int32_t position = 0;               // sent store: among the account's mails, oldest first
    int64_t rowId = 0;                  // sent store
};

// The header labels and the body of the mail shown under the results.
struct SearchShownMail {
    std::string from, object, to, cc, date;
    std::vector<std::string> body;
};

// What the dialog reads and searches; each object outlives the presenter.
struct SearchServices {
    TParameters& settings;
    AccountManagement& accounts;
    TCertManager& mailsStore;  // "MailsCert"
    TSentEmailMan& sentMails;
    UserDialogs& dialogs;
    std::function<std::string()> salt;  // the session's, once the user is logged in
    MailTimeouts timeouts{};
    MailLimits limits{};
};

class SearchFormPresenter {
public:
    // searchText gives the main window's search box text; the IMAP searches run through waiting; repaint,
    // when set, runs before each sent mail examined and before a server's mail is shown.
    SearchFormPresenter(SearchServices services, ServerWait& waiting, std::function<std::string()> searchText,
                        std::function<void()> repaint = {});
    ~SearchFormPresenter();
    SearchFormPresenter(const SearchFormPresenter&) = delete;
    SearchFormPresenter& operator=(const SearchFormPresenter&) = delete;

    // The first page again with no mail shown, and the three check lists rebuilt from the accounts,
    // their "JUV" folders and the sent store, every row checked.
    void FormShow();
    // "Search " + the search text.
    std::string SearchLabel() const;
    void FormClose() { results.clear(); }
    // Takes the checked rows of the three lists and searches the current page; no mail is shown. A
    // search the user cancels, here or in paging, lists nothing and keeps the page and its buttons.
    void ButtonSearchClick();
    void ButtonMoreClick();
    // Only from the second page on.
    void ButtonLessClick();
    // Shows the selected result; with no result at all, the message "No messages".
    void ListViewSearchClick(std::optional<size_t> selected);

    // Text before the first "/" ("" without one); the text after it (the whole text without one).
    static std::string MailboxAccountPart(std::string_view row);
    static std::string MailboxNamePart(std::string_view row);
    // Some To address and the sender among the checked ones (exactly), and the text, with only A-Z
    // folded, in the subject or in the body's lines each followed by "; ". An empty text matches nothing.
    bool MatchesFilters(TEmail& mail, const std::string& text) const;

    int32_t pageOffset = 0;
    std::vector<std::string> checkedMailboxes, checkedRecipients, checkedSenders;
    // The check lists as the user sees them; the window writes back what the user checked.
    std::vector<SearchCheckRow> mailboxes, senders, recipients;
    std::vector<SearchResultRow> results;
    bool moreEnabled = false, lessEnabled = false;
    std::optional<SearchShownMail> shown;

private:
    void FillMailboxList(const std::vector<std::string>& addresses);
    // The senders and recipients of one walk over each account's "JUV" (deleted mails too), the sent
    // store's recipients, and each account's own address among the senders.
    void FillSenderAndRecipientLists(const std::vector<std::string>& addresses);
    std::vector<std::string> AccountAddresses();
    // The page at the offset searched; a cancelled search as ButtonSearchClick says.
    void SearchPage(int32_t offset);
    // False when the user cancelled.
    bool RunSearch();
    bool SearchImapMailbox(const std::string& text, int32_t offset, const std::string& account);
    void SearchSentStore(const std::string& text, int32_t offset, const std::string& account);
    // A result row for the program mail read when it passes the filter.
    std::optional<SearchResultRow> ServerRow(FoundMail& found, const std::string& account, uint32_t uidValidity,
                                             const std::string& text) const;
    int32_t SentCount(const std::string& account);
    std::unique_ptr<TEmail> LoadSent(int32_t position, const std::string& account);
    void ShowServerMail(const SearchResultRow& row);
    void ShowSentMail(const SearchResultRow& row);
    void Show(TEmail& mail, const std::string& dateLabel, const std::string& date);
    [[noreturn]] void Raise(const std::string& text);
    void Repaint() const;

    SearchServices services_;
    ServerWait& waiting_;
    std::function<std::string()> searchText_;
    std::function<void()> repaint_;
    ProgramMailSearch server_;  // its last connection kept open until the next one
};

}  // namespace juv
