// The password change and the password reset re-protect every key file, the accounts' archive, the
// accounts file, the recovery file and the password hash under the new password, all or nothing:
// whatever fails, and wherever, every file still opens with the old password; wherever a kill stops
// them, the next start leaves every file under one password; and no copy of a password replaced stays
// in memory.
#include "ui/presenters/PasswordReprotection.h"

#include <gtest/gtest.h>

#include "PasswordTest.h"
#include "ui/presenters/ChangePasswordPresenter.h"
#include "ui/presenters/RecoverPasswordPresenter.h"
#include "ui/presenters/SharedObjects.h"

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

// The dialogs whose OK re-protects everything.
enum class Dialog { Change, Reset };

// Where a run is killed: just before a step of its files' change on the disk.
struct KillPoint {
    std::string what;
    StagedStep step;
    size_t index;
    bool finished;  // whether the next start finishes the change, else it undoes it
};

// The files a re-protection changes, in their order: the recovery file, the accounts file, the master
// key, the account's key, the archived key and the password hash.
constexpr size_t kFilesChanged = 6;

std::vector<KillPoint> KillPoints() {
    std::vector<KillPoint> points;
    for (size_t file = 0; file < kFilesChanged; ++file)
        points.push_back({"before file " + std::to_string(file + 1) + " is staged", StagedStep::Name, file, false});
    points.push_back({"with every file staged", StagedStep::Mark, 0, false});
    // Just after a rename is just before the next one but for the next backup's link, which changes
    // nothing that opens (StagedFiles' own suite kills there too).
    for (size_t file = 0; file < kFilesChanged; ++file)
        points.push_back({"before rename " + std::to_string(file + 1), StagedStep::Replace, file, true});
    points.push_back({"after the last rename", StagedStep::Clear, 0, true});
    points.push_back({"before the record of the change goes", StagedStep::Forget, 0, true});
    return points;
}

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
    // The string the maker mails for a reset: the key of the password.
    std::string KeyOf(const std::string& password = kOld) {
        const SecureText key = world_.master->DeriveKey(password, world_.Salt());
        return std::string(key.begin(), key.end());
    }
    // The dialog's OK over the objects of the current start, from the password in force to another;
    // the observer is told of each step of the files' change on the disk.
    void ClickOk(Dialog dialog, const std::string& from, const std::string& to,
                 const StagedFiles::StepObserver& observer = {}) {
        juvtest::FakeNewPasswordView view;
        std::unique_ptr<ReprotectionPresenter> presenter;
        if (dialog == Dialog::Change) {
            // A change runs in a session, the accounts loaded.
            ASSERT_EQ(world_.accountManager->LoadAccounts(true, "", from, world_.Salt()), 0);
            presenter = std::make_unique<ChangePasswordPresenter>(view, world_.Services(), userDialogs_);
        } else {
            presenter = std::make_unique<RecoverPasswordPresenter>(view, world_.Services(), userDialogs_);
        }
        view.presenter = presenter.get();
        presenter->Reprotection().SetFileStepObserver(observer);
        if (dialog == Dialog::Change)
            view.Fill(from, to, to);
        else
            view.Fill(KeyOf(from), to, to);
        presenter->ButtonOKClick();
    }
    // The dialog's OK in a child process killed just before the step.
    void KilledBefore(Dialog dialog, const std::string& from, const std::string& to, StagedStep step, size_t index) {
        ASSERT_TRUE(juvtest::KillAtHalt([&](const std::function<void()>& halt) {
            ClickOk(dialog, from, to, [&](StagedStep at, size_t file) {
                if (at == step && file == index) halt();
            });
        }));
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
    EXPECT_EQ(world_.parameters->GetSessionPassword().get(), kNew);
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
        EXPECT_EQ(world_.parameters->GetSessionPassword().get(), kOld);
    }
}

