// The password-session worker: every 3 seconds it checks whether the session has outlived its
// duration; when it has, it ends the session (the file is deleted and the password cleared) and has the
// user interface cover the main window and ask for the password again, on the user-interface thread,
// waiting until the prompt closes. Stop wakes it at once, also while it waits for the prompt.
#pragma once

#include <chrono>
#include <memory>
#include <thread>

#include "platform/UiDispatcher.h"
#include "services/Parameters.h"
#include "services/PasswordPrompt.h"

namespace juv {

class PasswordThread {
public:
    static constexpr std::chrono::milliseconds kCheckInterval{3000};

    // The settings object, the prompt and the dispatcher must outlive the worker; the prompt is used on
    // the user-interface thread only, and never once Stop has been called. A worker created suspended
    // runs from Start.
    PasswordThread(TParameters& parameters, PasswordPrompt& prompt, UiDispatcher& dispatcher, bool createSuspended,
                   std::chrono::milliseconds interval = kCheckInterval);
    // Stops the worker and waits for it.
    ~PasswordThread();
    PasswordThread(const PasswordThread&) = delete;
    PasswordThread& operator=(const PasswordThread&) = delete;

    // Starts a suspended worker; a running or stopped one stays as it is.
    void Start();
    // Signals the event: the worker ends its wait, or its wait for the prompt, and then ends.
    void Stop();
    // Waits until the worker's thread has ended.
    void WaitFor();

private:
    // What the worker shares with the prompt job it posts, which may outlive it.
    struct Shared;

    void Execute();
    // One pass, on the worker's thread.
    void CheckSession();
    // Runs the prompt on the user-interface thread and waits until it closes or the worker is stopped.
    void ShowPasswordPrompt();

    TParameters& parameters_;
    PasswordPrompt& prompt_;
    UiDispatcher& dispatcher_;
    std::chrono::milliseconds interval_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace juv
