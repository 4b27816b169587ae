#include "mail/SendAndFile.h"

#include <exception>

#include "mail/AccountManagement.h"
#include "mail/Email.h"
#include "mail/MailClients.h"
#include "platform/MimeMessage.h"
#include "platform/MimeUpload.h"
#include "platform/SmtpSender.h"
#include "platform/TransportError.h"
#include "services/Language.h"
#include "services/Parameters.h"

namespace juv {

void SendMail(LogSink& log, AccountManagement& accounts, const MimeMessage& message, const MailTimeouts& timeouts,
              const TransferRunner& run, const HandOver& handOver) {
    const std::string& from = message.from.address;
    const SmtpSettings settings = SetupSmtpClient(log, accounts, from, timeouts);
    const std::vector<std::string> recipients = message.EnvelopeRecipients();
    // Set on the transfer's thread, read once the runner has returned (and so that thread ended).
    bool wholeMailHanded = false;
    const auto transfer = [&] {
        // Each sending is one connection, closed when it ends, however it ends.
        MimeUpload upload(message);
        bool handed = !handOver;
        uint64_t given = 0;
        SmtpSender(settings).Send(from, recipients, upload.Size(), [&](char* out, size_t capacity) {
            // The upload asks for the mail's first bytes only once the server has said to send them.
            if (!handed) {
                handOver();
                handed = true;
            }
            const size_t read = upload.Read(out, capacity);
            given += read;
            wholeMailHanded = given == upload.Size();
            return read;
        });
    };
    try {
        if (run)
            run(transfer);
        else
            transfer();
    } catch (const std::exception& e) {
        // The server's refusal is its answer; anything else after the last line leaves it unknown.
        const auto* transport = dynamic_cast<const TransportError*>(&e);
        const bool refused = transport != nullptr && transport->kind() == TransportError::Kind::Refused;
        if (wholeMailHanded && !refused) throw SendOutcomeUnknown(CurrentLanguage().Get(Text::sendFailed));
        throw SendError(CurrentLanguage().Get(Text::sendFailed));
    }
}

int32_t SendAndFile(MailContext& context, const MimeMessage& message, QueueStage from,
                    const std::function<void(QueueStage)>& reached, const TransferRunner& run,
                    const HandOver& handOver) {
    const auto reach = [&reached](QueueStage stage) {
        if (reached) reached(stage);
    };
    if (GoesToTheServer(from)) {
        SendMail(context.settings, context.accounts, message, context.timeouts, run, handOver);
        reach(QueueStage::Sent);
    }
    if (from == QueueStage::Filed) return 0;
    context.sentMails.Insert(message);
    const int32_t filed = context.sentMails.GetError();
    if (filed == 0 || filed == kEmailCannotDelete) reach(QueueStage::Filed);
    return filed;
}

}  // namespace juv
