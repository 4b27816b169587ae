// What a window is built over in the QtTest suites: a settings object on the suite's data folder, the
// carried looks, and stand-ins for the user, the desktop and the other dialogs.
#pragma once

#include <string>

#include "UiFakes.h"
#include "services/Language.h"
#include "services/Parameters.h"
#include "services/Style.h"
#include "ui/QtStyleManager.h"

namespace juvtest {

struct WindowFixture {
    WindowFixture() {
        juv::AppStyle().SetManager(&styles);
        juv::AppParameters = &parameters;
        parameters.SetStyleApplier([](const std::string& name) { juv::AppStyle().SetStyle(name); });
        parameters.CreateSettingsFile("secret", juv::kLanguageEnglish, "alice@example.test", "rescue@example.test");
        parameters.GetLanguage();
        juv::AppStyle().SetStyle("Windows");
    }
    ~WindowFixture() {
        juv::AppParameters = nullptr;
        juv::AppStyle().SetManager(nullptr);
    }
    WindowFixture(const WindowFixture&) = delete;
    WindowFixture& operator=(const WindowFixture&) = delete;

    juv::QtStyleManager styles;
    juv::TParameters parameters;
    ScriptedDialogs userDialogs;
    RecordingShell shell;
    RecordingDialogHost dialogs;
};

}  // namespace juvtest
