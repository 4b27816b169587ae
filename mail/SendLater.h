// The queued-mail worker: shortly after the start and then every fifteen minutes, on the user-interface
// thread, it sends the mails that were composed offline and queued, each through its sender's SMTP
// server, files it among the sent mails and takes it out of the queue.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "mail/EmailStores.h"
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
    // order, is sent, filed among the sent mails and taken out of the queue. A mail that fails is
    // logged and stays queued while the others go. A mail sent once is never sent again: its stage
    // is kept with its row (in this run's memory too when the queue cannot keep it), and when filing
    // it or taking it out of the queue failed, a later pass or run finishes that without sending.
    // Every attempt carries the row's one Message-ID, so that a mail sent again after a lost reply is
    // known as the same mail. Whether every mail was handled.
    bool SendQueued();

private:
    // Sends, files and unqueues the mail at the position; false when it stays queued (logged).
    bool SendAt(int32_t position);
    // Keeps the stage the mail reached with its row, or in memory when the queue fails.
    void Reached(const TEmail& mail, const std::string& messageId, QueueStage stage);
    void LogStoreFailure(const std::string& text);

    MailContext& context_;
    TLaterEmailMan& queue_;
    OnlineCheck online_;
    // The stages the queue could not keep, by Message-ID.
    std::map<std::string, QueueStage> unkept_;
    UiJobWorker worker_;
};

}  // namespace juv
