// The program entry: the toolkit, the start style "Amakrits", the shared objects, the main window and
// its dialogs, then the message loop and the end of the run; an exception that escapes is shown and
// ends the program.
#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "services/Parameters.h"
#include "services/Style.h"
#include "ui/ProgramRun.h"
#include "ui/QtDesktopShell.h"
#include "ui/QtStyleManager.h"
#include "ui/QtUserDialogs.h"
#include "ui/presenters/SharedObjects.h"
#include "ui/presenters/SlotGuard.h"

namespace {

bool IsSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0';
}

// Without a display the toolkit would abort; a platform named explicitly (offscreen) needs none.
bool HasDisplay() { return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM"); }

// The process-wide references of a run, cleared on every way out of it.
struct SharedReferences {
    SharedReferences() = default;
    SharedReferences(const SharedReferences&) = delete;
    SharedReferences& operator=(const SharedReferences&) = delete;
    ~SharedReferences() { juv::AppStyle().SetManager(nullptr); }
};

void Run(juv::UserDialogs& userDialogs) {
    juv::QtStyleManager styles;
    const SharedReferences clearedAtEnd;
    juv::AppStyle().SetManager(&styles);
    juv::RunGuarded(userDialogs, [] { juv::AppStyle().SetStyle("Amakrits"); });

    juv::SharedObjects objects(juv::ApplyStartLanguage);
    juv::TParameters& parameters = objects.Parameters();
    parameters.SetStyleApplier([](const std::string& name) { juv::AppStyle().SetStyle(name); });

    juv::QtDesktopShell shell;
    juv::ProgramRun run(objects, styles, userDialogs, shell);
    run.Run();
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
    juv::RunGuarded(userDialogs, [&] { Run(userDialogs); });
    return 0;
}
