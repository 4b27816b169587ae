// The mailbox listings of the accounts over IMAP: the synchronisation of INBOX with the program's own
// mailbox "JUV" and the page of "JUV" it lists, the new-mail check, and the pass over every account.
// Mails are named by UID only; bodies are fetched with BODY.PEEK, so no flag is ever written back.
// Methods of Account and AccountManagement (mail/AccountManagement.h), apart from their other concerns.
#include <algorithm>
#include <exception>
#include <functional>
#include <optional>

#include "mail/AccountManagement.h"
#include "mail/AddressBook.h"
#include "mail/Email.h"
#include "mail/MailClients.h"
#include "mail/MailList.h"
#include "mail/ProgramMailbox.h"
#include "mail/ReceivedMail.h"
#include "pki/CertManagement.h"
#include "platform/AsciiText.h"
#include "platform/Exception.h"
#include "platform/ImapClient.h"
#include "platform/MimeMessage.h"
#include "platform/Text.h"
#include "platform/TransportError.h"
#include "services/Language.h"
#include "services/OperationTrace.h"
#include "services/Parameters.h"

namespace juv {

namespace {

constexpr int kTraceSynchronizeInbox = 12;
constexpr int kTraceCheckNewMessages = 13;
constexpr int kTraceSynchronizeAll = 16;

constexpr size_t kPageSize = 10;
constexpr int32_t kProgressPerMail = 10;

// One message of the selected mailbox, as its envelope, flags and size tell it.
struct MailboxEnvelope {
    uint32_t uid = 0;
    std::vector<std::string> flags;
    std::string subject;  // decoded
    std::string sender;
    std::optional<DateTime> date;
    uint64_t size = 0;

