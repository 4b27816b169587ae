// The update-check worker: 60 s after its start, then once a day, it has the user-interface thread
// ask the maker's server for an update; when one exists the user is asked whether to download it.
// Until a check has ended without an exception the next comes after the first wait again. The main
// window creates it suspended, starts it at its first show and stops it when it closes.
#pragma once

#include <chrono>
#include <functional>

#include "platform/UiJobWorker.h"
#include "ui/presenters/DownloadUpdate.h"
#include "ui/presenters/IdHTTPProgress.h"
#include "ui/presenters/UserDialogs.h"

namespace juv {

class ThreadUpdate {
public:
    static constexpr std::chrono::milliseconds kFirstWait{60000};
    static constexpr std::chrono::milliseconds kDailyWait{86400000};

    // Everything given is used on the user-interface thread only and must outlive the worker;
    // isOnline is the connectivity probe.
    ThreadUpdate(TDownUpd& updater, TIdHTTPProgress& httpProgress, UserDialogs& dialogs, std::function<bool()> isOnline,
                 UiDispatcher& dispatcher, bool createSuspended, std::chrono::milliseconds firstWait = kFirstWait,
                 std::chrono::milliseconds dailyWait = kDailyWait);
    ThreadUpdate(const ThreadUpdate&) = delete;
    ThreadUpdate& operator=(const ThreadUpdate&) = delete;

    // Starts a suspended worker; a running or stopped one stays as it is.
    void Start() { worker_.Start(); }
    // Ends the worker's wait, or its wait for a check, at once; a check not yet begun never runs.
    void Stop() { worker_.Stop(); }
    // Waits until the worker's thread has ended.
    void WaitFor() { worker_.WaitFor(); }

    // One check, on the user-interface thread: when online and an update exists, AskAndDownload.
    void CheckForUpdate();
    // Where the user may replace the program, the question, and on Yes a clean update folder and the
    // download; elsewhere only the notice that an update exists.
    void AskAndDownload();

private:
    TDownUpd& updater_;
    TIdHTTPProgress& httpProgress_;
    UserDialogs& dialogs_;
    std::function<bool()> isOnline_;
    UiJobWorker worker_;
};

}  // namespace juv