// A change whose end did not reach the disk (a folder of its files gone for a moment, so not flushed)
// leaves its record, whether the change failed or was made: the next change of the same run settles
// that record as the start would, and goes through.
TEST_F(ReprotectionTest, AChangeWhoseEndDidNotReachTheDiskDoesNotStopTheNext) {
    // Without the final "/", so that the renames take the folders themselves.
    const auto folder = std::filesystem::path(world_.Folder("MailsCert")).parent_path();
    const auto away = std::filesystem::path(world_.Folder("away")).parent_path();
    const struct {
        const char* what;
        StagedStep step;  // the folder leaves just before it
        size_t index;
        bool fails;
    } cases[] = {
        {"a change that failed, its new files staged", StagedStep::Name, 4, true},
        {"a change made, its backups left", StagedStep::Clear, 0, false},
    };
    std::string inForce = kOld;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string other = inForce == kOld ? kNew : kOld;
        const std::string raised = RaisedText([&] {
            ClickOk(Dialog::Change, inForce, other, [&](StagedStep step, size_t index) {
                if (step != c.step || index != c.index) return;
                std::filesystem::rename(folder, away);
                if (c.fails) throw InterfaceError("injected");
            });
        });
        EXPECT_EQ(raised, c.fails ? "injected" : "");
        std::filesystem::rename(away, folder);
        ASSERT_TRUE(std::filesystem::exists(ReprotectionRecord()));
        if (!c.fails) inForce = other;

        const std::string next = inForce == kOld ? kNew : kOld;
        ClickOk(Dialog::Change, inForce, next);
        EXPECT_EQ(Under(next), kAll);
        EXPECT_EQ(LeftBeside(), std::vector<std::string>{});
        inForce = next;
    }
}

// Once a change is made, neither the password it replaced nor one it set before is left anywhere in
// memory, in a short password's string or a long one's buffer: only the password in force is held, in
// the session's shares and with the key pairs opened under it. The test's own copies are the dialog's
// fields, which the dialog empties.
TEST_F(ReprotectionTest, AChangeLeavesNoCopyOfThePasswordsItReplaced) {
    DropKeysWithTheSession();
    juvtest::MemorySearch search;
    std::string passwords[] = {juvtest::RandomPassword(12), juvtest::RandomPassword(40), juvtest::RandomPassword(12)};
    const size_t first[] = {juvtest::LookFor(search, passwords[0]), juvtest::LookFor(search, passwords[1])};
    const auto held = search.Find();  // the passwords' 8-bit runs, held by the test; their UTF-16 runs, by nothing yet
    ASSERT_FALSE(held[first[0]].empty() || held[first[1]].empty()) << "the search sees the passwords";
    ClickOk(Dialog::Change, kOld, passwords[0]);
    // As a later start loads the accounts, with the password the session hands out.
    ASSERT_EQ(
        world_.accountManager->LoadAccounts(true, "", world_.parameters->GetSessionPassword().get(), world_.Salt()), 0);
    ClickOk(Dialog::Change, passwords[0], passwords[1]);
    ClickOk(Dialog::Change, passwords[1], passwords[2]);
    for (std::string& password : passwords) WipeText(password);
    ExpectNoCopy(search);
}

TEST_F(ReprotectionTest, AWrongOldKeyOrNoMakersServerChangesNothing) {
    // The current password is not compared with the hash: the accounts file refuses its key.
    change_.Fill("wrong", kNew, kNew);
    EXPECT_NE(RaisedText([&] { changePresenter_.ButtonOKClick(); }), "");
    ExpectUnchanged();
    for (const std::string& string : {std::string(64, '0'), std::string("not a key"), KeyOf().substr(1)}) {
        reset_.Fill(string, kNew, kNew);
        EXPECT_NE(RaisedText([&] { resetPresenter_.ButtonOKClick(); }), "") << string;
        ExpectUnchanged();
    }
    const auto offline = NoServer();
    change_.Fill(kOld, kNew, kNew);
    EXPECT_THROW(changePresenter_.ButtonOKClick(), HttpException);
    ExpectUnchanged();
}

// A change or a reset killed just before each step of its files' change, then the next start: before
// the commit began every file is under the old password, from then on every file is under the new one,
// and nothing is left beside them. The user's action then goes through again, from the password in
// force. Each case starts from the password the last one ended with.
TEST_F(ReprotectionTest, AKilledChangeOrResetIsUndoneOrFinishedByTheNextStart) {
    std::string from = kOld, to = kNew;
    for (const Dialog dialog : {Dialog::Change, Dialog::Reset})
        for (const KillPoint& point : KillPoints()) {
            SCOPED_TRACE((dialog == Dialog::Change ? "a change killed " : "a reset killed ") + point.what);
            KilledBefore(dialog, from, to, point.step, point.index);
            RecoverReprotection();
            world_.Start();
            const std::string& inForce = point.finished ? to : from;
            EXPECT_EQ(Under(inForce), kAll);
            EXPECT_EQ(Under(point.finished ? from : to), kNone);
            EXPECT_EQ(LeftBeside(), std::vector<std::string>{});

            ClickOk(dialog, inForce, to);
            EXPECT_EQ(Under(to), kAll);
            EXPECT_EQ(LeftBeside(), std::vector<std::string>{});
            std::swap(from, to);
        }
}

