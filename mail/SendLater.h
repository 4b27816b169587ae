// The queued-mail worker: shortly after the start and then every fifteen minutes, on a thread of its
// own, it sends the mails that were composed offline and queued, each through its sender's SMTP server,
// files it among the sent mails and takes it out of the queue; the stores stay on the user-interface
// thread, where each use of them is a step. A mail sent at once goes through the queue too (SendNow), so
// that a run killed while it was on its way leaves it to the worker.
//
// What a sending keeps, and why a kill at any point leaves each mail sent at most once more, with its
// one Message-ID, and filed once: the queue's row, claimed, is on the disk before the server gets the
// mail; once the server took it, the row keeps the stage Sent, so that the next attempt only files it
// (the stage Unanswered when the server had the whole mail and its answer never came, so that the
// next attempt sends it again with its Message-ID, and the user is never told that it was not sent);
// the filing in the sent store, once per Message-ID, is on the disk before the row goes, so that a row
// whose Message-ID is filed is only taken out of the queue. The stage and the row's delete are not
// flushed: a crash of the system that undoes the stage costs one more sending with the same Message-ID,
// one that undoes the delete costs nothing. A sending so flushes each store's log once (twice when the
// log starts again, at a run's first sending or after a checkpoint).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "mail/AccountManagement.h"
#include "mail/LaterQueue.h"
#include "mail/SendAndFile.h"
#include "platform/UiDispatcher.h"
#include "platform/WorkerThread.h"

namespace juv {

class QueueInsertion;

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
// stage its row keeps, filed among the sent mails and taken out of the queue, the stage Sent kept with
// its row (the queue keeps it for the run when it cannot write it), and the stage Unanswered when the
// server had the whole mail and never answered. A mail whose Message-ID the sent store holds is only
// taken out. A run killed at any point so leaves the rest to the next pass.
class ClaimedSending {
public:
    // The claimed row's mail; it may wait for the row's commit, and throw MailError when there is none.
    using Row = std::function<const TEmail&()>;

    // The context and the queue must outlive the object. The queue, the sent store and the accounts are
    // used through the context's store steps, where a queued mail's message is built too.
    ClaimedSending(MailContext& context, TLaterEmailMan& queue) : context_(context), queue_(queue) {}

    // Sends, files and unqueues the claimed mail; reached hears each stage it reaches. Every attempt
    // carries the row's one Message-ID. Throws as SendAndFile, or MailError when the mail's files cannot
    // be read. A store that fails is logged and its text returned; "" once the mail left the queue. A
    // mail that stays queued is no longer claimed, unless a store step ended the sending by throwing
    // what is not a std::exception (WorkerStopped): see Unwritten.
    // run runs the SMTP transfer (SendAndFile).
    std::string Send(const TEmail& mail, const std::function<void(QueueStage)>& reached = {},
                     const TransferRunner& run = {});
    // The same for a mail sent at once, whose row the insertion is committing: the mail goes to the
    // server only once the row is on the disk, and its stage to the row after that.
    std::string Send(QueueInsertion& insertion, const MimeMessage& message,
                     const std::function<void(QueueStage)>& reached, const TransferRunner& run);

    // The stage the last sending reached whose step to keep it with the row never returned: a sending
    // that a stop of its store steps cut short leaves it, and its claim, to be written once the steps'
    // thread is free again (QueuePass::KeepWhatIsKnown).
    std::optional<QueueStage> Unwritten() const { return unwritten_; }

private:
    // Sends the message from the stage, the mail handed over once handOver has returned, files it and
    // unqueues its row; as Send but for the claim.
    std::string Deliver(const Row& row, const MimeMessage& message, QueueStage stage,
                        const std::function<void(QueueStage)>& reached, const TransferRunner& run,
                        const HandOver& handOver);
    // Keeps the stage the mail reached with its row (the queue keeps it for the run when it cannot).
    void Reached(const Row& row, QueueStage stage);
    std::string StoreFailure(const std::string& text);

