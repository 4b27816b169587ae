/*
 * Searches an account's program mailbox over IMAP and turns fetched mails into FoundMail records.
 * Open replaces any earlier connection, remembers the account and examines the mailbox, so it must
 * run, directly or through Examine or Read, before ReadMails uses that connection and before Found
 * passes the remembered account on. Examine lists every envelope newest first; ReadMails fetches
 * whole mails in rounds and hands each readable one to a callback; Read fetches one mail after
 * checking UIDVALIDITY.
 */
#include "mail/ProgramMailSearch.h"

#include <algorithm>

#include "mail/Email.h"
#include "mail/MailClients.h"
#include "mail/MailList.h"
#include "mail/ProgramMailbox.h"
#include "mail/ReceivedMail.h"
#include "platform/AsciiText.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/ImapClient.h"
#include "platform/MimeMessage.h"
#include "platform/TransportError.h"
#include "services/Parameters.h"

namespace juv {

namespace {

// Header names are compared without regard to ASCII case; the first match's value is returned, or
// an empty string when the header is absent.
std::string HeaderText(const MimeMessage& message, std::string_view name) {
    for (const auto& [header, value] : message.headers)
        if (EqualsIgnoringAsciiCase(header, name)) return value;
    return {};
}

bool Holds(const std::vector<uint32_t>& uids, uint32_t uid) {
    return std::find(uids.begin(), uids.end(), uid) != uids.end();
}

// Without an envelope the mail is not marked as a program mail and has no sender or recipients;
// only the first From address is kept.
ProgramMailEnvelope EnvelopeOf(const ImapFetchedMessage& fetched) {
    ProgramMailEnvelope mail{fetched.uid, fetched.HasFlag("\\Deleted"), false, {}, {}};
    if (fetched.envelope) {
        const ImapEnvelope& envelope = *fetched.envelope;
        mail.program = IsProgramSubject(DecodeHeaderText(envelope.subject));
        if (!envelope.from.empty()) mail.from = envelope.from.front().Address();
        for (const ImapAddress& to : envelope.to) mail.to.push_back(to.Address());
    }
    return mail;
}

}  // namespace

ProgramMailSearch::ProgramMailSearch(TParameters& settings, AccountManagement& accounts, TCertManager& mailsStore,
                                     MailTimeouts timeouts, MailLimits limits)
    : settings_(settings), accounts_(accounts), mailsStore_(mailsStore), timeouts_(timeouts), limits_(limits) {}

ProgramMailSearch::~ProgramMailSearch() = default;

std::optional<ProgramFolder> ProgramMailSearch::Examine(const std::string& account) {
    std::optional<ProgramFolder> folder = Open(account);
    // An empty mailbox returns without a fetch, as there is nothing to list.
    if (!folder || folder->total == 0) return folder;
    ImapFetchItems items;
    items.flags = items.envelope = true;
    for (const ImapFetchedMessage& fetched : imap_->UidFetch("1:*", items))
        folder->newestFirst.push_back(EnvelopeOf(fetched));
    // IMAP gives UIDs in ascending order of arrival, so sorting them in descending order puts the
    // newest mail first.
    std::sort(folder->newestFirst.begin(), folder->newestFirst.end(),
              [](const ProgramMailEnvelope& a, const ProgramMailEnvelope& b) { return a.uid > b.uid; });
    return folder;
}

std::optional<ProgramFolder> ProgramMailSearch::Open(const std::string& account) {
    imap_.reset();  // an earlier connection is closed first
    account_ = account;
    imap_ = ConnectImapAccount(settings_, accounts_, account, timeouts_);
    try {
        const ImapMailbox box = imap_->Examine(kProgramMailbox);
        return ProgramFolder{box.uidValidity, box.exists, {}};
    } catch (const TransportError& e) {
        // An account that never received a program mail has no "JUV": nothing to search.
        if (e.kind() != TransportError::Kind::Refused) throw;
        return std::nullopt;
    }
}

// Each round keeps at least one mail asked for, or there is nothing left to fetch: a mail is deferred
// only once others took some of the budget.
void ProgramMailSearch::ReadMails(const std::vector<uint32_t>& uids, const std::string& salt,
                                  const std::function<void(FoundMail&)>& examine) {
    std::vector<uint32_t> left = uids;
    while (!left.empty()) {
        const ImapFetchAnswer answer = FetchWholeMails(*imap_, left, limits_, settings_);
        for (const uint32_t uid : answer.tooLarge)
            settings_.Log("Mail " + std::to_string(uid) + " of " + kProgramMailbox + ": more than " +
                          std::to_string(limits_.FetchBudget()) + " bytes, not searched");
        std::vector<uint32_t> read;
        for (const ImapFetchedMessage& fetched : answer.messages) {
            if (Holds(read, fetched.uid)) continue;  // sent twice
            read.push_back(fetched.uid);
            Deliver(fetched, salt, examine);
        }
        // A uid leaves the list once read or when the server did not defer it, as with a mail too
        // large for the budget: with left {5, 6, 7}, 5 read, 6 deferred and 7 too large, the next
        // round asks only for 6.
        std::erase_if(left, [&](uint32_t uid) { return Holds(read, uid) || !Holds(answer.deferred, uid); });
    }
}

// A mail that fails to parse (MessageError) or opens with an error is logged and skipped, so one
// bad mail does not end the search.
void ProgramMailSearch::Deliver(const ImapFetchedMessage& fetched, const std::string& salt,
                                const std::function<void(FoundMail&)>& examine) {
    const std::string about = "Mail " + std::to_string(fetched.uid) + " of " + kProgramMailbox + ": ";
    std::optional<FoundMail> found;
    try {
        found = Found(fetched, salt);
    } catch (const MessageError& e) {
        settings_.Log(about + e.what());
        return;
    }
    // Examined all the same: the search goes on with the next mail.
    if (found->mail->GetError() != 0)
        settings_.Log(found->mail->GetErrorMessage());
    else
        examine(*found);
}

// Nothing when the mailbox is missing, when its UIDVALIDITY differs from the one given (the uid
// may then name another mail), or when the fetch returns no message; a MessageError from Found
// propagates.
std::optional<FoundMail> ProgramMailSearch::Read(const std::string& account, uint32_t uid, uint32_t uidValidity,
                                                 const std::string& salt) {
    const std::optional<ProgramFolder> folder = Open(account);
    if (!folder || folder->uidValidity != uidValidity) return std::nullopt;
    const ImapFetchAnswer answer = FetchWholeMails(*imap_, {uid}, limits_, settings_);
    if (answer.messages.empty()) return std::nullopt;
    return Found(answer.messages.front(), salt);
}

// Requires fetched.body to be present; missing flags count as none, and the date stays empty when
// the message has none.
FoundMail ProgramMailSearch::Found(const ImapFetchedMessage& fetched, const std::string& salt) {
    const MimeMessage message = MimeMessage::Parse(*fetched.body);
    FoundMail found;
    found.uid = fetched.uid;
    found.mail = OpenReceivedMessage(settings_, mailsStore_, message,
                                     fetched.flags.value_or(std::vector<std::string>{}), salt, account_);
    found.tag = message.subject;
    found.from = HeaderText(message, "From");
    found.date = message.date ? DateTime::FromTimePoint(*message.date).Format(kMailListForm) : std::string();
    return found;
}

}  // namespace juv