// The program's start finishes a change whose commit began before it reads the settings: the settings
// object takes the new password's hash, which was to be renamed last.
TEST_F(ReprotectionTest, TheProgramsStartFinishesAKilledChange) {
    KilledBefore(Dialog::Change, kOld, kNew, StagedStep::Replace, kFilesChanged - 1);
    {
        SharedObjects objects(ApplyStartLanguage);
        EXPECT_TRUE(objects.Parameters().IsMasterPassword(kNew));
    }
    world_.Start();
    EXPECT_EQ(Under(kNew), kAll);
    EXPECT_EQ(LeftBeside(), std::vector<std::string>{});
}

TEST_F(ReprotectionTest, AResetNeedsNoSessionAndOpensOne) {
    world_.Start();  // the prompt of a later start: nothing is loaded, no session exists
    juvtest::FakeNewPasswordView view;
    RecoverPasswordPresenter presenter(view, world_.Services(), userDialogs_);
    view.presenter = &presenter;
    presenter.FormShow();
    EXPECT_EQ(view.texts.oldKey, "Enter the string received by email");
    view.Fill(KeyOf(), kNew, kNew);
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
        {&reset_, &resetPresenter_, KeyOf(), std::string(238, 'n'), std::string(238, 'n'),
         "error: The password is too long. Must be less than 256 characters\n"},
        // Both new-password fields empty, as a dialog emptied on its close has them, whatever OK shows.
        {&change_, &changePresenter_, kOld, "", "", "The new password is empty: nothing was changed."},
        {&reset_, &resetPresenter_, KeyOf(), "", "", "The new password is empty: nothing was changed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        c.view->Fill(c.oldKey, c.password, c.repetition);
        EXPECT_EQ(RaisedText([&] { c.presenter->ButtonOKClick(); }), c.text);
        EXPECT_EQ(world_.parameters->GetLogLines().back(), c.text);
    }
    ExpectUnchanged();
}

// A dialog emptied as it closes opens again as it was made: OK disabled, the match label as at creation.
TEST_F(ReprotectionTest, AClosedDialogOpensAgainAsItWasMade) {
    changePresenter_.FormCreate();
    const struct {
        juvtest::FakeNewPasswordView* view;
        ReprotectionPresenter* presenter;
        PasswordLabel first;
    } cases[] = {
        {&change_, &changePresenter_, {"", LabelColour::Red, std::nullopt}},
        {&reset_, &resetPresenter_, {"", LabelColour::Plain, std::nullopt}},
    };
    for (const auto& c : cases) {
        c.view->Fill("x", kNew, kNew);
        ASSERT_TRUE(c.view->okEnabled);
        c.presenter->FormClose();
        EXPECT_EQ(c.view->oldKey + c.view->password + c.view->repetition, "");
        EXPECT_EQ(c.view->match, c.first);
        EXPECT_FALSE(c.view->okEnabled);
    }
    ExpectUnchanged();
}

// A user who installed with both password fields left empty has the empty password: the change takes
// an empty current-password field then, and everything opens with the password typed.
using EmptyPasswordTest = juvtest::PasswordTest;

TEST_F(EmptyPasswordTest, AChangeFromTheEmptyPasswordTakesAnEmptyCurrentField) {
    Install("", kEmail);
    const std::string salt = world_.Salt();
    ASSERT_EQ(world_.accounts->CreateOwnCertificate("Martin", "Jeanne", kAccount, 0, 2, 0, 0, "", salt), 0);
    world_.SaveAccounts("", {kAccount});
    juvtest::ScriptedDialogs dialogs;
    juvtest::FakeNewPasswordView view;
    ChangePasswordPresenter presenter(view, world_.Services(), dialogs);
    view.presenter = &presenter;
    view.Fill("", kNew, kNew);
    presenter.ButtonOKClick();
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{"Your password has been correctly reset"});
    EXPECT_TRUE(world_.parameters->IsMasterPassword(kNew));
    EXPECT_NE(world_.master->OpenOwnKeyPair(kNew, kEmail, salt), nullptr);
    EXPECT_NE(world_.accounts->OpenOwnKeyPair(kNew, kAccount, salt), nullptr);
    EXPECT_EQ(world_.AccountsUnder(kNew), std::vector<std::string>{kAccount});
    EXPECT_TRUE(RecoveryLineHolds(kNew));
    EXPECT_EQ(world_.AccountsUnder(""), std::nullopt);
    EXPECT_EQ(world_.master->OpenOwnKeyPair("", kEmail, salt), nullptr);
    EXPECT_EQ(LeftBeside(), std::vector<std::string>{});
}

}  // namespace

}  // namespace JUV_TEST_FILE
