// The password change and the password reset re-protect every key file, the accounts' archive, the
// accounts file, the recovery file and the password hash under the new password, all or nothing:
// whatever fails, and wherever, every file still opens with the old password.
#include "ui/presenters/PasswordReprotection.h"

#include <gtest/gtest.h>

#include "PasswordTest.h"
#include "ui/presenters/ChangePasswordPresenter.h"
#include "ui/presenters/RecoverPasswordPresenter.h"

namespace JUV_TEST_FILE {

using namespace juv;
using juvtest::RaisedText;

namespace {

const std::string kOld = "ancien été";
const std::string kNew = "nouveau";
const std::string kEmail = "alice@example.test";
const std::string kAccount = "work@example.test";

// What opens with a password.
struct Protection {
    bool masterKey, accountKey, archivedKey, accountsFile, hash, recoveryLine;
    bool operator==(const Protection&) const = default;
};
constexpr Protection kAll{true, true, true, true, true, true};
constexpr Protection kNone{false, false, false, false, false, false};

class ReprotectionTest : public juvtest::PasswordTest {
protected:
    // An installed program with one account, whose certificate has a key file, a key of a deleted
    // account in the accounts' archive, and a renewed master key in the master archive.
    ReprotectionTest() {
        Install(kOld, kEmail);
        const std::string salt = world_.Salt();
        archivedKey_ = Archived(*world_.accounts, "gone@example.test");
        archivedMasterKey_ = Archived(*world_.master, "renewed@example.test");
        EXPECT_EQ(world_.accounts->CreateOwnCertificate("Martin", "Jeanne", kAccount, 0, 2, 0, 0, kOld, salt), 0);
        world_.SaveAccounts(kOld, {kAccount});
        change_.presenter = &changePresenter_;
        reset_.presenter = &resetPresenter_;
    }

    std::string Archived(TCertManager& store, const std::string& email) {
        EXPECT_EQ(store.CreateOwnCertificate("Martin", "Jeanne", email, 0, 2, 0, 0, kOld, world_.Salt()), 0);
        const std::string uid = store.GetUID(store.GetOwnIndexByEmail(email));
        EXPECT_EQ(store.DeleteOwnCertificate(kOld, email, world_.Salt()), 0);
        return uid;
    }
    bool ArchivedOpens(TCertManager& store, const std::string& uid, const std::string& password) {
        TEncryptedKeyPairCert keyFile(store.GetCertFolder(), store.GetArchiveFolder(), world_.Salt(),
                                      *world_.parameters);
        const std::string path = store.GetArchiveFolder() + uid + ".priv";
        return keyFile.OpenKeyPairFromPath(path, uid, password) != nullptr;
    }
    Protection Under(const std::string& password) {
        const std::string salt = world_.Salt();
        return {world_.master->OpenOwnKeyPair(password, kEmail, salt) != nullptr,
                world_.accounts->OpenOwnKeyPair(password, kAccount, salt) != nullptr,
                ArchivedOpens(*world_.accounts, archivedKey_, password),
                world_.AccountsUnder(password) == std::vector<std::string>{kAccount},
                world_.parameters->IsMasterPassword(password),
                RecoveryLineHolds(password)};
    }
    std::string OldKey() {
        const SecureText key = world_.master->DeriveKey(kOld, world_.Salt());
        return std::string(key.begin(), key.end());
    }
    void ExpectUnchanged() {
        EXPECT_EQ(Under(kOld), kAll);
        EXPECT_EQ(Under(kNew), kNone);
        EXPECT_EQ(LeftBeside(), std::vector<std::string>{});
    }