    MailContext& context_;
    TLaterEmailMan& queue_;
    std::optional<QueueStage> unwritten_;
};

// A mail sent at once that stays queued, neither sent nor refused for good: the server may have it
// (its answer to the end of the data never came), or its row could not be taken out of the queue. The
// queue's worker sends it later, with its Message-ID, and files it once; the text tells the user so.
class MailStaysQueued : public MailError {
public:
    using MailError::MailError;
};

// Sends the built message at once, as the compose dialog does online: queued already claimed (with its
// Message-ID, a new one when it has none) on a thread of its own while the transfer connects, handed
// to the server once that row is committed, then filed and unqueued as the worker would. A mail that
// cannot be sent leaves the queue again and throws SendError; one whose row cannot leave it, or whose
// server had it whole and never answered (the stage Unanswered), stays queued and throws
// MailStaysQueued. A queue that cannot take it throws MailError with the queue's text. Returns "" or,
// once the mail was sent, the text of the store that failed: the mail then stays queued, and the
// worker finishes it without sending it. Only the SMTP transfer goes through run, and the row's
// commit meanwhile on its thread (QueueInsertion): the queue and the stores are otherwise used on the
// caller's thread. The answer to the end of the data is waited for as the context's time-outs say.
std::string SendNow(MailContext& context, TLaterEmailMan& queue, const MimeMessage& message,
                    const std::function<void(QueueStage)>& reached = {}, const TransferRunner& run = {});

// One pass over the queue: nothing offline; otherwise every queued mail, in queue order, is claimed,
// sent, filed among the sent mails and taken out of the queue (ClaimedSending), then the queue's and the
// sent store's logs go into their files (Checkpoint). The queue, the stores and the accounts are used
// through the context's store steps; the connectivity probe and the SMTP transfers run where the pass
// runs, the answer to the end of a mail's data waited for as the context's time-outs say.
class QueuePass {
public:
    // Whether the machine is online; the connectivity probe unless a test gives another.
    using OnlineCheck = std::function<bool()>;

    // The context's objects and the queue must outlive the pass; steps runs its store steps.
    QueuePass(const MailContext& context, TLaterEmailMan& queue, OnlineCheck online, StoreStepRunner steps);
    ~QueuePass();
    QueuePass(const QueuePass&) = delete;
    QueuePass& operator=(const QueuePass&) = delete;

    // The pass. A mail that fails is logged and stays queued while the others go; a mail that another
    // sending has claimed is left to it. Whether every mail was handled.
    bool Run();
    // Where the stores live, once a pass that its steps' runner cut short has ended: keeps with the queue
    // what it could not, the stage its last mail reached and that mail's claim given back.
    void KeepWhatIsKnown();

private:
    bool SendEach();
    // Sends, files and unqueues the mail at the position; false when it stays queued (logged).
    bool SendAt(int32_t position);
    // The queue's count, the failure logged.
    int32_t Count();

    MailContext context_;
    TLaterEmailMan& queue_;
    OnlineCheck online_;
    ClaimedSending sending_;
    // The mail claimed last, from its claim's step to the pass's end.
    std::unique_ptr<TEmail> claimed_;
};

class SendLaterMails {
public:
    using OnlineCheck = QueuePass::OnlineCheck;

    // The context, the queue and the dispatcher must outlive the worker. Its passes run on its own
    // thread, and use the queue, the stores and the accounts in steps on the user-interface thread,
    // never once Stop has been called. A worker created suspended runs from Start.
    SendLaterMails(MailContext& context, TLaterEmailMan& queue, UiDispatcher& dispatcher, bool createSuspended,
                   SendLaterWaits waits = {}, OnlineCheck online = {});
    // Stop and WaitFor.
    ~SendLaterMails();
    SendLaterMails(const SendLaterMails&) = delete;
    SendLaterMails& operator=(const SendLaterMails&) = delete;

    void Start() { worker_.Start(); }
    // Ends the worker's wait, its wait for the user-interface thread or on a server, at once.
    void Stop() { worker_.Stop(); }
    // On the user-interface thread: waits until the worker's thread has ended, then keeps with the queue
    // what a pass that Stop cut short could not: the stage its mail reached, and its claim given back.
    void WaitFor();

    // One whole pass on the calling thread, the stores used in place (QueuePass::Run).
    bool SendQueued();

private:
    // The worker's pass: the wait before the next one.
    std::chrono::milliseconds Pass();

    MailContext context_;
    TLaterEmailMan& queue_;
    OnlineCheck online_;
    SendLaterWaits waits_;
    QueuePass pass_;       // the worker's, its stores used in steps on the user-interface thread
    WorkerThread worker_;  // last: it stops and ends before the pass goes
};

}  // namespace juv
