#include "mail/ProgramMailSession.h"

#include <algorithm>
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
#include "services/Parameters.h"

namespace juv {

namespace {

const std::string kSeenFlag = "\\Seen";
const std::string kDeletedFlag = "\\Deleted";

[[noreturn]] void Refuse(LogSink& log, const std::string& text) {
    log.Log(text);
    throw MailError(text);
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
    ImapFetchItems items;
    items.flags = items.body = true;  // BODY.PEEK: \Seen is set once the mail is shown
    std::vector<ImapFetchedMessage> fetched =
        SelectProgramMailbox(row.uidValidity).UidFetch(std::to_string(row.uid), items);
    const auto it = std::find_if(fetched.begin(), fetched.end(), [&](const ImapFetchedMessage& message) {
        return message.uid == row.uid && message.body.has_value();
    });
    if (it == fetched.end())
        throw TransportError(TransportError::Kind::Refused, "The mail is no longer in " + kProgramMailbox);
    if (step) step();
    const MimeMessage message = MimeMessage::Parse(*it->body);
    SaveReceivedParts(message);
    if (step) step();
    OpenedMail opened{OpenReceivedMessage(context_.settings, context_.mailsStore, message,
                                          it->flags.value_or(std::vector<std::string>{}), salt, row.account),
                      context_.settings.GetAttachmentsDir()};
    // Its row in the inbox store, which a deletion takes too; a mail of the same date and sender is
    // another mail.
    if (const std::optional<int64_t> stored = context_.inbox.FindReceived(message)) opened.mail->SetRowId(*stored);
    opened_ = ServerMail{row.account, row.uid, row.uidValidity, it->HasFlag(kSeenFlag)};
    return opened;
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