    std::string archivedKey_, archivedMasterKey_;
    juvtest::ScriptedDialogs userDialogs_;
    juvtest::FakeNewPasswordView change_, reset_;
    ChangePasswordPresenter changePresenter_{change_, world_.Services(), userDialogs_};
    RecoverPasswordPresenter resetPresenter_{reset_, world_.Services(), userDialogs_};
};

TEST_F(ReprotectionTest, AChangeProtectsEverythingWithTheNewPassword) {
    ASSERT_EQ(Under(kOld), kAll);
    const size_t mark = LogMark();
    change_.Fill(kOld, kNew, kNew);
    EXPECT_TRUE(change_.okEnabled);
    changePresenter_.ButtonOKClick();
    const std::vector<std::string> traces = TracesSince(mark);
    EXPECT_EQ(traces.front(), "Start 89");
    EXPECT_EQ(traces.back(), "End 89");

    EXPECT_EQ(Under(kNew), kAll);
    EXPECT_EQ(Under(kOld), kNone);
    // The master identity's archived keys keep the password they had.
    EXPECT_TRUE(ArchivedOpens(*world_.master, archivedMasterKey_, kOld));
    EXPECT_TRUE(world_.parameters->IsSessionValid());
    EXPECT_EQ(world_.parameters->GetSessionPassword(), kNew);
    EXPECT_EQ(userDialogs_.messages, std::vector<std::string>{"Your password has been correctly reset"});
    EXPECT_EQ(change_.oldKey + change_.password + change_.repetition, "");
    EXPECT_TRUE(change_.closed);
    EXPECT_EQ(LeftBeside(), std::vector<std::string>{});
}

TEST_F(ReprotectionTest, AFailureAfterAnyStepLeavesEverythingUnderTheOldPassword) {
    for (const ReprotectionStep step :
         {ReprotectionStep::RecoveryFile, ReprotectionStep::AccountsFile, ReprotectionStep::MasterKey,
          ReprotectionStep::AccountKeys, ReprotectionStep::ArchivedKeys, ReprotectionStep::PasswordHash}) {
        SCOPED_TRACE(static_cast<int>(step));
        changePresenter_.Reprotection().SetStepObserver([step](ReprotectionStep done) {
            if (done == step) throw InterfaceError("injected");
        });
        change_.Fill(kOld, kNew, kNew);
        EXPECT_EQ(RaisedText([&] { changePresenter_.ButtonOKClick(); }), "injected");
        ExpectUnchanged();
        EXPECT_FALSE(change_.closed);
        EXPECT_EQ(change_.password, kNew) << "what was typed stays";
        EXPECT_EQ(world_.parameters->GetSessionPassword(), kOld);
    }
}

TEST_F(ReprotectionTest, AWrongOldKeyOrNoMakersServerChangesNothing) {
    // The current password is not compared with the hash: the accounts file refuses its key.
    change_.Fill("wrong", kNew, kNew);
    EXPECT_NE(RaisedText([&] { changePresenter_.ButtonOKClick(); }), "");
    ExpectUnchanged();
    for (const std::string& string : {std::string(64, '0'), std::string("not a key"), OldKey().substr(1)}) {
        reset_.Fill(string, kNew, kNew);
        EXPECT_NE(RaisedText([&] { resetPresenter_.ButtonOKClick(); }), "") << string;
        ExpectUnchanged();
    }
    const auto offline = NoServer();
    change_.Fill(kOld, kNew, kNew);
    EXPECT_THROW(changePresenter_.ButtonOKClick(), HttpException);
    ExpectUnchanged();
}

TEST_F(ReprotectionTest, AResetNeedsNoSessionAndOpensOne) {
    world_.Start();  // the prompt of a later start: nothing is loaded, no session exists
    juvtest::FakeNewPasswordView view;
    RecoverPasswordPresenter presenter(view, world_.Services(), userDialogs_);
    view.presenter = &presenter;
    presenter.FormShow();
    EXPECT_EQ(view.texts.oldKey, "Enter the string received by email");
    view.Fill(OldKey(), kNew, kNew);
    const size_t mark = LogMark();
    presenter.ButtonOKClick();
    EXPECT_EQ(TracesSince(mark).back(), "End 157");
    EXPECT_EQ(Under(kNew), kAll);
    EXPECT_EQ(Under(kOld), kNone);
    EXPECT_TRUE(world_.parameters->IsSessionValid());
    EXPECT_TRUE(view.closed);
}

TEST_F(ReprotectionTest, EachDialogJudgesItsOwnFieldsAndRefusesBeforeAnyWork) {
    changePresenter_.FormCreate();
    EXPECT_EQ(change_.match, (PasswordLabel{"", LabelColour::Red, std::nullopt}));
    changePresenter_.FormShow();
    EXPECT_EQ(change_.texts.caption, "Change password");
    EXPECT_EQ(change_.texts.oldKey, "Please enter your password");
    EXPECT_EQ(change_.texts.newPassword, "Please enter your new password");
    EXPECT_EQ(change_.texts.repeatPassword, "Confirm your password");
    EXPECT_EQ(change_.match, (PasswordLabel{"", LabelColour::Red, std::nullopt}));  // nothing typed yet
    resetPresenter_.FormShow();
    EXPECT_EQ(reset_.match, (PasswordLabel{"PASSWORDS DON'T MATCH!", std::nullopt, std::nullopt}));

    // The new password and its repetition decide the label, never the old-key field.
    for (auto* view : {&change_, &reset_}) {
        view->Fill("same", "same", "other");
        EXPECT_FALSE(view->okEnabled);
        view->Fill("x", "same", "same");
        EXPECT_TRUE(view->okEnabled);
    }

    const struct {
        juvtest::FakeNewPasswordView* view;
        ReprotectionPresenter* presenter;
        std::string oldKey, password, repetition, text;
    } cases[] = {
        {&change_, &changePresenter_, "", kNew, "other", "Your passwords do not correspond!"},
        {&change_, &changePresenter_, "", kNew, kNew, "Please enter your password"},
        {&reset_, &resetPresenter_, "", kNew, kNew, "Please enter the string received by email"},
        {&change_, &changePresenter_, kOld, "ĀĀĀ", "ĀĀĀ",
         "Your password may only contain characters of the Latin-1 set (U+0001 to U+00FF)!"},
        {&reset_, &resetPresenter_, OldKey(), std::string(238, 'n'), std::string(238, 'n'),
         "error: The password is too long. Must be less than 256 characters\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        c.view->Fill(c.oldKey, c.password, c.repetition);
        EXPECT_EQ(RaisedText([&] { c.presenter->ButtonOKClick(); }), c.text);
        EXPECT_EQ(world_.parameters->GetLogLines().back(), c.text);
    }
    ExpectUnchanged();
}

}  // namespace

}  // namespace JUV_TEST_FILE
