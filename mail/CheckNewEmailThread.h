// The new-mail worker: every two minutes, on the user-interface thread, it counts each account's unread
// program mails in INBOX that were not announced yet and announces them with one desktop notification
// per account, in the current language.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/UiDispatcher.h"
#include "platform/UiJobWorker.h"

namespace juv {

struct MailContext;

// The user interface's desktop notifications.
class NewMailNotifier {
public:
    virtual ~NewMailNotifier() = default;
    // Presents one notification.
    virtual void Notify(const std::string& name, const std::string& title, const std::string& body) = 0;
    // Makes the given folder (the INBOX text) the main window's current folder.
    virtual void SetCurrentFolder(const std::string& folder) = 0;
};

class CheckNewEmail {
public:
    static constexpr std::chrono::milliseconds kInterval{120000};
    // Whether the machine is online; the connectivity probe unless a test gives another.
    using OnlineCheck = std::function<bool()>;

    // The context, the notifier and the dispatcher must outlive the worker; the job uses the context and
    // the notifier on the user-interface thread only, and never once Stop has been called. A worker
    // created suspended runs from Start.
    CheckNewEmail(MailContext& context, NewMailNotifier& notifier, UiDispatcher& dispatcher, bool createSuspended,
                  std::chrono::milliseconds interval = kInterval, OnlineCheck online = {});

    void Start() { worker_.Start(); }
    // Ends the worker's wait, or its wait for the user-interface thread, at once.
    void Stop() { worker_.Stop(); }
    void WaitFor() { worker_.WaitFor(); }

    // One pass, on the user-interface thread: nothing offline; otherwise each account is checked, one
    // that fails being logged while the others still are, and each account with new mail gets its
    // notification "NewEmail", after which the main window's current folder is INBOX.
    void CheckAccounts();

private:
    MailContext& context_;
    NewMailNotifier& notifier_;
    OnlineCheck online_;
    UiJobWorker worker_;
};

}  // namespace juv
