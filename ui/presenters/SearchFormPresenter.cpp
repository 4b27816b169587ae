/*
 * Searches each account's server inbox and its stored sent mails, one page of ten mails per
 * mailbox at a time. FormShow resets the paging and fills three check lists: mailboxes, senders
 * and recipients. ButtonSearchClick freezes the checked rows, and SearchPage has RunSearch walk
 * every checked mailbox, appending to results. When a server search does not finish, SearchPage
 * puts back the previous offset and button states. Each result row records where its mail came
 * from, so ListViewSearchClick can read the mail again and fill shown. Failures are logged and
 * thrown as MailError.
 */
#include "ui/presenters/SearchFormPresenter.h"

#include <algorithm>
#include <map>

#include "mail/AccountManagement.h"
#include "mail/Email.h"
#include "mail/MailList.h"
#include "mail/ProgramMailbox.h"
#include "platform/Exception.h"
#include "services/ErrorManagement.h"
#include "services/Language.h"
#include "services/OperationTrace.h"
#include "services/Parameters.h"
#include "ui/presenters/UserDialogs.h"

namespace juv {

namespace {

constexpr int kTraceSearchImap = 159;
constexpr int kTraceSearchSent = 160;
constexpr int kTraceShowResult = 161;
constexpr int kTraceSearch = 162;
constexpr int kTraceSenders = 163;
constexpr int kTraceRecipients = 164;

constexpr std::string_view kSearchLabel = "Search ";
// SearchImapMailbox and SearchSentStore each take at most this many mails per mailbox, counted
// from the offset.
constexpr int32_t kPageSize = 10;

// Only A-Z become a-z: an accented capital stays as it is.
std::string FoldAsciiCapitals(std::string text) {
    // The folding works per byte, so the bytes of a UTF-8 accented capital, all above 0x7F, are
    // left alone. For example, "ÉTÉ" becomes "ÉtÉ".
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Adds a checked row unless one has exactly that caption.
void AddOnce(std::vector<SearchCheckRow>& rows, const std::string& caption) {
    // The comparison is exact and case-sensitive, so "A@x" and "a@x" make two rows. Every new row
    // starts checked.
    if (std::none_of(rows.begin(), rows.end(), [&](const SearchCheckRow& row) { return row.caption == caption; }))
        rows.push_back({caption, true});
}

std::vector<std::string> CheckedCaptions(const std::vector<SearchCheckRow>& rows) {
    std::vector<std::string> captions;
    for (const SearchCheckRow& row : rows)
        if (row.checked) captions.push_back(row.caption);
    return captions;
}

std::string LanguageString(Text id) { return CurrentLanguage().Get(id); }

}  // namespace

SearchFormPresenter::SearchFormPresenter(SearchServices services, ServerWait& waiting,
                                         std::function<std::string()> searchText, std::function<void()> repaint)
    : services_(services),
      waiting_(waiting),
      searchText_(std::move(searchText)),
      repaint_(std::move(repaint)),
      server_(services.settings, services.accounts, services.mailsStore, services.timeouts, services.limits) {}

SearchFormPresenter::~SearchFormPresenter() = default;

void SearchFormPresenter::FormShow() {
    // The window is repainted before the lists are filled, since filling them examines each
    // account on the server, and again afterwards.
    Repaint();
    // The paging and the shown mail are reset at each show. results and the frozen checked lists
    // keep what the last search left.
    pageOffset = 0;
    shown.reset();
    const std::vector<std::string> addresses = AccountAddresses();
    FillSenderAndRecipientLists(addresses);
    FillMailboxList(addresses);
    Repaint();
}

std::string SearchFormPresenter::SearchLabel() const { return std::string(kSearchLabel) + searchText_(); }

std::vector<std::string> SearchFormPresenter::AccountAddresses() { return services_.accounts.GetAddressList(); }

void SearchFormPresenter::FillMailboxList(const std::vector<std::string>& addresses) {
    mailboxes.clear();
    for (const std::string& address : addresses) {
        // Each account gives two rows: its inbox, and its sent folder under the current language's
        // name. RunSearch tells the two apart by that name.
        mailboxes.push_back({address + "/" + kInbox, true});
        mailboxes.push_back({address + "/" + LanguageString(Text::sentFolder), true});
    }
}

void SearchFormPresenter::FillSenderAndRecipientLists(const std::vector<std::string>& addresses) {
    TParameters& settings = services_.settings;
    // Both traces end together, and only when the lists were filled without a throw.
    OperationTrace recipientsTrace(settings, kTraceRecipients);
    OperationTrace sendersTrace(settings, kTraceSenders);
    senders.clear();
    recipients.clear();
    for (const std::string& address : addresses) {
        // When an account's folder cannot be examined, its sender and recipient rows come only
        // from its own address and its sent store. Only mails marked program count.
        if (const std::optional<ProgramFolder> folder = server_.Examine(address)) {
            for (const ProgramMailEnvelope& mail : folder->newestFirst) {
                if (!mail.program) continue;
                AddOnce(senders, mail.from);
                for (const std::string& to : mail.to) AddOnce(recipients, to);
            }
        }
        // The account's own address is always a sender, even when it has no mail.
        AddOnce(senders, address);
        // Sent positions run from the newest, count − 1, down to 0. With a count of 0 the loop is
        // skipped.
        for (int32_t position = SentCount(address) - 1; position >= 0; --position) {
            const std::string stored = services_.sentMails.GetRecipientAddresses(position, address);
            if (services_.sentMails.GetError() != 0) Raise(services_.sentMails.GetErrorMessage());
            for (const std::string& to : settings.SplitAddresses(stored)) AddOnce(recipients, to);
        }
    }
    sendersTrace.End();
    recipientsTrace.End();
}

void SearchFormPresenter::ButtonSearchClick() {
    OperationTrace trace(services_.settings, kTraceSearch);
    // The mail shown was the search before's.
    shown.reset();
    // The checked captions are frozen here, and More and Less reuse them. Ticks changed afterwards
    // take effect only at the next search.
    checkedMailboxes = CheckedCaptions(mailboxes);
    checkedSenders = CheckedCaptions(senders);
    checkedRecipients = CheckedCaptions(recipients);
    // The search runs at the current offset, so a new search made after More stays on that page.
    SearchPage(pageOffset);
    trace.End();
}

void SearchFormPresenter::ButtonMoreClick() { SearchPage(pageOffset + kPageSize); }

void SearchFormPresenter::ButtonLessClick() {
    // Below one page Less does nothing. An offset of 10 goes back to 0, and an offset of 0 stays.
    if (pageOffset < kPageSize) return;
    SearchPage(pageOffset - kPageSize);
}

void SearchFormPresenter::SearchPage(int32_t offset) {
    const int32_t before = pageOffset;
    const bool more = moreEnabled, less = lessEnabled;
    pageOffset = offset;
    results.clear();
    // On a search that did not finish, the partial rows are dropped and the previous page's offset
    // and buttons come back.
    if (RunSearch()) return;
    results.clear();
    pageOffset = before;
    moreEnabled = more;
    lessEnabled = less;
}

bool SearchFormPresenter::RunSearch() {
    // Sent-store searches raise their failures. A server search that did not finish stops the loop
    // with false.
    for (const std::string& entry : checkedMailboxes) {
        const std::string account = MailboxAccountPart(entry);
        const std::string text = searchText_();
        // A row whose name part equals the translated sent-folder name is searched in the sent
        // store. Every other row is searched on the server.
        if (MailboxNamePart(entry) == LanguageString(Text::sentFolder))
            SearchSentStore(text, pageOffset, account);
        else if (!SearchImapMailbox(text, pageOffset, account))
            return false;
    }
    return true;
}

std::string SearchFormPresenter::MailboxAccountPart(std::string_view row) {
    // "a@x/INBOX" gives "a@x", and a row without a slash gives "".
    const size_t slash = row.find('/');
    return slash == std::string_view::npos ? std::string() : std::string(row.substr(0, slash));
}

std::string SearchFormPresenter::MailboxNamePart(std::string_view row) {
    // The first slash splits the row, so "a@x/Sent" gives "Sent". A row without a slash is
    // returned whole.
    const size_t slash = row.find('/');
    return std::string(slash == std::string_view::npos ? row : row.substr(slash + 1));
}

// A mail matches only when one of its recipients is checked, its sender is checked and the folded
// text appears in its subject or in its body. The body is joined with JoinAddresses before the
// search. An empty text matches nothing, and a mail without recipients never matches.
bool SearchFormPresenter::MatchesFilters(TEmail& mail, const std::string& text) const {
    const std::vector<std::string>& to = mail.GetTo();
    if (std::none_of(to.begin(), to.end(), [this](const std::string& a) { return Contains(checkedRecipients, a); }))
        return false;
    if (!Contains(checkedSenders, mail.GetFrom()) || text.empty()) return false;
    const std::string folded = FoldAsciiCapitals(text);
    return FoldAsciiCapitals(mail.GetSubject()).find(folded) != std::string::npos ||
           FoldAsciiCapitals(services_.settings.JoinAddresses(mail.GetBody())).find(folded) != std::string::npos;
}

bool SearchFormPresenter::SearchImapMailbox(const std::string& text, int32_t offset, const std::string& account) {
    OperationTrace trace(services_.settings, kTraceSearchImap);
    const std::string salt = services_.salt();
    std::optional<ProgramFolder> folder;
    std::vector<uint32_t> page;  // newest first
    std::vector<FoundMail> read;
    // Away from the window, which the wait keeps repainting.
    const WaitOutcome waited = waiting_.Run([&] {
        folder = server_.Examine(account);
        if (!folder) return;
        // counter counts only undeleted program mails, newest first. With offset 10, the 11th to
        // the 20th of them make the page, and the loop stops at the 21st.
        int32_t counter = 0;
        for (const ProgramMailEnvelope& mail : folder->newestFirst) {
            if (mail.deleted || !mail.program) continue;
            if (counter >= offset + kPageSize) break;
            if (counter++ >= offset) page.push_back(mail.uid);
        }
        if (page.empty()) return;
        // The mails arrive in the order the fetches bring them, not in the page's order.
        server_.ReadMails(page, salt, [&read](FoundMail& found) { read.push_back(std::move(found)); });
    });
    // Any outcome other than Finished returns false, so SearchPage restores the previous page, and
    // whatever was read is dropped.
    if (waited != WaitOutcome::Finished) return false;
    // The mails come as the fetches bring them; their rows follow the page. A mail another program
    // expunged meanwhile is not there any more.
    std::map<uint32_t, SearchResultRow> rows;
    for (FoundMail& found : read)
        if (std::optional<SearchResultRow> row = ServerRow(found, account, folder->uidValidity, text))
            rows.emplace(found.uid, std::move(*row));
    // The page's newest-first order is rebuilt from the map by uid. A uid with no row, because it
    // was filtered out or never read, is skipped.
    for (const uint32_t uid : page)
        if (const auto row = rows.find(uid); row != rows.end()) results.push_back(std::move(row->second));
    // Without a folder the total is 0, and More is disabled.
    const uint32_t total = folder ? folder->total : 0;
    // The cast keeps the subtraction signed. With a total of 25, offset 10 leaves 15 > 10 and
    // enables More, while offset 20 leaves 5 and disables it.
    moreEnabled = static_cast<int64_t>(total) - offset > kPageSize;
    lessEnabled = offset > 0;
    trace.End();
    return true;
}

std::optional<SearchResultRow> SearchFormPresenter::ServerRow(FoundMail& found, const std::string& account,
                                                              uint32_t uidValidity, const std::string& text) const {
    TEmail& mail = *found.mail;
    if (!MatchesFilters(mail, text)) return std::nullopt;
    SearchResultRow row;
    row.attachmentMark = TagCountsAttachments(found.tag) ? std::string(kAttachmentMark) : std::string();
    row.from = found.from;
    row.to = services_.settings.JoinAddresses(mail.GetTo());
    row.subject = mail.GetSubject();
    row.date = found.date;
    row.source = SearchSource::Server;
    row.account = account;
    row.uid = found.uid;
    // The uid together with uidValidity lets ShowServerMail read this same mail again.
    row.uidValidity = uidValidity;
    return row;
}

int32_t SearchFormPresenter::SentCount(const std::string& account) {
    const int32_t count = services_.sentMails.Count(account);
    // Every sentMails call is followed by a GetError check that raises the store's message.
    if (services_.sentMails.GetError() != 0) Raise(services_.sentMails.GetErrorMessage());
    return count;
}

std::unique_ptr<TEmail> SearchFormPresenter::LoadSent(int32_t position, const std::string& account) {
    std::unique_ptr<TEmail> mail = services_.sentMails.Load(position, account, services_.salt());
    if (services_.sentMails.GetError() != 0) Raise(services_.sentMails.GetErrorMessage());
    return mail;
}

void SearchFormPresenter::SearchSentStore(const std::string& text, int32_t offset, const std::string& account) {
    OperationTrace trace(services_.settings, kTraceSearchSent);
    const int32_t count = SentCount(account);
    // With a count of 25 and offset 10, newest is 14 and the loop visits positions 14 down to 5.
    // An offset past the count makes newest negative, and nothing is read.
    const int32_t newest = count - 1 - offset;
    for (int32_t position = newest; position >= 0 && position > newest - kPageSize; --position) {
        Repaint();
        const std::unique_ptr<TEmail> mail = LoadSent(position, account);
        // A mail that fails to load is logged and skipped, so one bad mail does not end the
        // search.
        if (mail->GetError() != 0) {
            services_.settings.Log(mail->GetErrorMessage());
            continue;
        }
        if (!MatchesFilters(*mail, text)) continue;
        SearchResultRow row;
        // The body's container has left the attachments: what stays are the attached files.
        row.attachmentMark = mail->GetAttachments().empty() ? std::string() : std::string(kAttachmentMark);
        row.from = mail->GetFrom();
        row.to = services_.settings.JoinAddresses(mail->GetTo());
        row.subject = mail->GetSubject();
        row.date = mail->GetDate().Format(kMailListForm);
        row.source = SearchSource::SentStore;
        row.account = account;
        row.position = position;
        // rowId is kept so that ShowSentMail can check the position still holds the same mail.
        row.rowId = mail->GetRowId().value_or(0);
        results.push_back(std::move(row));
    }
    moreEnabled = count - offset > kPageSize;
    lessEnabled = offset > 0;
    trace.End();
}

void SearchFormPresenter::ListViewSearchClick(std::optional<size_t> selected) {
    OperationTrace trace(services_.settings, kTraceShowResult);
    // With no results, a click only shows the no-messages text, and the trace is left unended.
    if (results.empty()) {
        services_.dialogs.ShowMessage(LanguageString(Text::noMessages));
        return;
    }
    // An empty selection or an index past the results is ignored.
    if (!selected || *selected >= results.size()) return;
    const SearchResultRow row = results[*selected];
    if (row.source == SearchSource::Server)
        ShowServerMail(row);
    else
        ShowSentMail(row);
    trace.End();
}

void SearchFormPresenter::ShowServerMail(const SearchResultRow& row) {
    Repaint();
    const std::optional<FoundMail> found = server_.Read(row.account, row.uid, row.uidValidity, services_.salt());
    // An empty read raises the store's no-such-mail text.
    if (!found) Raise(GetErrorText(kStoreNoSuchMail));
    if (found->mail->GetError() != 0) Raise(found->mail->GetErrorMessage());
    Show(*found->mail, LanguageString(Text::receivedOnLabel), found->date);
}

void SearchFormPresenter::ShowSentMail(const SearchResultRow& row) {
    const std::unique_ptr<TEmail> mail = LoadSent(row.position, row.account);
    // The store changed since the search: never show another mail in this one's place.
    if (mail->GetRowId().value_or(0) != row.rowId) Raise(GetErrorText(kStoreNoSuchMail));
    if (mail->GetError() != 0) Raise(mail->GetErrorMessage());
    Show(*mail, LanguageString(Text::sentOnLabel), mail->GetDate().Format(kMailListForm));
}

// The labels come from the current language. The date label is the caller's choice of received or
// sent.
void SearchFormPresenter::Show(TEmail& mail, const std::string& dateLabel, const std::string& date) {
    TParameters& settings = services_.settings;
    SearchShownMail view;
    view.from = LanguageString(Text::fromLabel) + mail.GetFrom();
    view.object = LanguageString(Text::objectLabel) + mail.GetSubject();
    view.to = LanguageString(Text::toLabel) + settings.JoinAddresses(mail.GetTo());
    view.date = dateLabel + date;
    view.cc = LanguageString(Text::ccLabel) + settings.JoinAddresses(mail.GetCc());
    view.body = mail.GetBody();
    // shown is replaced only once every field has been built.
    shown = std::move(view);
}

void SearchFormPresenter::Raise(const std::string& text) {
    services_.settings.Log(text);
    throw MailError(text);
}

void SearchFormPresenter::Repaint() const {
    // The repaint callback is optional, and an empty one is skipped.
    if (repaint_) repaint_();
}

}  // namespace juv
