#include "ui/presenters/SearchFormPresenter.h"

#include <algorithm>
#include <exception>

#include "mail/AccountManagement.h"
#include "mail/Email.h"
#include "mail/MailList.h"
#include "mail/ProgramMailbox.h"
#include "platform/AsciiText.h"
#include "platform/Exception.h"
#include "platform/ImapClient.h"
#include "platform/MimeMessage.h"
#include "platform/TransportError.h"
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
constexpr int32_t kPageSize = 10;

// Only A-Z become a-z: an accented capital stays as it is.
std::string FoldAsciiCapitals(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Adds a checked row unless one has exactly that caption.
void AddOnce(std::vector<SearchCheckRow>& rows, const std::string& caption) {
    if (std::none_of(rows.begin(), rows.end(), [&](const SearchCheckRow& row) { return row.caption == caption; }))
        rows.push_back({caption, true});
}

std::vector<std::string> CheckedCaptions(const std::vector<SearchCheckRow>& rows) {
    std::vector<std::string> captions;
    for (const SearchCheckRow& row : rows)
        if (row.checked) captions.push_back(row.caption);
    return captions;
}

std::string HeaderText(const MimeMessage& message, std::string_view name) {
    for (const auto& [header, value] : message.headers)
        if (EqualsIgnoringAsciiCase(header, name)) return value;
    return {};
}

std::string MessageDate(const MimeMessage& message) {
    return message.date ? DateTime::FromTimePoint(*message.date).Format(kMailListForm) : std::string();
}

std::string LanguageString(Text id) { return CurrentLanguage().Get(id); }

}  // namespace

// One message of "JUV" as its envelope and flags tell it.
struct ServerMail {
    uint32_t uid = 0;
    bool deleted = false;
    bool program = false;
    std::string from;
    std::vector<std::string> to;
};

struct SearchFormPresenter::ProgramFolder {
    uint32_t uidValidity = 0;
    uint32_t total = 0;
    std::vector<ServerMail> newestFirst;
};

SearchFormPresenter::SearchFormPresenter(SearchServices services, std::function<std::string()> searchText,
                                         std::function<void()> repaint)
    : services_(services), searchText_(std::move(searchText)), repaint_(std::move(repaint)) {}

SearchFormPresenter::~SearchFormPresenter() = default;

void SearchFormPresenter::FormShow() {
    Repaint();
    pageOffset = 0;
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
        mailboxes.push_back({address + "/" + kInbox, true});
        mailboxes.push_back({address + "/" + LanguageString(Text::sentFolder), true});
    }
}

