// One run of the program over its shared objects: the main window, the dialogs created once, the mail
// view attached, the workers the start-up starts, and the end of the run. The entry makes it after the
// shared objects and calls Run. Closing the main window ends the run: every other window closes and
// the message loop returns, a modal window's loop first.
#pragma once

#include <chrono>
#include <memory>

#include "mail/SmtpCertificateMailer.h"
#include "services/Style.h"
#include "ui/FormDialogHost.h"
#include "ui/JUV_Main.h"
#include "ui/QtUiDispatcher.h"
#include "ui/presenters/AccountServices.h"
#include "ui/presenters/CertificateServices.h"
#include "ui/presenters/DesktopShell.h"
#include "ui/presenters/DownloadUpdate.h"
#include "ui/presenters/IdHTTPProgress.h"
#include "ui/presenters/MainFormStartUp.h"
#include "ui/presenters/MainFormWorkers.h"
#include "ui/presenters/ManagedAccountsFile.h"
#include "ui/presenters/PasswordServices.h"
#include "ui/presenters/SearchFormPresenter.h"
#include "ui/presenters/SharedObjects.h"
#include "ui/presenters/UpdateThread.h"
#include "ui/presenters/UserDialogs.h"

namespace juv {

class ProgramRun {
public:
    // Every reference must outlive the object; built on the user-interface thread. The first update
    // check comes firstUpdateCheck after the start-up.
    ProgramRun(SharedObjects& objects, const StyleManager& styles, UserDialogs& userDialogs, DesktopShell& shell,
               std::chrono::milliseconds firstUpdateCheck = ThreadUpdate::kFirstWait);
    // End, when it has not run.
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    TMainForm& Window() { return *window_; }
    MainFormWorkers& Workers() { return workers_; }
    const FormDialogHost& Dialogs() const { return dialogs_; }
    // Shows the window (maximised, or where the demo places it: DemoWindowPlacement.h) and runs the
    // message loop until the main window closes; then End.
    void Run();
    // The end of the run: the workers stopped and their pending jobs dropped, the window's mail view
    // let go, then the shared objects deleted and the log closed, and the private folders of plain
    // files emptied. Nothing throws.
    void End() noexcept;

private:
    // Returns the prompt the password worker asks through.
    PasswordPrompt& CreateDialogs(const StyleManager& styles);
    void SetWorkerFactories(PasswordPrompt& prompt, std::chrono::milliseconds firstUpdateCheck);
    // Once the main window has closed: the other windows close and every loop running returns.
    void CloseOtherWindows();

    SharedObjects& objects_;
    UserDialogs& userDialogs_;
    DesktopShell& shell_;
    QtUiDispatcher dispatcher_;
    MainFormWorkers workers_;
    SmtpCertificateMailer mailer_;
    ManagedAccountsFile accountsFile_;
    AccountServices accountServices_;
    CertificateServices certificateServices_;
    PasswordServices passwordServices_;
    SearchServices searchServices_;
    TIdHTTPProgress httpProgress_;
    // Made in the body, after the dialogs' host it shows them through, and deleted after the host: the
    // dialogs are the window's children.
    std::unique_ptr<TMainForm> window_;
    FormDialogHost dialogs_;
    std::unique_ptr<TDownUpd> updater_;
    std::unique_ptr<MainFormStartUp> startUp_;
    bool ended_ = false;
};

}  // namespace juv
