#include "mail/ProgramMailSession.h"

#include <vector>

#include "mail/AccountManagement.h"
#include "mail/Email.h"
#include "mail/EmailStores.h"
#include "mail/MailClients.h"
#include "mail/MailFiles.h"
#include "mail/MailList.h"
#include "mail/ProgramMailbox.h"
#include "mail/ReceivedMail.h"
#include "platform/Exception.h"
#include "platform/ImapClient.h"
#include "platform/MimeMessage.h"
#include "platform/SafeFileName.h"
#include "platform/TransportError.h"
#include "services/ErrorManagement.h"
#include "services/Parameters.h"

namespace juv {

namespace {

const std::string kSeenFlag = "\\Seen";
const std::string kDeletedFlag = "\\Deleted";

[[noreturn]] void Refuse(LogSink& log, const std::string& text) {
    log.Log(text);
    throw MailError(text);
}

TransportError MailGone() {
    return TransportError(TransportError::Kind::Refused, "The mail is no longer in " + kProgramMailbox);
}

}  // namespace

ProgramMailSession::ProgramMailSession(MailContext& context) : context_(context) {}

ProgramMailSession::~ProgramMailSession() = default;

OpenedMail ProgramMailSession::Open(const MailListRow& row, const std::string& salt,
                                    const std::function<void()>& step) {
    opened_.reset();
    if (row.source == MailSource::Server) return Retrieve(row, salt, step);
    if (row.source == MailSource::InboxStore) return Load(row, salt);
    Refuse(context_.settings, "Not a received mail");
}

OpenedMail ProgramMailSession::Load(const MailListRow& row, const std::string& salt) {
    TInboxEmailMan& inbox = context_.inbox;
    std::unique_ptr<TEmail> mail = inbox.LoadRow(row.rowId, row.account, salt);
    if (inbox.GetError() != 0) Refuse(context_.settings, inbox.GetErrorMessage());
    std::string folder = inbox.GetFolder(*mail);
    return {std::move(mail), std::move(folder)};
}

OpenedMail ProgramMailSession::Retrieve(const MailListRow& row, const std::string& salt,
                                        const std::function<void()>& step) {
    Connect(row.account);
    const ImapFetchedMessage fetched = FetchWhole(SelectProgramMailbox(row.uidValidity), row.uid);
    if (step) step();
    const MimeMessage message = MimeMessage::Parse(*fetched.body);
    SaveReceivedParts(message);
    if (step) step();
    OpenedMail opened{OpenReceivedMessage(context_.settings, context_.mailsStore, message,
                                          fetched.flags.value_or(std::vector<std::string>{}), salt, row.account),
                      context_.settings.GetAttachmentsDir()};
    // Its row in the inbox store, which a deletion takes too; a mail of the same date and sender is
    // another mail.
    if (const std::optional<int64_t> stored = context_.inbox.FindReceived(message)) opened.mail->SetRowId(*stored);
    opened_ = ServerMail{row.account, row.uid, row.uidValidity, fetched.HasFlag(kSeenFlag)};
    return opened;
}

// Its flags and size first, so that a mail above the budget is refused before any of it comes; the
// size is the server's word, so the whole mail is fetched within the budget all the same.
ImapFetchedMessage ProgramMailSession::FetchWhole(ImapClient& client, uint32_t uid) {
    ImapFetchItems items;
    items.flags = items.size = true;
    std::vector<ImapFetchedMessage> declared = client.UidFetch(std::to_string(uid), items);
    if (declared.empty()) throw MailGone();
    const uint64_t size = declared.front().size.value_or(0);
    if (size > context_.limits.mailBytes) RefuseTooLarge(uid, std::to_string(size));
    // BODY.PEEK: \Seen is set once the mail is shown.
    ImapFetchAnswer whole = FetchWholeMails(client, {uid}, context_.limits, context_.settings);
    if (!whole.tooLarge.empty()) RefuseTooLarge(uid, "more than " + std::to_string(context_.limits.FetchBudget()));
    if (whole.messages.empty()) throw MailGone();
    whole.messages.front().flags = std::move(declared.front().flags);
    return std::move(whole.messages.front());
}

void ProgramMailSession::RefuseTooLarge(uint32_t uid, const std::string& size) {
    context_.settings.Log("Mail " + std::to_string(uid) + " of " + kProgramMailbox + ": " + size +
                          " bytes, not opened");
    throw MailError(GetErrorText(kMailTooLarge));
}

void ProgramMailSession::Connect(const std::string& address) {
    imap_.reset();  // an earlier connection is closed first
    imap_ = ConnectImapAccount(context_.settings, context_.accounts, address, context_.timeouts,
                               context_.ignoredImapCapabilities);
}

ImapClient& ProgramMailSession::SelectProgramMailbox(uint32_t uidValidity) {
    const ImapMailbox box = imap_->Select(kProgramMailbox);
    // Another UIDVALIDITY: the UIDs listed may now name other mails.
    if (box.uidValidity != uidValidity)
        throw TransportError(TransportError::Kind::Refused,
                             "The mailbox " + kProgramMailbox + " changed since it was listed");
    return *imap_;
}

// The attached files' containers, under their own names in the attachments folder; the body's
// container is the mail's own, and other names are not the program's.
void ProgramMailSession::SaveReceivedParts(const MimeMessage& message) {
    const std::string folder = context_.settings.GetAttachmentsDir();
    for (const MimePart& part : message.parts) {
        const std::string name = ExactBaseName(part.fileName);
        if (!IsAttachmentContainerName(name)) continue;
        const std::string path = folder + name;
        if (!RemoveEntry(path) ||
            WriteNewFile(path, std::string_view(reinterpret_cast<const char*>(part.data.data()), part.data.size())))
            context_.settings.Log("Cannot save the mail part " + path);
    }
}

void ProgramMailSession::MarkSeen() {
    if (!opened_ || opened_->seen) return;
    imap_->UidStore(std::to_string(opened_->uid), ImapStoreMode::Add, {kSeenFlag});
    opened_->seen = true;
}

bool ProgramMailSession::Delete(TEmail& mail) {
    if (!opened_) throw MailError("No mail read from the server to delete");
    if (!imap_ || !imap_->IsConnected()) Connect(opened_->address);
    SelectProgramMailbox(opened_->uidValidity);
    RemoveSavedParts(mail);
    const bool gone = Expunge(opened_->uid);
    context_.inbox.Delete(mail);
    if (context_.inbox.GetError() != 0) Refuse(context_.settings, context_.inbox.GetErrorMessage());
    opened_.reset();
    return gone;
}

void ProgramMailSession::RemoveSavedParts(TEmail& mail) {
    for (const std::string& entry : mail.GetAttachments())
        if (const std::string name = ExactBaseName(entry); !name.empty())
            RemoveEntry(context_.settings.GetAttachmentsDir() + name);
}

// That one UID, so that what other programs only flagged \Deleted stays.
bool ProgramMailSession::Expunge(uint32_t uid) {
    const std::string set = std::to_string(uid);
    try {
        imap_->UidStore(set, ImapStoreMode::Add, {kDeletedFlag});
        return imap_->UidExpunge(set);
    } catch (const TransportError& e) {
        if (e.kind() != TransportError::Kind::Refused) throw;
        return false;
    }
}

}  // namespace juv
