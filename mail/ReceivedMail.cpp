/*
 * Fetches whole received mails within the limits' fetch budget and keeps only the answers that
 * carry a body for a UID asked for. Then it turns one parsed message into a mail, decrypting its
 * body from the bodies folder and removing that folder's body containers afterwards.
 */
#include "mail/ReceivedMail.h"

#include <algorithm>

#include "mail/Email.h"
#include "mail/MailFiles.h"
#include "platform/ImapUidSet.h"
#include "services/Parameters.h"

namespace juv {

ImapFetchAnswer FetchWholeMails(ImapClient& client, const std::vector<uint32_t>& uids, const MailLimits& limits,
                                LogSink& log) {
    ImapFetchItems items;
    items.body = true;
    ImapFetchAnswer answer = client.UidFetchWithin(FormatUidSet(uids), items, limits.FetchBudget());
    for (const uint32_t uid : answer.unasked)
        log.Log("The server sent mail " + std::to_string(uid) + ", not asked for: ignored");
    const auto notAsked = [&uids](uint32_t uid) { return std::find(uids.begin(), uids.end(), uid) == uids.end(); };
    // An answer is dropped when it has no body or its UID is not in the list asked; the deferred
    // and too-large UIDs are filtered the same way.
    std::erase_if(answer.messages, [&](const ImapFetchedMessage& m) { return !m.body || notAsked(m.uid); });
    std::erase_if(answer.deferred, notAsked);
    std::erase_if(answer.tooLarge, notAsked);
    return answer;
}

std::unique_ptr<TEmail> OpenReceivedMessage(TParameters& settings, TCertManager& mailsStore, const MimeMessage& message,
                                            const std::vector<std::string>& flags, const std::string& salt,
                                            const std::string& account) {
    const std::string folder = BodiesFolder();
    auto mail = std::make_unique<TEmail>(settings, settings);
    mail->FromIdMessage(message, flags, folder);
    // The part names are read before decrypting, so each body container written into the folder
    // can be removed afterwards, whatever Decrypt did.
    const std::vector<std::string> parts = mail->GetAttachments();
    mail->Decrypt(mailsStore, folder, true, salt, account);
    // A container that did not open is not deleted by the decryption.
    for (const std::string& name : parts)
        if (IsBodyContainerName(name)) RemoveEntry(folder + name);
    return mail;
}

}  // namespace juv
