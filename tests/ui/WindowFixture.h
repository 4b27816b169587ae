// What a window is built over in the QtTest suites: the run's lock and a settings object on the
// suite's data folder, the carried looks, and stand-ins for the user, the desktop and the other dialogs; and the stores of the
// dialogs that need them.
#pragma once

#include <memory>
#include <string>

#include "UiFakes.h"
#include "mail/AccountManagement.h"
#include "mail/AddressBook.h"
#include "pki/CertManagement.h"
#include "platform/DataRoot.h"
#include "platform/HttpClient.h"
#include "services/Language.h"
#include "services/Parameters.h"
#include "services/Style.h"
#include "support/AuthorityPeer.h"
#include "support/HeldRun.h"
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

    // The suite is the data folder's run while the window lives: the private folder is its own.
    std::unique_ptr<juv::RunLock> run = HoldRun();
    juv::QtStyleManager styles;
    juv::TParameters parameters;
    ScriptedDialogs userDialogs;
    RecordingShell shell;
    RecordingDialogHost dialogs;
};

// The certificate stores, the address book and the accounts on the suite's data folder, with no maker's
// server to reach.
struct OfflineStores {
    explicit OfflineStores(juv::TParameters& settings)
        : maker({{"JUV_MAKER_URL", std::string("https://127.0.0.1:9/")}}),
          master("JUVCert", client, Folder("JUVCert"), Folder("JUVArchives"), settings, settings),
          store("MailsCert", client, Folder("MailsCert"), Folder("MailsArchives"), settings, settings),
          book(settings),
          accounts(settings.GetParametersDir(), master, settings) {}

    static std::string Folder(const std::string& name) { return juv::GetAppDataRoot() + "/JUV/" + name + "/"; }

    ScopedEnvironment maker;
    juv::HttpClient client;
    juv::TCertManager master;
    juv::TCertManager store;
    juv::TAddressBook book;
    juv::AccountManagement accounts;
};

}  // namespace juvtest
