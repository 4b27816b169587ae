#include "mail/SendLater.h"

#include <algorithm>
#include <exception>

#include "mail/AccountManagement.h"
#include "mail/Email.h"
#include "mail/SendAndFile.h"
#include "platform/ConnectivityProbe.h"
#include "platform/MimeMessage.h"
#include "platform/Text.h"
#include "services/OperationTrace.h"
#include "services/Parameters.h"

namespace juv {

namespace {

constexpr int kTraceSendQueued = 165;

// A store's error text as a log line: without its line break, every byte printable.
std::string LogLine(const std::string& text) {
    return PrintableText(text.substr(0, text.find_last_not_of("\r\n") + 1));
}

// A claim given back when the sending stops short, however it does.
class ClaimKept {
public:
    ClaimKept(TLaterEmailMan& queue, const TEmail& mail) : queue_(queue), mail_(mail) {}
    ~ClaimKept() {
        if (!done_) queue_.Unclaim(mail_);
    }
    ClaimKept(const ClaimKept&) = delete;
    ClaimKept& operator=(const ClaimKept&) = delete;
    void Done() { done_ = true; }

private:
    TLaterEmailMan& queue_;
    const TEmail& mail_;
    bool done_ = false;
};

}  // namespace

std::chrono::milliseconds SendLaterWaits::Next(bool succeeded) {
    if (succeeded) {
        retry_ = std::chrono::milliseconds{0};
        return interval;
    }
    retry_ = retry_.count() == 0 ? firstRetry : std::min(retry_ * 2, interval);
    return retry_;
}

std::string ClaimedSending::Send(const TEmail& mail, const std::function<void(QueueStage)>& reached,
                                 const TransferRunner& run) {
    ClaimKept claim(queue_, mail);
    const QueuedSending sending = queue_.GetSending(mail);
    if (queue_.GetError() != 0) return StoreFailure(queue_.GetErrorMessage());
    const std::string& id = sending.messageId;
    const auto unkept = unkept_.find(id);
    const QueueStage stage = unkept == unkept_.end() ? sending.stage : std::max(sending.stage, unkept->second);
    MimeMessage message;
    mail.ToIdMessage(message);
    message.messageId = id;
    bool sent = stage != QueueStage::Queued;
    int32_t filed = 0;
    try {
        filed = SendAndFile(
            context_, message, stage,
            [&](QueueStage stageReached) {
                sent = true;
                Reached(mail, id, stageReached);
                if (reached) reached(stageReached);
            },
            run);
    } catch (const MailError& e) {
        // Once the mail left, a filing that throws fails as a store does: the mail stays queued for it.
        if (!sent) throw;
        return StoreFailure(e.what());
    }
    // A sending copy that stays behind does not undo the row.
    if (filed != 0) {
        const std::string failure = StoreFailure(context_.sentMails.GetErrorMessage());
        if (filed != kEmailCannotDelete) return failure;
    }
    queue_.Delete(mail);
    if (queue_.GetError() != 0) return StoreFailure(queue_.GetErrorMessage());
    claim.Done();
    unkept_.erase(id);
    return "";
}

void ClaimedSending::Reached(const TEmail& mail, const std::string& messageId, QueueStage stage) {
    queue_.SetStage(mail, stage);
    if (queue_.GetError() == 0) return;
    StoreFailure(queue_.GetErrorMessage());
    unkept_[messageId] = stage;
}

std::string ClaimedSending::StoreFailure(const std::string& text) {
    const std::string line = LogLine(text);
    context_.settings.Log(line);
    return line;
}

std::string SendNow(MailContext& context, TLaterEmailMan& queue, const MimeMessage& message,
                    const std::function<void(QueueStage)>& reached, const TransferRunner& run) {
    MimeMessage queued = message;
    if (queued.messageId.empty()) queued.messageId = NewMessageId(queued.from.address);
    queue.Insert(queued);
    std::unique_ptr<TEmail> mail;
    if (queue.GetError() == 0) mail = queue.LoadQueued(queued.messageId);
    // A row claimed before this sending could: the worker that has it sends it.
    if (queue.GetError() == 0 && !queue.Claim(*mail) && queue.GetError() == 0) return "";
    if (queue.GetError() != 0) throw MailError(queue.GetErrorMessage());
    try {
        return ClaimedSending(context, queue).Send(*mail, reached, run);
    } catch (const SendError&) {
        // Not sent: the user is told, and the mail is not sent later behind the user's back.
        queue.Delete(*mail);
        throw;
    }
}

SendLaterMails::SendLaterMails(MailContext& context, TLaterEmailMan& queue, UiDispatcher& dispatcher,
                               bool createSuspended, SendLaterWaits waits, OnlineCheck online)
    : context_(context),
      queue_(queue),
      online_(online ? std::move(online) : OnlineCheck(CheckInternetConnection)),
      sending_(context, queue),
      worker_(
          dispatcher, waits.first, [this] { return SendQueued(); },
          [waits](bool succeeded) mutable { return waits.Next(succeeded); }) {
    if (!createSuspended) Start();
}

bool SendLaterMails::SendQueued() {
    if (!online_()) return true;
    OperationTrace trace(context_.settings, kTraceSendQueued);
    bool handledAll = true;
    int32_t count = queue_.Count();
    for (int32_t position = 0; position < count;) {
        handledAll = SendAt(position) && handledAll;
        const int32_t left = queue_.Count();
        // A mail that left the queue makes the next one move up to its position.
        if (left >= count) ++position;
        count = left;
    }
    if (count < 0) {
        context_.settings.Log(LogLine(queue_.GetErrorMessage()));
        return false;
    }
    trace.End();
    return handledAll;
}

bool SendLaterMails::SendAt(int32_t position) {
    const std::unique_ptr<TEmail> mail = queue_.Load(position);
    if (queue_.GetError() == 0 && !queue_.Claim(*mail) && queue_.GetError() == 0) return true;  // another has it
    if (queue_.GetError() != 0) {
        context_.settings.Log(LogLine(queue_.GetErrorMessage()));
        return false;
    }
    try {
        return sending_.Send(*mail).empty();
    } catch (const std::exception& e) {
        context_.settings.Log(PrintableText(e.what()));
        return false;
    }
}

}  // namespace juv
