// The listings of an account's mails in the local stores: the sent mails, the drafts, and the received
// mails that INBOX shows while the machine is offline. Rows find their mail again by store row id.
// Methods of Account and AccountManagement (mail/AccountManagement.h), apart from their other concerns.
#include <algorithm>

#include "mail/AccountManagement.h"
#include "mail/Email.h"
#include "mail/EmailStores.h"
#include "mail/MailList.h"
#include "services/Language.h"
#include "services/OperationTrace.h"
#include "services/Parameters.h"

namespace juv {

namespace {

// Each listing passes its own trace number to OperationTrace; these values are only handed on
// here.
constexpr int kTraceListSent = 11;
constexpr int kTraceListDrafts = 14;
constexpr int kTraceListInbox = 15;
constexpr int kTraceListAllInboxes = 18;
// At most this many rows make a page, and when the store holds more, ListStore also divides the
// progress by it.
constexpr int32_t kPageSize = 10;

// Picks the row's source from the store's kind at compile time, and any kind other than Sent or
// Drafts gives InboxStore.
template <StoreKind kKind>
constexpr MailSource SourceOf(const TEmailStore<kKind>&) {
    if constexpr (kKind == StoreKind::Sent) return MailSource::SentStore;
    if constexpr (kKind == StoreKind::Drafts) return MailSource::DraftsStore;
    return MailSource::InboxStore;
}

// Every stored mail shows as read. Its correspondent is each To address followed by "; ", so
// addresses a and b give "a; b; ". A mail without a row id gets 0.
MailListRow StoreRow(TEmail& mail, const std::string& account, MailSource source) {
    MailListRow row;
    // The loaded mail's attachments are its attached files' containers only, the body's having left.
    if (mail.GetAttachments().size() > 1) row.attachmentMark = kAttachmentMark;
    for (const std::string& to : mail.GetTo()) row.correspondent += to + "; ";
    row.subject = mail.GetSubject();
    row.date = mail.GetDate().Format(kMailListForm);
    row.read = true;
    row.storeSubject = mail.GetSubject();
    row.rowId = mail.GetRowId().value_or(0);
    row.account = account;
    row.source = source;
    return row;
}

}  // namespace

// Fills one page from pageStart_, clamped into 0..count. With 25 mails and pageStart_ 20, places
// 20 to 24 are listed, and newestFirst loads position count-1-place, so place 20 reads position 4.
// Progress steps by 100/min(count,10), here 10 a row, so it reaches 50 before the final 100.
template <class Store>
int32_t Account::ListStore(Store& store, bool newestFirst, int traceNumber, MailList& list, const std::string& salt,
                           MailContext& context) {
    OperationTrace trace(context.settings, traceNumber);
    error_ = 0;
    const int32_t count = store.Count(address_);
    // A failed count returns before messageCount_, the progress or the list is touched.
    if (store.GetError() != 0) return error_ = store.GetError();
    messageCount_ = count;
    context.accounts.SetProgress(0);
    list.Reset(CurrentLanguage().Get(Text::toLabel));
    const int32_t first = std::clamp(pageStart_, 0, count);
    const int32_t end = std::min(first + kPageSize, count);
    const int32_t step = count == 0 ? 0 : 100 / std::min(count, kPageSize);
    int32_t progress = 0;
    for (int32_t place = first; place < end; ++place) {
        const std::unique_ptr<TEmail> mail = store.Load(newestFirst ? count - 1 - place : place, address_, salt);
        // A failed load ends the page at that row and returns the store's code.
        if (store.GetError() != 0) return error_ = store.GetError();
        context.accounts.SetProgress(progress += step);
        list.rows.push_back(StoreRow(*mail, address_, SourceOf(store)));
    }
    context.accounts.SetProgress(100);
    trace.End();
    return 0;
}

int32_t Account::ListSentMails(MailList& list, const std::string& salt, MailContext& context) {
    return ListStore(context.sentMails, true, kTraceListSent, list, salt, context);
}

int32_t Account::ListDrafts(MailList& list, const std::string& salt, MailContext& context) {
    return ListStore(context.drafts, true, kTraceListDrafts, list, salt, context);
}

int32_t Account::ListInbox(MailList& list, const std::string& salt, MailContext& context) {
    return ListStore(context.inbox, false, kTraceListInbox, list, salt, context);
}

// Visits the accounts from the last to the first, each through its own ListInbox with its own
// pageStart_.
int32_t AccountManagement::ListAllInboxes(MailList& list, const std::string& salt, MailContext& context) {
    error_ = 0;
    OperationTrace trace(context.settings, kTraceListAllInboxes);
    for (auto account = accounts_.rbegin(); account != accounts_.rend(); ++account)
        (*account)->ListInbox(list, salt, context);
    trace.End();
    return 0;
}

}  // namespace juv
