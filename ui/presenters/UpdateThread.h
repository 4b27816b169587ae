// The update-check worker: 60 s after its start, then once a day, it has the user-interface thread
// ask the maker's server for an update; when one exists the user is asked whether to download it.
// Until a check has ended without an exception the next comes after the first wait again. The
// download itself runs on the worker's thread, so the window stays responsive and its progress bar
// moves; the checks and the start of the updater come back to the user-interface thread. The main
// window creates it suspended, starts it at its first show and stops it when it closes.
#pragma once

#include <chrono>
#include <functional>

#include "platform/WorkerThread.h"
#include "ui/presenters/DownloadUpdate.h"
#include "ui/presenters/IdHTTPProgress.h"
#include "ui/presenters/UserDialogs.h"

namespace juv {

class ThreadUpdate {
public:
    static constexpr std::chrono::milliseconds kFirstWait{60000};
    static constexpr std::chrono::milliseconds kDailyWait{86400000};

    // Everything given must outlive the worker; the updater, the dialogs and isOnline (the
    // connectivity probe) are used on the user-interface thread, and the updater's downloads through
    // httpProgress on the worker's.
    ThreadUpdate(TDownUpd& updater, TIdHTTPProgress& httpProgress, UserDialogs& dialogs, std::function<bool()> isOnline,
                 UiDispatcher& dispatcher, bool createSuspended, std::chrono::milliseconds firstWait = kFirstWait,
                 std::chrono::milliseconds dailyWait = kDailyWait);
    ThreadUpdate(const ThreadUpdate&) = delete;
    ThreadUpdate& operator=(const ThreadUpdate&) = delete;

    // Starts a suspended worker; a running or stopped one stays as it is.
    void Start() { worker_.Start(); }
    // Ends the worker's wait, its wait for a check, or its download, the download's name lookups
    // included, at once (the download's client is stopped for good); a check not yet begun never runs,
    // and nothing of a stopped download stays.
    void Stop();
    // Waits until the worker's thread has ended.
    void WaitFor() { worker_.WaitFor(); }

    // One check, on the user-interface thread: when online and an update exists, AskAndDownload.
    void CheckForUpdate();
    // Where the user may replace the program, the question, and on Yes a clean update folder and the
    // download, which the worker's thread runs once the check has returned; elsewhere only the notice
    // that an update exists.
    void AskAndDownload();

private:
    // One pass, on the worker's thread: the check, then the download it asked for. The next wait.
    std::chrono::milliseconds Pass();
    // On the worker's thread; the checks and the start on the user-interface thread.
    void Download();

    TDownUpd& updater_;
    TIdHTTPProgress& httpProgress_;
    UserDialogs& dialogs_;
    std::function<bool()> isOnline_;
    std::chrono::milliseconds firstWait_;
    std::chrono::milliseconds dailyWait_;
    bool checked_ = false;        // a check has ended without an exception; on the worker's thread
    bool downloadAsked_ = false;  // by the check of the pass under way
    WorkerThread worker_;         // last: it stops and ends before the rest goes
};

}  // namespace juv
