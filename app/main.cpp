// The program entry: the toolkit, the start style, the settings object, the main window and its
// dialogs, then the message loop; an exception that escapes is shown and ends the program.
#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "platform/DataRoot.h"
#include "platform/Exception.h"
#include "services/Parameters.h"
#include "services/Style.h"
#include "ui/FormDialogHost.h"
#include "ui/JUV_Main.h"
#include "ui/PlainAttachments.h"
#include "ui/QtDesktopShell.h"
#include "ui/QtStyleManager.h"
#include "ui/QtUserDialogs.h"
#include "ui/SlotGuard.h"

namespace {

bool IsSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0';
}

// Without a display the toolkit would abort; a platform named explicitly (offscreen) needs none.
bool HasDisplay() { return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM"); }

void CreateDataFolder() {
    bool created = false;
    if (juv::CreatePrivateFolder(juv::GetAppDataRoot() + "/JUV", created))
        throw juv::SettingsError("Unable to create the installation directory");
}

// The process-wide references of a run, cleared on every way out of it.
struct SharedReferences {
    SharedReferences() = default;
    SharedReferences(const SharedReferences&) = delete;
    SharedReferences& operator=(const SharedReferences&) = delete;
    ~SharedReferences() {
        juv::AppParameters = nullptr;
        juv::AppStyle().SetManager(nullptr);
    }
};

void Run(QApplication& application, juv::UserDialogs& userDialogs) {
    juv::QtStyleManager styles;
    const SharedReferences clearedAtEnd;
    juv::AppStyle().SetManager(&styles);
    juv::RunGuarded(userDialogs, [] { juv::AppStyle().SetStyle("Amakrits"); });
    // Plain attachments an earlier run could not delete.
    juv::RemovePlainAttachments();

    CreateDataFolder();
    juv::TParameters parameters;
    juv::AppParameters = &parameters;
    parameters.SetStyleApplier([](const std::string& name) { juv::AppStyle().SetStyle(name); });
    parameters.OpenLog();
    parameters.LogOpened();

    juv::QtDesktopShell shell;
    juv::FormDialogHost dialogs;
    {
        juv::TMainForm window(parameters, dialogs, userDialogs, shell);
        dialogs.CreateForms(parameters, styles, userDialogs, shell);
        window.showMaximized();
        application.exec();
    }
    parameters.CloseLog();
    juv::RemovePlainAttachments();
}

}  // namespace

int main(int argc, char* argv[]) {
    if (!HasDisplay()) {
        std::puts("Juvelane needs a display: neither DISPLAY nor WAYLAND_DISPLAY is set, so no window opens.");
        return 0;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Juvelane"));
    juv::QtUserDialogs userDialogs;
    juv::RunGuarded(userDialogs, [&] { Run(application, userDialogs); });
    return 0;
}