void SearchFormPresenter::FillSenderAndRecipientLists(const std::vector<std::string>& addresses) {
    TParameters& settings = services_.settings;
    OperationTrace recipientsTrace(settings, kTraceRecipients);
    OperationTrace sendersTrace(settings, kTraceSenders);
    senders.clear();
    recipients.clear();
    for (const std::string& address : addresses) {
        if (const std::optional<ProgramFolder> folder = OpenProgramFolder(address)) {
            for (const ServerMail& mail : folder->newestFirst) {
                if (!mail.program) continue;
                AddOnce(senders, mail.from);
                for (const std::string& to : mail.to) AddOnce(recipients, to);
            }
        }
        AddOnce(senders, address);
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
    results.clear();
    checkedMailboxes = CheckedCaptions(mailboxes);
    checkedSenders = CheckedCaptions(senders);
    checkedRecipients = CheckedCaptions(recipients);
    RunSearch();
    trace.End();
}

void SearchFormPresenter::ButtonMoreClick() {
    pageOffset += kPageSize;
    results.clear();
    RunSearch();
}

void SearchFormPresenter::ButtonLessClick() {
    if (pageOffset < kPageSize) return;
    pageOffset -= kPageSize;
    results.clear();
    RunSearch();
}

void SearchFormPresenter::RunSearch() {
    for (const std::string& entry : checkedMailboxes) {
        const std::string account = MailboxAccountPart(entry);
        const std::string text = searchText_();
        if (MailboxNamePart(entry) != LanguageString(Text::sentFolder))
            SearchImapMailbox(text, pageOffset, account);
        else
            SearchSentStore(text, pageOffset, account);
    }
}

std::string SearchFormPresenter::MailboxAccountPart(std::string_view row) {
    const size_t slash = row.find('/');
    return slash == std::string_view::npos ? std::string() : std::string(row.substr(0, slash));
}

std::string SearchFormPresenter::MailboxNamePart(std::string_view row) {
    const size_t slash = row.find('/');
    return std::string(slash == std::string_view::npos ? row : row.substr(slash + 1));
}

bool SearchFormPresenter::MatchesFilters(TEmail& mail, const std::string& text) const {
    const std::vector<std::string>& to = mail.GetTo();
    if (std::none_of(to.begin(), to.end(), [this](const std::string& a) { return Contains(checkedRecipients, a); }))
        return false;
    if (!Contains(checkedSenders, mail.GetFrom()) || text.empty()) return false;
    const std::string folded = FoldAsciiCapitals(text);
    return FoldAsciiCapitals(mail.GetSubject()).find(folded) != std::string::npos ||
           FoldAsciiCapitals(services_.settings.JoinAddresses(mail.GetBody())).find(folded) != std::string::npos;
}

void SearchFormPresenter::Connect(const std::string& account) {
    ImapLogin login = SetupImapClient(services_.settings, services_.accounts, account, services_.timeouts);
    try {
        imap_.reset();  // the next use disconnects first
        imap_ = std::make_unique<ImapClient>(std::move(login.settings));
        imap_->Connect();
        imap_->Login(login.user, login.password);
    } catch (const std::exception&) {
        imap_.reset();
        const std::string text = LanguageString(Text::imapConnectFailed);
        services_.settings.Log(text);
        throw MailError(text);
    }
}

std::optional<SearchFormPresenter::ProgramFolder> SearchFormPresenter::OpenProgramFolder(const std::string& account) {
    Connect(account);
    ImapMailbox box;
    try {
        box = imap_->Examine(kProgramMailbox);
    } catch (const TransportError& e) {
        // An account that never received a program mail has no "JUV": nothing to search.
        if (e.kind() != TransportError::Kind::Refused) throw;
        return std::nullopt;
    }
    ProgramFolder folder{box.uidValidity, box.exists, {}};
    if (box.exists == 0) return folder;
    ImapFetchItems items;
    items.flags = items.envelope = true;
    for (ImapFetchedMessage& fetched : imap_->UidFetch("1:*", items)) {
        ServerMail mail{fetched.uid, fetched.HasFlag("\\Deleted"), false, {}, {}};
        if (fetched.envelope) {
            const ImapEnvelope& envelope = *fetched.envelope;
            mail.program = IsProgramSubject(DecodeHeaderText(envelope.subject));
            if (!envelope.from.empty()) mail.from = envelope.from.front().Address();
            for (const ImapAddress& to : envelope.to) mail.to.push_back(to.Address());
        }
        folder.newestFirst.push_back(std::move(mail));
    }
    std::sort(folder.newestFirst.begin(), folder.newestFirst.end(),
              [](const ServerMail& a, const ServerMail& b) { return a.uid > b.uid; });
    return folder;
}

void SearchFormPresenter::SearchImapMailbox(const std::string& text, int32_t offset, const std::string& account) {
    OperationTrace trace(services_.settings, kTraceSearchImap);
    const std::optional<ProgramFolder> folder = OpenProgramFolder(account);
    const uint32_t total = folder ? folder->total : 0;
    std::vector<uint32_t> page;  // newest first
    if (folder) {
        int32_t counter = 0;
        for (const ServerMail& mail : folder->newestFirst) {
            Repaint();
            if (mail.deleted || !mail.program) continue;
            if (counter >= offset + kPageSize) break;
            if (counter++ >= offset) page.push_back(mail.uid);
        }
    }
    if (!page.empty()) {
        ImapFetchItems items;
        items.body = true;
        std::vector<ImapFetchedMessage> fetched = imap_->UidFetch(FormatUidSet(page), items);
        for (const uint32_t uid : page) {
            const auto it = std::find_if(fetched.begin(), fetched.end(),
                                         [uid](const ImapFetchedMessage& m) { return m.uid == uid && m.body; });
            // A mail another program expunged meanwhile is not there any more.
            if (it != fetched.end()) AddServerRow(*it, account, folder->uidValidity, text);
        }
    }
    moreEnabled = static_cast<int64_t>(total) - offset > kPageSize;
    lessEnabled = offset > 0;
    trace.End();
}

void SearchFormPresenter::AddServerRow(const ImapFetchedMessage& fetched, const std::string& account,
                                       uint32_t uidValidity, const std::string& text) {
    MimeMessage message;
    try {
        message = MimeMessage::Parse(*fetched.body);
    } catch (const MessageError& e) {
        services_.settings.Log("Mail " + std::to_string(fetched.uid) + " of " + kProgramMailbox + ": " + e.what());
        return;
    }
    const std::unique_ptr<TEmail> mail = DecryptedMail(message, fetched.flags.value_or(std::vector<std::string>{}),
                                                       account);
    if (mail->GetError() != 0) {
        // Examined all the same: the search goes on with the next mail.
        services_.settings.Log(mail->GetErrorMessage());
        return;
    }
    if (!MatchesFilters(*mail, text)) return;
    SearchResultRow row;
    row.attachmentMark = TagCountsAttachments(message.subject) ? std::string(kAttachmentMark) : std::string();
    row.from = HeaderText(message, "From");
    row.to = services_.settings.JoinAddresses(mail->GetTo());
    row.subject = mail->GetSubject();
    row.date = MessageDate(message);
    row.source = SearchSource::Server;
    row.account = account;
    row.uid = fetched.uid;
    row.uidValidity = uidValidity;
    results.push_back(std::move(row));
}

std::unique_ptr<TEmail> SearchFormPresenter::DecryptedMail(const MimeMessage& message,
                                                           const std::vector<std::string>& flags,
                                                           const std::string& account) {
    auto mail = std::make_unique<TEmail>(services_.settings, services_.settings);
    const std::string& folder = services_.settings.GetParametersDir();
    mail->FromIdMessage(message, flags, folder);
    mail->Decrypt(services_.mailsStore, folder, true, services_.salt(), account);
    return mail;
}

int32_t SearchFormPresenter::SentCount(const std::string& account) {
    const int32_t count = services_.sentMails.Count(account);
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
    const int32_t newest = count - 1 - offset;
    for (int32_t position = newest; position >= 0 && position > newest - kPageSize; --position) {
        Repaint();
        const std::unique_ptr<TEmail> mail = LoadSent(position, account);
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
        row.rowId = mail->GetRowId().value_or(0);
        results.push_back(std::move(row));
    }
    moreEnabled = count - offset > kPageSize;
    lessEnabled = offset > 0;
    trace.End();
}

void SearchFormPresenter::ListViewSearchClick(std::optional<size_t> selected) {
    OperationTrace trace(services_.settings, kTraceShowResult);
    if (results.empty()) {
        services_.dialogs.ShowMessage(LanguageString(Text::noMessages));
        return;
    }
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
    const std::optional<ProgramFolder> folder = OpenProgramFolder(row.account);
    std::vector<ImapFetchedMessage> fetched;
    if (folder && folder->uidValidity == row.uidValidity) {
        ImapFetchItems items;
        items.body = true;
        fetched = imap_->UidFetch(std::to_string(row.uid), items);
    }
    const auto it = std::find_if(fetched.begin(), fetched.end(),
                                 [&row](const ImapFetchedMessage& m) { return m.uid == row.uid && m.body; });
    if (it == fetched.end()) Raise(GetErrorText(kStoreNoSuchMail));
    const MimeMessage message = MimeMessage::Parse(*it->body);
    const std::unique_ptr<TEmail> mail = DecryptedMail(message, it->flags.value_or(std::vector<std::string>{}),
                                                       row.account);
    if (mail->GetError() != 0) Raise(mail->GetErrorMessage());
    Show(*mail, LanguageString(Text::receivedOnLabel), MessageDate(message));
}

void SearchFormPresenter::ShowSentMail(const SearchResultRow& row) {
    const std::unique_ptr<TEmail> mail = LoadSent(row.position, row.account);
    // The store changed since the search: never show another mail in this one's place.
    if (mail->GetRowId().value_or(0) != row.rowId) Raise(GetErrorText(kStoreNoSuchMail));
    if (mail->GetError() != 0) Raise(mail->GetErrorMessage());
    Show(*mail, LanguageString(Text::sentOnLabel), mail->GetDate().Format(kMailListForm));
}

void SearchFormPresenter::Show(TEmail& mail, const std::string& dateLabel, const std::string& date) {
    TParameters& settings = services_.settings;
    SearchShownMail view;
    view.from = LanguageString(Text::fromLabel) + mail.GetFrom();
    view.object = LanguageString(Text::objectLabel) + mail.GetSubject();
    view.to = LanguageString(Text::toLabel) + settings.JoinAddresses(mail.GetTo());
    view.date = dateLabel + date;
    view.cc = LanguageString(Text::ccLabel) + settings.JoinAddresses(mail.GetCc());
    view.body = mail.GetBody();
    shown = std::move(view);
}

void SearchFormPresenter::Raise(const std::string& text) {
    services_.settings.Log(text);
    throw MailError(text);
}

void SearchFormPresenter::Repaint() const {
    if (repaint_) repaint_();
}

}  // namespace juv
