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

namespace {

// SendMail's transfer, the account's settings set up; failed is the text of its failure.
void Transfer(const SmtpSettings& settings, const MimeMessage& message, const std::string& failed,
              const TransferRunner& run, const HandOver& handOver) {
    const std::string& from = message.from.address;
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
        if (wholeMailHanded && !refused) throw SendOutcomeUnknown(failed);
        throw SendError(failed);
    }
}

}  // namespace

void SendMail(LogSink& log, AccountManagement& accounts, const MimeMessage& message, const MailTimeouts& timeouts,
              const TransferRunner& run, const HandOver& handOver) {
    const SmtpSettings settings = SetupSmtpClient(log, accounts, message.from.address, timeouts);
    Transfer(settings, message, CurrentLanguage().Get(Text::sendFailed), run, handOver);
}

Filing SendAndFile(MailContext& context, const MimeMessage& message, QueueStage from,
                   const std::function<void(QueueStage)>& reached, const TransferRunner& run,
                   const HandOver& handOver) {
    const auto reach = [&reached](QueueStage stage) {
        if (reached) reached(stage);
    };
    if (GoesToTheServer(from)) {
        // Read where the stores live; the transfer runs here, or where run puts it.
        std::string failed;
        const SmtpSettings settings = OnStores(context.storeSteps, [&] {
            failed = CurrentLanguage().Get(Text::sendFailed);
            return SetupSmtpClient(context.settings, context.accounts, message.from.address, context.timeouts);
        });
        Transfer(settings, message, failed, run, handOver);
        reach(QueueStage::Sent);
    }
    if (from == QueueStage::Filed) return {};
    const Filing filed = OnStores(context.storeSteps, [&] {
        context.sentMails.Insert(message);
        const int32_t error = context.sentMails.GetError();
        return Filing{error, error == 0 ? "" : context.sentMails.GetErrorMessage()};
    });
    if (filed.error == 0 || filed.error == kEmailCannotDelete) reach(QueueStage::Filed);
    return filed;
}

}  // namespace juv
