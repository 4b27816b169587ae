#include "mail/SendLater.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "mail/AccountManagement.h"
#include "mail/Email.h"
#include "mail/QueueInsertion.h"
#include "mail/SendAndFile.h"
#include "platform/ConnectivityProbe.h"
#include "platform/MimeMessage.h"
#include "platform/Text.h"
#include "services/Language.h"
#include "services/OperationTrace.h"
#include "services/Parameters.h"

namespace juv {

namespace {

constexpr int kTraceSendQueued = 165;

// A store's error text as a log line: without its line break, every byte printable.
std::string LogLine(const std::string& text) {
    return PrintableText(text.substr(0, text.find_last_not_of("\r\n") + 1));
}

// A store's error text after its last operation, or none.
template <class Store>
std::optional<std::string> ErrorOf(Store& store) {
    if (store.GetError() == 0) return std::nullopt;
    return store.GetErrorMessage();
}

// A claim given back when the sending stops short, however it does.
class ClaimKept {
public:
    ClaimKept(TLaterEmailMan& queue, const StoreStepRunner& steps, const ClaimedSending::Row& row)
        : queue_(queue), steps_(steps), row_(row) {}
    ~ClaimKept() {
        if (done_) return;
        try {
            OnStores(steps_, [this] { queue_.Unclaim(row_()); });
        } catch (...) {
            // No row, no claim, or no step any more (its owner gives it back then); and nothing may leave
            // a destructor.
        }
    }
    ClaimKept(const ClaimKept&) = delete;
    ClaimKept& operator=(const ClaimKept&) = delete;
    void Done() { done_ = true; }

private:
    TLaterEmailMan& queue_;
    const StoreStepRunner& steps_;
    const ClaimedSending::Row& row_;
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
    const Row row = [&mail]() -> const TEmail& { return mail; };
    ClaimKept claim(queue_, context_.storeSteps, row);
    QueuedSending sending;
    bool filed = false;
    std::optional<std::string> unknown;
    MimeMessage message;
    OnStores(context_.storeSteps, [&] {
        sending = queue_.GetSending(mail);
        unknown = ErrorOf(queue_);
        if (unknown) return;
        // Filed already: only its row is left, which a crash of the system may have brought back without
        // its files, or without its stage.
        filed = context_.sentMails.HoldsMessageId(sending.messageId);
        // A sent store that cannot tell leaves the mail queued rather than risk another copy.
        unknown = ErrorOf(context_.sentMails);
        // Built here: a container that is gone is told in the current language, the window's.
        if (!unknown && !filed) mail.ToIdMessage(message);
    });
    if (unknown) return StoreFailure(*unknown);
    message.messageId = sending.messageId;
    const std::string failure = Deliver(row, message, filed ? QueueStage::Filed : sending.stage, reached, run, {});
    if (failure.empty()) claim.Done();
    return failure;
}

std::string ClaimedSending::Send(QueueInsertion& insertion, const MimeMessage& message,
                                 const std::function<void(QueueStage)>& reached, const TransferRunner& run) {
    const Row row = [&insertion]() -> const TEmail& { return insertion.Mail(); };
    ClaimKept claim(queue_, context_.storeSteps, row);
    const std::string failure = Deliver(row, message, QueueStage::Queued, reached, run,
                                        [&insertion] { insertion.Wait(); });
    if (failure.empty()) claim.Done();
    return failure;
}

std::string ClaimedSending::Deliver(const Row& row, const MimeMessage& message, QueueStage stage,
                                    const std::function<void(QueueStage)>& reached, const TransferRunner& run,
                                    const HandOver& handOver) {
    // A stage an earlier mail's failed step left unwritten is that mail's, not this one's.
    unwritten_.reset();
    bool sent = !GoesToTheServer(stage);
    Filing filing;
    try {
        filing = SendAndFile(
            context_, message, stage,
            [&](QueueStage stageReached) {
                sent = true;
                // Once filed, the sent store's row tells it.
                if (stageReached == QueueStage::Sent) Reached(row, stageReached);
                if (reached) reached(stageReached);
            },
            run, handOver);
    } catch (const SendOutcomeUnknown&) {
        // The server may have it: never counted as not sent, and sent again only with its Message-ID.
        Reached(row, QueueStage::Unanswered);
        throw;
    } catch (const MailError& e) {
        // Once the mail left, a filing that throws fails as a store does: the mail stays queued for it.
        if (!sent) throw;
        return StoreFailure(e.what());
    }
    // A sending copy that stays behind does not undo the row.
    if (filing.error != 0) {
        const std::string failure = StoreFailure(filing.text);
        if (filing.error != kEmailCannotDelete) return failure;
    }
    // The filing is on the disk: a crash of the system that brings the row back makes it go again.
    std::optional<std::string> failure;
    OnStores(context_.storeSteps, [&] {
        queue_.Delete(row(), SqliteCommit::Unflushed);
        failure = ErrorOf(queue_);
    });
    return failure ? StoreFailure(*failure) : "";
}

void ClaimedSending::Reached(const Row& row, QueueStage stage) {
    // Known here until the queue has it.
    unwritten_ = stage;
    std::optional<std::string> failure;
    OnStores(context_.storeSteps, [&] {
        // A stage the queue cannot write, it keeps for the run.
        queue_.SetStage(row(), stage);
        failure = ErrorOf(queue_);
    });
    unwritten_.reset();
    if (failure) StoreFailure(*failure);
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
    QueueInsertion insertion(queue, queued);
    try {
        return ClaimedSending(context, queue).Send(insertion, queued, reached, run);
    } catch (const SendOutcomeUnknown&) {
        throw MailStaysQueued(CurrentLanguage().Get(Text::sendOutcomeUnknown));
    } catch (const SendError& e) {
        // Not sent: the user is told, and the mail is not sent later behind the user's back. Without a
        // row, the queue's failure is the one told; a row that stays is told as such.
        queue.Delete(insertion.Mail());
        if (queue.GetError() == 0) throw;
        const std::string kept = LogLine(queue.GetErrorMessage());
        context.settings.Log(kept);
        throw MailStaysQueued(std::string(e.what()) + "\n" + CurrentLanguage().Get(Text::sendFailedStaysQueued) + "\n" +
                              kept);
    }
}

QueuePass::QueuePass(const MailContext& context, TLaterEmailMan& queue, OnlineCheck online, StoreStepRunner steps)
    : context_(context),
      queue_(queue),
      online_(online ? std::move(online) : OnlineCheck(CheckInternetConnection)),
      sending_(context_, queue) {
    context_.storeSteps = std::move(steps);
}

QueuePass::~QueuePass() = default;

bool QueuePass::Run() {
    const bool handledAll = SendEach();
    OnStores(context_.storeSteps, [this] {
        // Between passes no mail is on its way: the logs of the queue and the sent store go into their
        // files now, so that no sending makes a checkpoint.
        queue_.Checkpoint();
        context_.sentMails.Checkpoint();
        // Each mail's sending ended, its claim with it.
        claimed_.reset();
    });
    return handledAll;
}

void QueuePass::KeepWhatIsKnown() {
    if (!claimed_) return;
    // Both writes are done already when the pass got as far as them: they change nothing then.
    if (const std::optional<QueueStage> stage = sending_.Unwritten()) {
        // One the queue cannot write, it keeps for the run, and writes again as it closes.
        queue_.SetStage(*claimed_, *stage);
        if (const std::optional<std::string> failure = ErrorOf(queue_)) context_.settings.Log(LogLine(*failure));
    }
    queue_.Unclaim(*claimed_);
    claimed_.reset();
}

bool QueuePass::SendEach() {
    if (!online_()) return true;
    OperationTrace trace(context_.settings, kTraceSendQueued);
    bool handledAll = true;
    int32_t count = Count();
    for (int32_t position = 0; position < count;) {
        handledAll = SendAt(position) && handledAll;
        const int32_t left = Count();
        // A mail that left the queue makes the next one move up to its position.
        if (left >= count) ++position;
        count = left;
    }
    if (count < 0) return false;
    trace.End();
    return handledAll;
}

bool QueuePass::SendAt(int32_t position) {
    std::optional<std::string> failure;
    const bool claimed = OnStores(context_.storeSteps, [&] {
        std::unique_ptr<TEmail> mail = queue_.Load(position);
        const bool taken = queue_.GetError() == 0 && queue_.Claim(*mail);
        failure = ErrorOf(queue_);
        // Kept before the step returns: a stop that comes meanwhile leaves its claim to be given back.
        if (taken) claimed_ = std::move(mail);
        return taken;
    });
    if (failure) {
        context_.settings.Log(LogLine(*failure));
        return false;
    }
    if (!claimed) return true;  // another has it
    try {
        return sending_.Send(*claimed_).empty();
    } catch (const std::exception& e) {
        context_.settings.Log(PrintableText(e.what()));
        return false;
    }
}

int32_t QueuePass::Count() {
    std::optional<std::string> failure;
    const int32_t count = OnStores(context_.storeSteps, [&] {
        const int32_t rows = queue_.Count();
        failure = ErrorOf(queue_);
        return rows;
    });
    if (failure) context_.settings.Log(LogLine(*failure));
    return count;
}

SendLaterMails::SendLaterMails(MailContext& context, TLaterEmailMan& queue, UiDispatcher& dispatcher,
                               bool createSuspended, SendLaterWaits waits, OnlineCheck online)
    : context_(context),
      queue_(queue),
      online_(std::move(online)),
      waits_(waits),
      pass_(context, queue, online_, [this](const StoreStep& step) { worker_.RunStepOnUiThread(step); }),
      worker_(dispatcher, waits.first, [this] { return Pass(); }) {
    if (!createSuspended) Start();
}

SendLaterMails::~SendLaterMails() {
    Stop();
    WaitFor();
}

void SendLaterMails::WaitFor() {
    worker_.WaitFor();
    // The thread has ended: what its pass could not keep with the queue, this thread keeps now.
    pass_.KeepWhatIsKnown();
}

bool SendLaterMails::SendQueued() { return QueuePass(context_, queue_, online_, {}).Run(); }

std::chrono::milliseconds SendLaterMails::Pass() {
    try {
        return waits_.Next(pass_.Run());
    } catch (const WorkerStopped&) {
        // Stopped: there is no next pass to wait for; WaitFor keeps what the pass could not.
        return std::chrono::milliseconds::zero();
    } catch (const std::exception& e) {
        context_.settings.Log(PrintableText(e.what()));
        return waits_.Next(false);
    }
}

}  // namespace juv
