// The main window's own handlers: the side menu's size and toggle, the help page per language, and a
// change of language that re-applies the texts without running the start-up again.
#include "ui/presenters/MainFormPresenter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "CertificateFixture.h"
#include "UiFakes.h"
#include "services/Language.h"
#include "support/RaisedText.h"
#include "support/RecordingLog.h"
#include "support/TestUi.h"
#include "testing/NoAddressRows.h"
#include "ui/presenters/AddressListPresenter.h"

namespace JUV_TEST_FILE {

using namespace juv;
using namespace std::chrono_literals;
using juvtest::RaisedText;

namespace {

// Records each menu scaling and text re-application, tagged with whether the presenter's
// initialiseOnShow flag was set at that moment, so a test can tell a language change apart from a
// first show's start-up.
class FakeView : public MainFormView {
public:
    void ScaleMenu() override { calls.push_back(Startup("ScaleMenu")); }
    void ApplyLanguageTexts() override { calls.push_back(Startup("ApplyLanguageTexts")); }
    bool IsSideMenuOpen() const override { return open; }
    void SetSideMenuOpen(bool value) override { open = value; }
    void FillAccountsTree() override {}
    void SetProgress(int position) override { progress.push_back(position); }

    const MainFormPresenter* presenter = nullptr;
    std::vector<std::string> calls;  // each with whether a start-up would have run at that point
    bool open = false;
    std::vector<int> progress;

private:
    // Dereferences presenter without a check, so the fixture must set it before any scaling or
    // text call reaches this view.
    std::string Startup(const std::string& call) const {
        return call + (presenter->initialiseOnShow ? " (start-up)" : "");
    }
};

class MainFormPresenterTest : public ::testing::Test {
protected:
    // view_ is declared before presenter_, so it exists when the presenter takes it; the back
    // pointer can only be set once presenter_ itself is built.
    MainFormPresenterTest() : presenter_(view_, dialogs_, shell_, userDialogs_, log_) { view_.presenter = &presenter_; }

    FakeView view_;
    juvtest::RecordingDialogHost dialogs_;
    juvtest::RecordingShell shell_;
    juvtest::ScriptedDialogs userDialogs_;
    juvtest::RecordingLog log_;
    MainFormPresenter presenter_;
};

// The MenuWidth expectations fit width × dpi / 96, truncated, plus 30: 201 × 120 / 96 = 251.25 →
// 251 + 30 = 281, and a zero width still gives 30.
TEST(MainFormMenu, SizesFollowTheResolutionAndTheFont) {
    EXPECT_EQ(MenuButtonHeight(96, 9), 32);
    EXPECT_EQ(MenuButtonHeight(120, 9), 35);  // 13.5 truncated
    EXPECT_EQ(MenuButtonHeight(144, 10), 40);
    EXPECT_EQ(MenuButtonHeight(96, 8.5F), 31);
    EXPECT_EQ(MenuWidth(200, 96), 230);
    EXPECT_EQ(MenuWidth(201, 120), 281);  // 251.25 truncated
    EXPECT_EQ(MenuWidth(0, 96), 30);
}

// Codes 0, 1 and 2 give EN, FR and FR pages under the JUV_MAKER_URL base. The variable and the
// language are restored before the check, so a failed expectation leaves neither behind for later
// tests.
TEST_F(MainFormPresenterTest, HelpOpensTheMakersPageOfTheLanguage) {
    setenv("JUV_MAKER_URL", "https://maker.example/", 1);
    for (const int32_t code : {0, 1, 2}) {
        CurrentLanguage().SetLanguage(code);
        presenter_.actHelpExecute();
    }
    unsetenv("JUV_MAKER_URL");
    CurrentLanguage().SetLanguage(kLanguageEnglish);
    EXPECT_EQ(shell_.openedAddresses, (std::vector<std::string>{"https://maker.example/JUV/JUV_help_EN.htm",
                                                                "https://maker.example/JUV/JUV_help_FR.htm",
                                                                "https://maker.example/JUV/JUV_help_FR.htm"}));
}

// With the shell refusing, the French message names the address, then a newline, then the
// desktop's reason exactly as the shell gave it.
TEST_F(MainFormPresenterTest, AHelpPageTheDesktopCannotOpenIsToldWithItsReason) {
    setenv("JUV_MAKER_URL", "https://maker.example/", 1);
    shell_.refusal = "xdg-open: no method available for opening 'https://maker.example/JUV/JUV_help_FR.htm'";
    CurrentLanguage().SetLanguage(kLanguageFrench);
    presenter_.actHelpExecute();
    CurrentLanguage().SetLanguage(kLanguageEnglish);
    unsetenv("JUV_MAKER_URL");
    EXPECT_EQ(userDialogs_.messages,
              std::vector<std::string>{"Le bureau n'a pas pu ouvrir https://maker.example/JUV/JUV_help_FR.htm\n" +
                                       *shell_.refusal});
}

// The language dialog's re-application runs while initialiseOnShow is clear, so neither call is
// tagged. The later FormShow runs both tagged. The log holds one Start/End 166 pair for each of
// the two re-applications.
TEST_F(MainFormPresenterTest, ChangingTheLanguageReappliesTheTextsWithoutTheStartUp) {
    presenter_.actChangeLanguageExecute();
    EXPECT_EQ(dialogs_.shown, std::vector<Dialog>{Dialog::ChangeLanguage});
    EXPECT_EQ(view_.calls, (std::vector<std::string>{"ScaleMenu", "ApplyLanguageTexts"}));
    EXPECT_EQ(dialogs_.languageApplied, 1);    // and the dialogs open beside the window
    EXPECT_TRUE(presenter_.initialiseOnShow);  // the show is over

    view_.calls.clear();
    presenter_.FormShow();  // a first show would run the start-up
    EXPECT_EQ(view_.calls, (std::vector<std::string>{"ScaleMenu (start-up)", "ApplyLanguageTexts (start-up)"}));
    EXPECT_EQ(log_.TakeLines(), (std::vector<std::string>{"Start 166", "End 166", "Start 166", "End 166"}));
}

// HandleWork is called from a separate thread, but the view is only written by jobs queued on the
// test UI. Against a total of 1000, 100 gives 10 and 109 still 10, so no second job; 250 gives 25,
// 999 gives 99, and the end gives 100.
TEST_F(MainFormPresenterTest, AShowBindsTheDownloadProgressToTheBarOnTheUserInterfaceThread) {
    TIdHTTPProgress client;
    juvtest::TestUi ui;
    presenter_.SetDownloadClient(client, ui);
    presenter_.FormShow();
    std::thread download([&client] {
        client.SetProgress(0);
        client.HandleWorkBegin(1000);
        for (const int64_t soFar : {100, 109, 250, 999}) client.HandleWork(soFar);
        client.HandleWorkEnd();
    });
    download.join();
    EXPECT_TRUE(view_.progress.empty()) << "the bar is touched from the user-interface thread only";
    while (ui.RunNext(0ms)) {}
    EXPECT_EQ(view_.progress, (std::vector<int>{0, 10, 25, 99, 100}));  // each new percent once

    // Showing again rebinds the client rather than adding a second handler, so one progress change
    // queues exactly one job.
    presenter_.FormShow();  // a later show binds again: still one job per new percent
    client.SetProgress(40);
    ASSERT_TRUE(ui.RunNext(0ms));
    EXPECT_FALSE(ui.RunNext(0ms));
    EXPECT_EQ(view_.progress.back(), 40);
}

// Only the safety-mail dialog opens modeless. The menu image toggles from whatever the view
// reports as open.
TEST_F(MainFormPresenterTest, MenuEntriesOpenTheirDialogsAndTheImageTogglesTheMenu) {
    presenter_.actLicenseExecute();
    presenter_.actAboutExecute();
    presenter_.actChangeStyleExecute();
    presenter_.actChangePasswordExecute();
    presenter_.actChangeSafetyEmailExecute();
    EXPECT_EQ(dialogs_.shown, (std::vector<Dialog>{Dialog::Licence, Dialog::About, Dialog::ChangeStyle,
                                                   Dialog::ChangePassword, Dialog::ChangeSafetyMail}));
    EXPECT_EQ(dialogs_.modeless, std::vector<Dialog>{Dialog::ChangeSafetyMail});
    presenter_.ImageMenuClick();
    EXPECT_TRUE(view_.open);
    presenter_.ImageMenuClick();
    EXPECT_FALSE(view_.open);
}

// The side menu's certificate entries: the address book browses, the account entries need an account.
class SideMenuCertificateEntries : public certdialogs::CertificateDialogTest, public MainFormView {
protected:
    // The fixture is itself the MainFormView handed to presenter_. Members build in declaration
    // order, so importBox_ exists before addressList_ takes it. The base fixture supplies store_,
    // parameters_ and dialogs_.
    SideMenuCertificateEntries()
        : importBox_(*store_, book_, *parameters_),
          addressList_(listView_, *store_, book_, dialogs_, host_, importBox_, *parameters_),
          presenter_(*this, host_, shell_, dialogs_, *parameters_) {}

