/*
 * Drives the update worker: each pass runs the check on the user-interface thread, where a Yes
 * sets downloadAsked_, then downloads on the worker's thread and starts the updater back on the
 * user-interface thread.
 */
#include "ui/presenters/UpdateThread.h"

#include "services/Language.h"

namespace juv {

ThreadUpdate::ThreadUpdate(TDownUpd& updater, TIdHTTPProgress& httpProgress, UserDialogs& dialogs,
                           std::function<bool()> isOnline, UiDispatcher& dispatcher, bool createSuspended,
                           std::chrono::milliseconds firstWait, std::chrono::milliseconds dailyWait)
    : updater_(updater),
      httpProgress_(httpProgress),
      dialogs_(dialogs),
      isOnline_(std::move(isOnline)),
      firstWait_(firstWait),
      dailyWait_(dailyWait),
      worker_(dispatcher, firstWait, [this] { return Pass(); }) {
    if (!createSuspended) Start();
}

void ThreadUpdate::Stop() {
    worker_.Stop();
    httpProgress_.Stop();
}

std::chrono::milliseconds ThreadUpdate::Pass() {
    // Reset inside the check, so only a Yes given in this pass leads to a download.
    const std::optional<bool> checked = worker_.RunOnUiThread([this] {
        downloadAsked_ = false;
        CheckForUpdate();
        return true;
    });
    // Stopped: there is no next pass to wait for.
    if (!checked) return std::chrono::milliseconds::zero();
    if (*checked && downloadAsked_) Download();
    // checked_ stays set once any check has returned true, so every later wait is dailyWait_;
    // until then each pass waits firstWait_ again.
    checked_ = checked_ || *checked;
    return checked_ ? dailyWait_ : firstWait_;
}

void ThreadUpdate::Download() {
    const std::optional<DownloadedUpdate> update = updater_.DownloadUpdate(httpProgress_);
    // A download that yields nothing starts nothing; the user-interface thread gets its own copy
    // of the result.
    if (update)
        worker_.RunOnUiThread([this, update = *update] {
            updater_.StartUpdate(update);
            return true;
        });
}

void ThreadUpdate::CheckForUpdate() {
    if (isOnline_() && updater_.IsUpdateAvailable()) AskAndDownload();
}

void ThreadUpdate::AskAndDownload() {
    const TLanguage& language = CurrentLanguage();
    if (!updater_.CanReplaceProgram()) {
        dialogs_.ShowMessage(language.Get(Text::updateBySystem));
        return;
    }
    if (dialogs_.Ask(language.Get(Text::updateAvailable), false) != Answer::Yes) return;
    updater_.CleanUpdateFolder();
    downloadAsked_ = true;
}

}  // namespace juv
