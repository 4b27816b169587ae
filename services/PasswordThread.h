// The password-session worker: every 3 seconds it checks whether the session has outlived its
// duration; when it has, it ends the session (the file is deleted and the password cleared) and has the
// user interface cover the main window and ask for the password again, on the user-interface thread,
// waiting until the prompt closes. Stop wakes it at once, also while it waits for the prompt.
#pragma once

#include <chrono>

#include "platform/UiDispatcher.h"
#include "platform/WorkerThread.h"
#include "services/Parameters.h"
#include "services/PasswordPrompt.h"

namespace juv {

class PasswordThread {
public:
    static constexpr std::chrono::milliseconds kCheckInterval{3000};

    // The settings object, the prompt and the dispatcher must outlive the worker; the prompt is used on
    // the user-interface thread only, and never once Stop has been called. A worker created suspended
    // runs from Start. The worker stops and waits for its thread when it is deleted.
    PasswordThread(TParameters& parameters, PasswordPrompt& prompt, UiDispatcher& dispatcher, bool createSuspended,
                   std::chrono::milliseconds interval = kCheckInterval);
    PasswordThread(const PasswordThread&) = delete;
    PasswordThread& operator=(const PasswordThread&) = delete;

    // Starts a suspended worker; a running or stopped one stays as it is.
    void Start() { thread_.Start(); }
    // Signals the event: the worker ends its wait, or its wait for the prompt, and then ends.
    void Stop() { thread_.Stop(); }
    // Waits until the worker's thread has ended.
    void WaitFor() { thread_.WaitFor(); }

private:
    // One pass, on the worker's thread.
    void CheckSession();
    // Runs the prompt on the user-interface thread and waits until it closes or the worker is stopped.
    void ShowPasswordPrompt();

    TParameters& parameters_;
    PasswordPrompt& prompt_;
    WorkerThread thread_;  // last: it stops and ends before the references go
};

}  // namespace juv