    void ScaleMenu() override {}
    void ApplyLanguageTexts() override {}
    bool IsSideMenuOpen() const override { return false; }
    void SetSideMenuOpen(bool) override {}
    void FillAccountsTree() override {}
    void SetProgress(int) override {}

    juvtest::NoAddressRows listView_;
    juvtest::RecordingDialogHost host_;
    juvtest::RecordingShell shell_;
    ImportCertBoxPresenter importBox_;
    AddressListPresenter addressList_;
    MainFormPresenter presenter_;
};

TEST_F(SideMenuCertificateEntries, TheAddressBookBrowsesAndTheAccountEntriesNeedAnAccount) {
    // Wires the address list and the accounts into the presenter; without it the certificate
    // entries have nothing to open.
    presenter_.SetCertificateDialogs(addressList_, accounts_);
    // A pick mode left over from a compose dialog must not carry into the side menu's address
    // book.
    addressList_.pickMode = kPickRecipientsMode;  // left by a compose dialog's pick
    presenter_.actCarnetAddressExecute();
    EXPECT_EQ(addressList_.pickMode, kBrowseMode);
    EXPECT_EQ(host_.shown, std::vector<Dialog>{Dialog::AddressList});

    // Each entry is called through a member pointer. With no account, each raises the same text
    // and shows nothing, so the count stays at one.
    for (const auto entry : {&MainFormPresenter::actSendCertExecute, &MainFormPresenter::actRevokeExecute})
        EXPECT_EQ(RaisedText([&] { (presenter_.*entry)(); }), "You have not set up an email account");
    EXPECT_EQ(host_.shown.size(), 1u);

    // Once an account exists, both entries open their dialogs, after the earlier address list.
    AddAccount("me@example.test");
    presenter_.actSendCertExecute();
    presenter_.actRevokeExecute();
    EXPECT_EQ(host_.shown, (std::vector<Dialog>{Dialog::AddressList, Dialog::SendCertificate, Dialog::RevokeCert}));
}

}  // namespace

}  // namespace JUV_TEST_FILE
