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

}  // namespace

std::chrono::milliseconds SendLaterWaits::Next(bool succeeded) {
    if (succeeded) {
        retry_ = std::chrono::milliseconds{0};
        return interval;
    }
    retry_ = retry_.count() == 0 ? firstRetry : std::min(retry_ * 2, interval);
    return retry_;
}

SendLaterMails::SendLaterMails(MailContext& context, TLaterEmailMan& queue, UiDispatcher& dispatcher,
                               bool createSuspended, SendLaterWaits waits, OnlineCheck online)
    : context_(context),
      queue_(queue),
      online_(online ? std::move(online) : OnlineCheck(CheckInternetConnection)),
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
        LogStoreFailure(queue_.GetErrorMessage());
        return false;
    }
    trace.End();
    return handledAll;
}

bool SendLaterMails::SendAt(int32_t position) {
    const std::unique_ptr<TEmail> mail = queue_.Load(position);
    if (queue_.GetError() != 0) {
        LogStoreFailure(queue_.GetErrorMessage());
        return false;
    }
    const QueuedSending sending = queue_.GetSending(*mail);
    if (queue_.GetError() != 0) {
        LogStoreFailure(queue_.GetErrorMessage());
        return false;
    }
    const std::string& id = sending.messageId;
    const auto unkept = unkept_.find(id);
    const QueueStage stage = unkept == unkept_.end() ? sending.stage : std::max(sending.stage, unkept->second);
    try {
        MimeMessage message;
        mail->ToIdMessage(message);
        message.messageId = id;
        const int32_t filed = SendAndFile(context_, message, stage,
                                          [&](QueueStage reached) { Reached(*mail, id, reached); });
        if (filed != 0) LogStoreFailure(context_.sentMails.GetErrorMessage());
        // A sending copy that stays behind does not undo the row.
        if (filed != 0 && filed != kEmailCannotDelete) return false;
    } catch (const std::exception& e) {
        context_.settings.Log(PrintableText(e.what()));
        return false;
    }
    queue_.Delete(*mail);
    if (queue_.GetError() != 0) {
        LogStoreFailure(queue_.GetErrorMessage());
        return false;
    }
    unkept_.erase(id);
    return true;
}

void SendLaterMails::Reached(const TEmail& mail, const std::string& messageId, QueueStage stage) {
    queue_.SetStage(mail, stage);
    if (queue_.GetError() == 0) return;
    LogStoreFailure(queue_.GetErrorMessage());
    unkept_[messageId] = stage;
}

void SendLaterMails::LogStoreFailure(const std::string& text) {
    context_.settings.Log(PrintableText(text.substr(0, text.find_last_not_of("\r\n") + 1)));
}

}  // namespace juv