    bool Has(std::string_view flag) const {
        return std::any_of(flags.begin(), flags.end(),
                           [flag](const std::string& f) { return EqualsIgnoringAsciiCase(f, flag); });
    }
    bool Seen() const { return Has("\\Seen"); }
    bool Deleted() const { return Has("\\Deleted"); }
    bool IsProgramMail() const { return IsProgramSubject(subject) && !Deleted(); }
    bool IsCertificateMail() const { return subject.starts_with(kCertificateMailSubject); }
};

MailboxEnvelope FromFetched(ImapFetchedMessage& fetched) {
    MailboxEnvelope mail;
    mail.uid = fetched.uid;
    mail.flags = std::move(fetched.flags).value_or(std::vector<std::string>{});
    mail.size = fetched.size.value_or(0);
    if (fetched.envelope) {
        const ImapEnvelope& envelope = *fetched.envelope;
        mail.subject = DecodeHeaderText(envelope.subject);
        if (!envelope.from.empty()) mail.sender = envelope.from.front().Address();
        if (const auto instant = ParseMailDate(envelope.date)) mail.date = DateTime::FromTimePoint(*instant);
    }
    return mail;
}

// Hands each message of the set, as its envelope, flags and size tell it, to onMail as its answer
// arrives, in the server's order. None is kept here: a synchronisation keeps what it selects, so that a
// mailbox of any size costs it its UIDs, not its envelopes.
void EachEnvelope(ImapClient& client, const std::string& uidSet, const std::function<void(MailboxEnvelope&)>& onMail) {
    ImapFetchItems items;
    items.flags = items.size = items.envelope = true;
    client.UidFetchEach(uidSet, items, [&onMail](ImapFetchedMessage& fetched) {
        MailboxEnvelope mail = FromFetched(fetched);
        onMail(mail);
    });
}

// What a synchronisation keeps of INBOX: the UIDs of the program mails to move, and the certificate
// mails (few) to import.
struct InboxSelection {
    std::vector<uint32_t> programMails;
    std::vector<MailboxEnvelope> certificateMails;
};

InboxSelection SelectInbox(ImapClient& client) {
    InboxSelection inbox;
    if (client.Select(kInbox).exists == 0) return inbox;
    EachEnvelope(client, "1:*", [&inbox](MailboxEnvelope& mail) {
        if (mail.IsProgramMail()) inbox.programMails.push_back(mail.uid);
        if (mail.IsCertificateMail()) inbox.certificateMails.push_back(std::move(mail));
    });
    return inbox;
}

ImapClient Connect(const ImapLogin& login) {
    ImapClient client(login.settings);
    client.Connect();
    client.Login(login.user, login.password.get());
    return client;
}

ImapLogin LoginOf(const std::string& address, const MailContext& context) {
    ImapLogin login = SetupImapClient(context.settings, context.accounts, address, context.timeouts);
    login.settings.ignoredCapabilities = context.ignoredImapCapabilities;
    return login;
}

void OpenProgramMailbox(ImapClient& client) {
    try {
        client.Select(kProgramMailbox);
    } catch (const TransportError& e) {
        if (e.kind() != TransportError::Kind::Refused) throw;
        client.Create(kProgramMailbox);
    }
}

// UID MOVE of their set, ascending (the client cuts a long one into several commands, in order): the
// mails land in "JUV" in the order they arrived.
void MoveProgramMails(ImapClient& client, const std::vector<uint32_t>& uids) {
    if (!uids.empty()) client.UidMove(FormatUidSet(uids), kProgramMailbox);
}

std::string FirstLine(std::string_view text) { return std::string(text.substr(0, text.find_first_of("\r\n"))); }

std::string WithoutLineEnd(const std::string& text) { return text.substr(0, text.find_last_not_of("\r\n") + 1); }

// Logs why a certificate mail is not imported; its mail is removed all the same.
int32_t LogRefusedCertificateMail(MailContext& context, const std::string& from, const std::string& why) {
    context.settings.Log("Certificate mail from " + PrintableText(from) + " refused: " + PrintableText(why));
    return 0;
}

int32_t AddContact(TAddressBook& book, const TInfoCert& owner) {
    const bool known = book.ContactExists(owner.GetEmail());
    if (book.GetLastError() == 0 && !known)
        book.AddContact(TContact(owner.GetEmail(), owner.GetFirstName() + " " + owner.GetLastName(), true));
    return book.GetLastError();
}

// Imports the certificate on line 0 of the mail's text, when it is its sender's, and makes its owner a
// contact. 0, also for a mail refused (logged); the code of a failing store or address book.
int32_t ImportCertificateMail(const std::string& bytes, MailContext& context) {
    MimeMessage message;
    try {
        message = MimeMessage::Parse(bytes);
    } catch (const std::exception& e) {
        return LogRefusedCertificateMail(context, "", e.what());
    }
    const std::string& from = message.from.address;
    const std::string line = FirstLine(message.text.value_or(""));
    if (line.empty()) return 0;
    TCertificate certificate;
    if (certificate.FromString(line) != 0)
        return LogRefusedCertificateMail(context, from, WithoutLineEnd(certificate.GetErrorMessage()));
    const TInfoCert& owner = certificate.GetInfoCert();
    if (owner.GetEmail() != from)
        return LogRefusedCertificateMail(context, from, "the certificate is that of " + owner.GetEmail());
    TCertManager& store = context.mailsStore;
    if (store.ImportCertificateText(line) != 0)
        return store.GetError() == kStoreQuery
                   ? kStoreQuery
                   : LogRefusedCertificateMail(context, from, WithoutLineEnd(store.GetErrorMessage()));
    return AddContact(context.addressBook, owner);
}

bool Holds(const std::vector<uint32_t>& uids, uint32_t uid) {
    return std::find(uids.begin(), uids.end(), uid) != uids.end();
}

// \Deleted, then UID EXPUNGE of exactly these mails where the server offers it.
void RemoveMails(ImapClient& client, const std::vector<uint32_t>& uids) {
    if (uids.empty()) return;
    const std::string set = FormatUidSet(uids);
    client.UidStore(set, ImapStoreMode::Add, {"\\Deleted"});
    client.UidExpunge(set);
}

std::string SenderOf(const std::vector<MailboxEnvelope>& mails, uint32_t uid) {
    const auto mail = std::find_if(mails.begin(), mails.end(),
                                   [uid](const MailboxEnvelope& m) { return m.uid == uid; });
    return mail == mails.end() ? std::string() : mail->sender;
}

// Reads the certificate mails of toRead, as many at a time as the fetch budget holds, and adds each
// one read or too large to read to done. 0, or the code of a failing store or address book, which
// stops the reading.
int32_t ReadCertificateMails(ImapClient& client, const std::vector<MailboxEnvelope>& mails,
                             std::vector<uint32_t> toRead, MailContext& context, std::vector<uint32_t>& done,
                             const ServerStepRunner& run) {
    while (!toRead.empty()) {
        // Only the mails asked for come back: nothing the server slips in is ever flagged or removed.
        ImapFetchAnswer answer;
        run([&] { answer = FetchWholeMails(client, toRead, context.limits, context.settings); });
        for (const ImapFetchedMessage& fetched : answer.messages) {
            if (const int32_t failure = ImportCertificateMail(*fetched.body, context); failure != 0) return failure;
            done.push_back(fetched.uid);
        }
        for (const uint32_t uid : answer.tooLarge) {
            LogRefusedCertificateMail(context, SenderOf(mails, uid),
                                      "a mail of more than " + std::to_string(context.limits.FetchBudget()) + " bytes");
            done.push_back(uid);
        }
        if (answer.messages.empty()) return 0;  // nothing read: the rest waits for the next synchronisation
        toRead = answer.deferred;
        std::erase_if(toRead, [&done](uint32_t uid) { return Holds(done, uid); });
    }
    return 0;
}

// Imports the certificates that came by mail into INBOX and removes their mails, refused ones too, so
// that none stays to block a later synchronisation. A failing store or address book stops the import
// (its code): the mails not read yet stay for the next synchronisation.
int32_t TakeCertificateMails(ImapClient& client, const std::vector<MailboxEnvelope>& mails, MailContext& context,
                             const ServerStepRunner& run) {
    std::vector<uint32_t> done, toRead;
    for (const MailboxEnvelope& mail : mails) {
        if (mail.Deleted()) {
            done.push_back(mail.uid);
        } else if (mail.size > context.limits.certificateMailBytes) {
            LogRefusedCertificateMail(context, mail.sender, "a mail of " + std::to_string(mail.size) + " bytes");
            done.push_back(mail.uid);
        } else {
            toRead.push_back(mail.uid);
        }
    }
    const int32_t failure = ReadCertificateMails(client, mails, std::move(toRead), context, done, run);
    run([&] { RemoveMails(client, done); });
    return failure;
}

// The UIDs of the program mails of the selected mailbox. Other programs share "JUV" too: their mails,
// and what is flagged \Deleted there, are left to them, neither listed nor counted, so that every page
// the count promises holds mails.
std::vector<uint32_t> ProgramMailUids(ImapClient& client, const ImapMailbox& box) {
    std::vector<uint32_t> uids;
    if (box.exists == 0) return uids;
    EachEnvelope(client, "1:*", [&uids](const MailboxEnvelope& mail) {
        if (mail.IsProgramMail()) uids.push_back(mail.uid);
    });
    return uids;
}

// The UIDs of the page: newest (highest UID) first, from the page start.
std::vector<uint32_t> PageUids(std::vector<uint32_t> uids, int32_t pageStart) {
    const size_t first = std::min(static_cast<size_t>(std::max(pageStart, 0)), uids.size());
    const auto end = uids.begin() + static_cast<std::ptrdiff_t>(std::min(first + kPageSize, uids.size()));
    std::partial_sort(uids.begin(), end, uids.end(), std::greater<>());
    return {uids.begin() + static_cast<std::ptrdiff_t>(first), end};
}

// The envelopes of the page's mails, newest first, fetched again: those that are still program mails,
// each once.
std::vector<MailboxEnvelope> FetchPage(ImapClient& client, const std::vector<uint32_t>& uids) {
    std::vector<MailboxEnvelope> page;
    if (uids.empty()) return page;
    EachEnvelope(client, FormatUidSet(uids), [&page](MailboxEnvelope& mail) {
        const auto same = [&mail](const MailboxEnvelope& m) { return m.uid == mail.uid; };
        if (mail.IsProgramMail() && std::none_of(page.begin(), page.end(), same)) page.push_back(std::move(mail));
    });
    std::sort(page.begin(), page.end(),
              [](const MailboxEnvelope& a, const MailboxEnvelope& b) { return a.uid > b.uid; });
    return page;
}

// Where the mails fetched together with page[first] end: within the mail budget, at least one mail.
size_t BatchEnd(const std::vector<MailboxEnvelope>& page, size_t first, uint64_t mailBytes) {
    uint64_t bytes = std::min(page[first].size, mailBytes);
    size_t end = first + 1;
    while (end < page.size() && page[end].size <= mailBytes - bytes) bytes += page[end++].size;
    return end;
}

void ListWithoutContent(MailContext& context, const std::string& size) {
    context.settings.Log("Mail of " + size + " bytes listed without its content");
}

// Where the batch of page[first, end) ends once fetched: before its first mail that the budget left
// out, since the server declared less than it sent. The mails after it come again in a later batch.
size_t FetchedEnd(const std::vector<MailboxEnvelope>& page, size_t first, size_t end, const ImapFetchAnswer& answer) {
    for (size_t i = first; i < end; ++i)
        if (Holds(answer.deferred, page[i].uid)) return i;
    return end;
}

// The whole messages of page[first, end) that are not too big, by UID. end comes in as BatchEnd's,
// from the sizes declared, and goes out as FetchedEnd's, at least one mail on: page[first] is
// fetched alone when the budget left it out.
std::vector<std::pair<uint32_t, std::string>> FetchMessages(ImapClient& client,
                                                            const std::vector<MailboxEnvelope>& page, size_t first,
                                                            size_t& end, MailContext& context) {
    std::vector<uint32_t> uids;
    for (size_t i = first; i < end; ++i) {
        if (page[i].size <= context.limits.mailBytes)
            uids.push_back(page[i].uid);
        else
            ListWithoutContent(context, std::to_string(page[i].size));
    }
    std::vector<std::pair<uint32_t, std::string>> messages;
    if (uids.empty()) return messages;
    ImapFetchAnswer answer = FetchWholeMails(client, uids, context.limits, context.settings);
    end = FetchedEnd(page, first, end, answer);
    if (end == first) {
        answer = FetchWholeMails(client, {page[first].uid}, context.limits, context.settings);
        end = first + 1;
    }
    const auto inBatch = [&](uint32_t uid) {
        return std::any_of(page.begin() + static_cast<std::ptrdiff_t>(first),
                           page.begin() + static_cast<std::ptrdiff_t>(end),
                           [uid](const MailboxEnvelope& mail) { return mail.uid == uid; });
    };
    for (const uint32_t uid : answer.tooLarge)
        if (inBatch(uid)) ListWithoutContent(context, "more than " + std::to_string(context.limits.FetchBudget()));
    for (ImapFetchedMessage& fetched : answer.messages)
        if (inBatch(fetched.uid)) messages.emplace_back(fetched.uid, std::move(*fetched.body));
    return messages;
}

const std::string* MessageOf(const std::vector<std::pair<uint32_t, std::string>>& messages, uint32_t uid) {
    const auto it = std::find_if(messages.begin(), messages.end(), [uid](const auto& m) { return m.first == uid; });
    return it == messages.end() ? nullptr : &it->second;
}

// Keeps the received mail in the inbox store, to be read offline; false, logged, when the store
// refuses it.
bool StoreReceived(const MimeMessage& message, const std::string& about, MailContext& context) {
    std::string why;
    try {
        context.inbox.Insert(message);
        if (context.inbox.GetError() == 0) return true;
        why = WithoutLineEnd(context.inbox.GetErrorMessage());
    } catch (const std::exception& e) {
        why = WithoutLineEnd(e.what());
    }
    context.settings.Log(about + " not stored: " + PrintableText(why));
    return false;
}

// Sender and subject of the received mail, once it is stored and opened (OpenReceivedMessage). A mail
// that cannot be stored or decrypted keeps the envelope's row, its tag as subject; it is logged, and the
// listing goes on.
void ReadReceived(const std::string& bytes, const MailboxEnvelope& mail, const std::string& salt,
                  const std::string& account, MailContext& context, MailListRow& row) {
    const std::string about = "Mail " + std::to_string(mail.uid) + " of " + kProgramMailbox + " (" +
                              PrintableText(mail.subject) + ")";
    MimeMessage message;
    try {
        message = MimeMessage::Parse(bytes);
    } catch (const std::exception&) {
        context.settings.Log(about + " is not a mail message");
        return;
    }
    if (!StoreReceived(message, about, context)) return;
    std::string why;
    try {
        const std::unique_ptr<TEmail> email = OpenReceivedMessage(context.settings, context.mailsStore, message,
                                                                  mail.flags, salt, account);
        if (email->GetError() == 0) {
            row.correspondent = email->GetFrom();
            row.subject = email->GetSubject();
            return;
        }
        why = email->GetErrorMessage();
    } catch (const std::exception& e) {
        why = e.what();
    }
    context.settings.Log(about + " cannot be decrypted: " + WithoutLineEnd(why));
}

MailListRow EnvelopeRow(const MailboxEnvelope& mail, uint32_t uidValidity, const std::string& account) {
    MailListRow row;
    row.attachmentMark = TagCountsAttachments(mail.subject) ? std::string(kAttachmentMark) : std::string();
    row.correspondent = mail.sender;
    row.subject = mail.subject;
    row.date = mail.date ? mail.date->Format(kMailListForm) : std::string();
    row.read = mail.Seen();
    row.uid = mail.uid;
    row.uidValidity = uidValidity;
    row.account = account;
    row.source = MailSource::Server;
    return row;
}

}  // namespace

int32_t Account::SynchronizeInbox(MailList& list, const std::string& salt, MailContext& context,
                                  const ServerStepRunner& run) {
    error_ = 0;
    OperationTrace trace(context.settings, kTraceSynchronizeInbox);
    context.accounts.SetProgress(0);
    const ImapLogin login = LoginOf(address_, context);
    // Made in the first step, the client serves the later ones.
    std::optional<ImapClient> client;
    InboxSelection inbox;
    run([&] {
        client.emplace(Connect(login));
        OpenProgramMailbox(*client);
        inbox = SelectInbox(*client);
        MoveProgramMails(*client, inbox.programMails);
    });
    list.Reset(CurrentLanguage().Get(Text::fromLabel));
    if ((error_ = TakeCertificateMails(*client, inbox.certificateMails, context, run)) != 0) return error_;
    ListProgramMails(*client, list, salt, context, run);
    context.accounts.SetProgress(100);
    trace.End();
    return 0;
}

void Account::ListProgramMails(ImapClient& client, MailList& list, const std::string& salt, MailContext& context,
                               const ServerStepRunner& run) {
    ImapMailbox box;
    size_t count = 0;
    std::vector<MailboxEnvelope> page;
    run([&] {
        box = client.Select(kProgramMailbox);
        std::vector<uint32_t> uids = ProgramMailUids(client, box);
        count = uids.size();
        page = FetchPage(client, PageUids(std::move(uids), pageStart_));
    });
    messageCount_ = static_cast<int32_t>(count);
    int32_t unread = 0;
    int32_t progress = 0;
    for (size_t first = 0; first < page.size();) {
        size_t end = BatchEnd(page, first, context.limits.mailBytes);
        std::vector<std::pair<uint32_t, std::string>> messages;
        run([&] { messages = FetchMessages(client, page, first, end, context); });
        for (; first < end; ++first) {
            const MailboxEnvelope& mail = page[first];
            MailListRow row = EnvelopeRow(mail, box.uidValidity, address_);
            if (const std::string* message = MessageOf(messages, mail.uid))
                ReadReceived(*message, mail, salt, address_, context, row);
            list.rows.push_back(std::move(row));
            if (!mail.Seen()) ++unread;
            context.accounts.SetProgress(progress += kProgressPerMail);
        }
    }
    newMessageCount_ = unread;
}

int32_t Account::CheckNewMessages(MailContext& context) {
    error_ = 0;
    OperationTrace trace(context.settings, kTraceCheckNewMessages);
    // Its failure to connect is told in the user's words.
    const std::unique_ptr<ImapClient> client = ConnectImapAccount(context.settings, context.accounts, address_,
                                                                  context.timeouts, context.ignoredImapCapabilities);
    client->Select(kInbox);
    const std::vector<uint32_t> unread = client->UidSearch({ImapArg::Atom("UNSEEN"), ImapArg::Atom("UNDELETED")});
    int32_t count = 0;
    if (!unread.empty()) {
        EachEnvelope(*client, FormatUidSet(unread), [this, &count](const MailboxEnvelope& mail) {
            const std::string date = mail.date ? mail.date->Format(kMailListForm) : std::string();
            if (!mail.IsProgramMail() ||
                std::find(announcedDates_.begin(), announcedDates_.end(), date) != announcedDates_.end())
                return;
            announcedDates_.push_back(date);
            ++count;
        });
    }
    newMessageCount_ = count;
    trace.End();
    return count;
}

int32_t AccountManagement::SynchronizeAllAccounts(MailList& list, const HttpClient& client, const std::string& salt,
                                                  MailContext& context, const ServerStepRunner& run) {
    error_ = 0;
    OperationTrace trace(context.settings, kTraceSynchronizeAll);
    for (TCertManager* store : {&masterStore_, &context.mailsStore}) {
        store->ImportAuthorityCertificate(client);
        store->ImportCRL(client);
    }
    std::exception_ptr firstThrown;
    int32_t firstCode = 0;
    for (auto account = accounts_.rbegin(); account != accounts_.rend(); ++account) {
        const std::string address = PrintableText((*account)->GetAddress());
        try {
            if ((*account)->SynchronizeInbox(list, salt, context, run) == 0) continue;
            context.settings.Log("Synchronisation of " + address + ": " +
                                 WithoutLineEnd((*account)->GetErrorMessage()));
            if (!firstThrown && firstCode == 0) firstCode = (*account)->GetLastError();
        } catch (const std::exception& e) {
            context.settings.Log("Synchronisation of " + address + ": " + PrintableText(e.what()));
            if (!firstThrown && firstCode == 0) firstThrown = std::current_exception();
        }
    }
    if (firstThrown) std::rethrow_exception(firstThrown);
    if (firstCode != 0) return Fail(firstCode);
    trace.End();
    return 0;
}

}  // namespace juv
