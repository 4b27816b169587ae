// The queued-mail worker: shortly after the start and then every fifteen minutes, on the user-interface
// thread, it sends the mails that were composed offline and queued, each through its sender's SMTP
// server, files it among the sent mails and takes it out of the queue. A mail sent at once goes through
// the queue too (SendNow), so that a run killed while it was on its way leaves it to the worker.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "mail/EmailStores.h"
#include "mail/SendAndFile.h"
#include "platform/UiDispatcher.h"
#include "platform/UiJobWorker.h"

namespace juv {

struct MailContext;

// The waits of the worker: the first, then the interval after a pass that handled every queued mail.
// After a failed pass it backs off instead, from the first retry doubling up to the interval, so a
// mail that cannot go does not make it knock at the server every few milliseconds.
class SendLaterWaits {
public:
    SendLaterWaits(std::chrono::milliseconds firstWait = std::chrono::milliseconds{10},
                   std::chrono::milliseconds intervalWait = std::chrono::milliseconds{900000},
                   std::chrono::milliseconds firstRetryWait = std::chrono::milliseconds{60000})
        : first(firstWait), interval(intervalWait), firstRetry(firstRetryWait) {}

    std::chrono::milliseconds first;
    std::chrono::milliseconds interval;
    std::chrono::milliseconds firstRetry;

    // The wait after a pass.
    std::chrono::milliseconds Next(bool succeeded);

private:
    std::chrono::milliseconds retry_{0};
};

// The sending of queued mails that this run has claimed (TLaterEmailMan::Claim): each is sent from the
// stage its row keeps, filed among the sent mails and taken out of the queue, every stage kept with its
// row as it is reached (in this object's memory when the queue cannot keep it). A run killed at any
// point so leaves the rest to the next pass: the mail sent at most once more, with the same Message-ID,
// and filed once.
class ClaimedSending {
public:
    // The context and the queue must outlive the object.
    ClaimedSending(MailContext& context, TLaterEmailMan& queue) : context_(context), queue_(queue) {}

    // Sends, files and unqueues the claimed mail; reached hears each stage it reaches. Every attempt
    // carries the row's one Message-ID. Throws as SendAndFile, or MailError when the mail's files cannot
    // be read. A store that fails is logged and its text returned; "" once the mail left the queue. A
    // mail that stays queued is no longer claimed.
    // run runs the SMTP transfer (SendAndFile).
    std::string Send(const TEmail& mail, const std::function<void(QueueStage)>& reached = {},
                     const TransferRunner& run = {});

private:
    // Keeps the stage the mail reached with its row, or in memory when the queue fails.
    void Reached(const TEmail& mail, const std::string& messageId, QueueStage stage);
    std::string StoreFailure(const std::string& text);

    MailContext& context_;
    TLaterEmailMan& queue_;
    // The stages the queue could not keep, by Message-ID.
    std::map<std::string, QueueStage> unkept_;
};

// Sends the built message at once, as the compose dialog does online: queued first (with its
// Message-ID, a new one when it has none) and claimed, then sent, filed and unqueued as the worker
// would. A mail that cannot be sent leaves the queue again and throws SendError; a queue that cannot
// take it throws MailError with the queue's text. Returns "" or, once the mail was sent, the text of
// the store that failed: the mail then stays queued, and the worker finishes it without sending it.
// Only the SMTP transfer goes through run: the queue and the stores are used on the caller's thread.
std::string SendNow(MailContext& context, TLaterEmailMan& queue, const MimeMessage& message,
                    const std::function<void(QueueStage)>& reached = {}, const TransferRunner& run = {});

class SendLaterMails {
public:
    // Whether the machine is online; the connectivity probe unless a test gives another.
    using OnlineCheck = std::function<bool()>;

    // The context, the queue and the dispatcher must outlive the worker; the job uses them on the
    // user-interface thread only, and never once Stop has been called. A worker created suspended
    // runs from Start.
    SendLaterMails(MailContext& context, TLaterEmailMan& queue, UiDispatcher& dispatcher, bool createSuspended,
                   SendLaterWaits waits = {}, OnlineCheck online = {});

    void Start() { worker_.Start(); }
    // Ends the worker's wait, or its wait for the user-interface thread, at once.
    void Stop() { worker_.Stop(); }
    void WaitFor() { worker_.WaitFor(); }

    // One pass, on the user-interface thread: nothing offline; otherwise every queued mail, in queue
    // order, is claimed, sent, filed among the sent mails and taken out of the queue (ClaimedSending).
    // A mail that fails is logged and stays queued while the others go; a mail that another sending
    // has claimed is left to it. Whether every mail was handled.
    bool SendQueued();

private:
    // Sends, files and unqueues the mail at the position; false when it stays queued (logged).
    bool SendAt(int32_t position);

    MailContext& context_;
    TLaterEmailMan& queue_;
    OnlineCheck online_;
    ClaimedSending sending_;
    UiJobWorker worker_;
};

}  // namespace juv
