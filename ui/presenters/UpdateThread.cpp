#include "ui/presenters/UpdateThread.h"

#include "services/Language.h"

namespace juv {

namespace {

// The first wait until a check has ended without an exception, the daily wait from then on.
UiJobWorker::NextWait Waits(std::chrono::milliseconds firstWait, std::chrono::milliseconds dailyWait) {
    return [firstWait, dailyWait, checked = false](bool succeeded) mutable {
        checked = checked || succeeded;
        return checked ? dailyWait : firstWait;
    };
}

}  // namespace

ThreadUpdate::ThreadUpdate(TDownUpd& updater, TIdHTTPProgress& httpProgress, UserDialogs& dialogs,
                           std::function<bool()> isOnline, UiDispatcher& dispatcher, bool createSuspended,
                           std::chrono::milliseconds firstWait, std::chrono::milliseconds dailyWait)
    : updater_(updater),
      httpProgress_(httpProgress),
      dialogs_(dialogs),
      isOnline_(std::move(isOnline)),
      worker_(
          dispatcher, firstWait,
          [this] {
              CheckForUpdate();
              return true;
          },
          Waits(firstWait, dailyWait)) {
    if (!createSuspended) Start();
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
    updater_.DownloadUpdate(httpProgress_);
}

}  // namespace juv
