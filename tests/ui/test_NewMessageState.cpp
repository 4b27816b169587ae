// What the compose dialog holds before anything is sent, without a display and without a mail server:
// the dialog prepared in each mode, the sender taken from the accounts, the picks and the attached files,
// the recipients refused, the mail queued while offline and the drafts saved and reworked, over real
// stores, certificates and address book in the test's data root. The accounts' servers are a closed
// port: nothing here may reach them.
#include "ui/presenters/NewMessagePresenter.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "ComposeFixture.h"
#include "mail/ClosedPort.h"
#include "mail/Email.h"
#include "mail/EmailBoxManagement.h"
#include "mail/LocalMailFixture.h"
#include "pki/Certificate.h"
#include "pki/ContainerHeader.h"
#include "pki/Encrypt.h"
#include "pki/StoreFiles.h"
#include "platform/HttpClient.h"
#include "platform/PrivateTemp.h"
#include "services/ErrorManagement.h"
#include "support/RaisedText.h"
#include "ui/presenters/DeleteAccountPresenter.h"
#include "ui/presenters/PlainAttachments.h"

namespace JUV_TEST_FILE {

using namespace mailtest;
using namespace composetest;
using juvtest::RaisedText;

namespace {

const std::string kAlice = "alice@example.test";
const std::string kHeidi = "heidi@example.test";

class ComposeStateTest : public ComposeFixture<LocalMailTest> {
protected:
    ComposeStateTest() {
        AddPeople({kAlice, kHeidi, kRefused});
        for (const std::string& address : {kAlice, kHeidi})
            EXPECT_EQ(accounts_.AddAccount(std::make_unique<Account>(address, "pw", 0, "127.0.0.1", closed_.port(),
                                                                     "127.0.0.1", closed_.port(), DateTime::Now(), 0)),
                      0);
        accounts_.SetCurrentAccount(kAlice);
    }

    ClosedPort closed_;
};

// Offline the mail is queued, encrypted, the user is told, the window closes and nothing stays behind.
TEST_F(ComposeStateTest, OfflineTheMailIsQueuedWithItsNotice) {
    online_ = false;
    Show();
    PickTo({kHeidi});
    presenter_.fields.subject = "later";
    Attach("a.txt", 100);
    Attach("b.txt", 200, 2);
    presenter_.btMsgClick();

    EXPECT_TRUE(view_.closed);
    EXPECT_EQ(dialogs_.messages,
              std::vector<std::string>{"This email will be sent when you are connected to the network"});
    ASSERT_EQ(stores_.later.Count(), 1);
    const std::unique_ptr<TEmail> queued = stores_.later.Load(0);
    EXPECT_TRUE(queued->GetSubject().starts_with("[JUV_02_")) << queued->GetSubject();
    EXPECT_EQ(queued->GetAttachments().size(), 3u) << "the body's container and one per file";
    for (const std::string& container : queued->GetAttachments()) EXPECT_TRUE(std::filesystem::exists(container));
    EXPECT_TRUE(MailFilesLeft().empty()) << ::testing::PrintToString(MailFilesLeft());
    EXPECT_EQ(stores_.sent.Count(kAlice), 0);
}

// The recipients are checked on the lists the build uses, typed ones included, before anything is built
// or sent; CC needs no address book; a recipient whose certificate cannot be used is refused with its
// text. Each refusal keeps the window open.
TEST_F(ComposeStateTest, RecipientsAreRefusedBeforeAnythingIsSent) {
    book_.AddContact(TContact("nocert@example.test", "No certificate", false));
    const std::string kExpired = "expired@example.test";
    const Identity expired = MakeIdentity(kExpired, "Old", DateTime::Now().AddMonths(-24),
                                          DateTime::Now().AddMonths(-12));
    ASSERT_EQ(AddCorrespondent(*store_, expired), 0);
    book_.AddContact(TContact(kExpired, "Old", true));
    struct Case {
        const char* name;
        std::function<void()> fill;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"CC only", [&] { presenter_.fields.cc = kHeidi + "; "; }, "You do not choose a recipient to your message!"},
        {"a picked To not in the book", [&] { PickTo({kStranger}); }, kStranger + " is not in your address book!"},
        {"a typed Bcc not in the book",
         [&] {
             PickTo({kHeidi});
             presenter_.fields.bcc = kStranger + ";";
         },
         kStranger + " is not in your address book!"},
        {"a typed To after a known one", [&] { presenter_.fields.to = kHeidi + "; " + kStranger + "; "; },
         kStranger + " is not in your address book!"},
        {"a contact without certificate", [&] { presenter_.fields.to = "nocert@example.test;"; },
         GetErrorText(kStoreNotFound)},
        {"an expired certificate", [&] { PickTo({kExpired}); }, GetErrorText(kCertExpired)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Show();
        c.fill();
        const std::string refusal = RaisedText([&] { presenter_.btMsgClick(); });
        EXPECT_EQ(refusal, c.refusal);
        EXPECT_EQ(view_.progress.back(), 0);
        EXPECT_FALSE(view_.closed);
        EXPECT_FALSE(presenter_.MailSent());
        EXPECT_TRUE(MailFilesLeft().empty()) << ::testing::PrintToString(MailFilesLeft());
    }
    EXPECT_EQ(stores_.sent.Count(kAlice), 0);
    EXPECT_EQ(stores_.later.Count(), 0);
}

// The lists checked, sent and filed are those the fields show at Send and at the draft save, in every
// mode and however a list was first filled (typed, picked, or shown by the mode): an address taken out
// of its field goes nowhere, and a refusal names the address the field shows now.
TEST_F(ComposeStateTest, TheListsAreThoseTheFieldsShow) {
    online_ = false;
    const std::string kNewcomer = "newcomer@example.test";  // in no address book either
    using Lists = std::array<std::vector<std::string>, 3>;  // To, CC, BCC
    struct Field {
        const char* name;
        std::string ComposeFields::*text;
        std::string ComposeRequest::*shown;
        void (NewMessagePresenter::*pick)();
    };
    const Field fields[] = {
        {"To", &ComposeFields::to, &ComposeRequest::to, &NewMessagePresenter::edToClick},
        {"CC", &ComposeFields::cc, &ComposeRequest::cc, &NewMessagePresenter::edCCClick},
        {"BCC", &ComposeFields::bcc, &ComposeRequest::bcc, &NewMessagePresenter::edBCClick},
    };
    enum class Filled { Typed, Picked, Shown };
    enum class Ending { Send, Draft };
    const auto listsOf = [](TEmail& mail) { return Lists{mail.GetTo(), mail.GetCc(), mail.GetCci()}; };
    // The field's list, with heidi in To when the field is another.
    const auto expected = [](size_t field, std::vector<std::string> list) {
        Lists lists{std::vector<std::string>{kHeidi}, {}, {}};
        lists[field] = std::move(list);
        return lists;
    };
    const auto check = [&](int32_t mode, size_t f, Filled filled, Ending ending) {
        const Field& field = fields[f];
        ComposeRequest request;
        request.mode = mode;
        if (filled == Filled::Shown) request.*field.shown = kStranger + ";";
        Show(request);
        if (filled == Filled::Shown && view_.fields.*field.text != kStranger + ";") return;  // not kept
        if (f != 0) presenter_.fields.to = kHeidi + ";";
        if (filled == Filled::Typed) presenter_.fields.*field.text = kStranger + ";";
        if (filled == Filled::Picked) {
            picks_.push_back({kStranger});
            (presenter_.*field.pick)();
        }
        // CC is not checked against the address book: its stranger has no certificate.
        const auto refusal = [&](const std::string& address) {
            return f == 1 ? GetErrorText(kStoreNotFound) : address + " is not in your address book!";
        };
        EXPECT_EQ(RaisedText([&] { presenter_.btMsgClick(); }), refusal(kStranger));
        presenter_.fields.*field.text = kNewcomer + "; ";
        EXPECT_EQ(RaisedText([&] { presenter_.btMsgClick(); }), refusal(kNewcomer));

        if (ending == Ending::Draft) {
            presenter_.fields.*field.text = kRefused + ";";
            dialogs_.answers = {Answer::Yes};
            EXPECT_EQ(RaisedText([&] { EXPECT_TRUE(presenter_.FormClose()); }), "");
            ASSERT_EQ(stores_.drafts.Count(kAlice), 1);
            const std::unique_ptr<TEmail> draft = stores_.drafts.Load(0, kAlice, parameters_->GetSalt());
            EXPECT_EQ(listsOf(*draft), expected(f, {kRefused}));
            stores_.drafts.Delete(*draft);
            return;
        }
        // Emptied, CC and BCC send to no one.
        presenter_.fields.*field.text = f == 0 ? kHeidi + "; " : "";
        EXPECT_EQ(RaisedText([&] { presenter_.btMsgClick(); }), "");
        ASSERT_EQ(stores_.later.Count(), 1);
        const std::unique_ptr<TEmail> queued = stores_.later.Load(0);
        EXPECT_EQ(listsOf(*queued),
                  expected(f, f == 0 ? std::vector<std::string>{kHeidi} : std::vector<std::string>{}));
        stores_.later.Delete(*queued);
    };
    for (const int32_t mode : {kComposeNew, kComposeReply, kComposeReplyAll, kComposeForward, kComposeModify})
        for (size_t f = 0; f < std::size(fields); ++f)
            for (const Filled filled : {Filled::Typed, Filled::Picked, Filled::Shown})
                for (const Ending ending : {Ending::Send, Ending::Draft}) {
                    SCOPED_TRACE(std::string(fields[f].name) + " in mode " + std::to_string(mode) + ", filled " +
                                 std::to_string(static_cast<int>(filled)) + ", ending " +
                                 std::to_string(static_cast<int>(ending)));
                    check(mode, f, filled, ending);
                }
}

// The current account deleted: New offers the first account left as the sender, and the mail view
// closes what was open of a deleted account; with no account left New is refused and shows nothing.
TEST_F(ComposeStateTest, TheSenderIsAlwaysAnAccountThatIsLeft) {
    parameters_->EnsureSalt();  // the deletion archives the key under the session's salt
    TEmailBoxManager mailClient(*parameters_);
    HttpClient client;
    juvtest::RecordingAccountList rows;
    DeleteAccountPresenter remove(
        rows, AccountServices{*parameters_, accounts_, book_, *store_, mailClient, client, kPatient}, dialogs_);
    const auto deleteFirst = [&] {
        remove.FormShow();
        rows.selected = 0;
        ASSERT_EQ(RaisedText([&] { remove.ButtonOKClick(); }), "");
    };
    MailViewPresenter mailView(mailView_, context_, dialogs_, [this] { return online_; });
    mailView.TreeViewAccountsClick(TreeNode{kAlice, MailFolder::Drafts});

    deleteFirst();
    Show();
    EXPECT_EQ(view_.fields.from, kHeidi);
    mailView.FillAccountsTree();
    EXPECT_EQ(mailView_.tree.open.address, "");
    EXPECT_EQ(mailView_.tree.open.folder, MailFolder::None);
    EXPECT_EQ(mailView.CurrentAccountName(), "");

    deleteFirst();
    view_.fields = {};
    EXPECT_EQ(RaisedText([&] { Show(); }), "You have not set up an email account");
    EXPECT_EQ(view_.fields.from, "");
}

// Cancel keeps the window and stores nothing; Yes then stores what was written; No discards.
TEST_F(ComposeStateTest, TheDraftQuestion) {
    Show();
    PickTo({kHeidi});
    presenter_.fields.subject = "kept?";
    dialogs_.answers = {Answer::Cancel};
    EXPECT_FALSE(presenter_.FormClose());
    EXPECT_EQ(stores_.drafts.Count(kAlice), 0);
    dialogs_.answers = {Answer::Yes};
    EXPECT_TRUE(presenter_.FormClose());
    ASSERT_EQ(stores_.drafts.Count(kAlice), 1);
    EXPECT_EQ(stores_.drafts.Load(0, kAlice, parameters_->GetSalt())->GetSubject(), "kept?");

    Show();
    PickTo({kHeidi});
    dialogs_.answers = {Answer::No};
    EXPECT_TRUE(presenter_.FormClose());
    EXPECT_EQ(stores_.drafts.Count(kAlice), 1);
    EXPECT_EQ(dialogs_.questions.size(), 3u);
    EXPECT_TRUE(MailFilesLeft().empty());
}

// Reply to all goes to the sender, copies the other To recipients and the CC recipients, and the
// joined lists of its edits give back exactly those addresses.
TEST_F(ComposeStateTest, ReplyToAllReachesEveryOtherRecipient) {
    online_ = false;
    TEmail mail = NewMail();
    mail.SetFrom(kHeidi);
    mail.SetTo({kAlice, kRefused});
    mail.SetCc({kHeidi});
    mail.SetSubject("plan");
    Show(AnswerRequest(mail, kComposeReplyAll, {}, kAlice, *parameters_));
    presenter_.btMsgClick();
    ASSERT_EQ(stores_.later.Count(), 1);
    const std::unique_ptr<TEmail> queued = stores_.later.Load(0);
    EXPECT_EQ(queued->GetTo(), std::vector<std::string>{kHeidi});
    EXPECT_EQ(queued->GetCc(), (std::vector<std::string>{kRefused, kHeidi}));
}

// Every file and link below a folder, sub-folders entered, links not followed.
std::vector<std::string> FilesBelow(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (!entry.is_directory() || entry.is_symlink()) files.push_back(entry.path().string());
    return files;
}

// A run killed while a reworked draft is open leaves its files decrypted in folders of their own; the
// next start's clean-up leaves no plain copy anywhere in the data root's private folder.
TEST_F(ComposeStateTest, TheStartAfterAKilledRunRemovesAnOpenDraftsPlainFiles) {
    Show();
    PickTo({kHeidi});
    presenter_.fields.subject = "left open";
    const std::vector<uint8_t> bytes = Attach("plan.odt", 4000);
    dialogs_.answers = {Answer::Yes};
    ASSERT_TRUE(presenter_.FormClose());
    auto drafts = Open(kAlice, MailFolder::Drafts);
    Show(DraftRequest(*drafts->GetCurrentMail(), *parameters_));
    ASSERT_EQ(presenter_.Attachments().size(), 1u);
    const std::string plainCopy = presenter_.Attachments().at(0);
    ASSERT_TRUE(juvtest::ReadFile(plainCopy) == bytes);

    // The kill: the window never closes; the next start empties the private folders.
    EmptyPrivateFolders(*run_);
    const std::string root = std::filesystem::path(PlainAttachmentsFolder()).parent_path().parent_path();
    EXPECT_TRUE(plainCopy.starts_with(root + "/"));
    EXPECT_EQ(FilesBelow(root), std::vector<std::string>{});
}

// The sender is picked among the accounts, the first pick wins and an empty pick changes nothing; a
// recipients pick replaces the list and its edit, and an empty one empties both.
TEST_F(ComposeStateTest, PicksReplaceTheirList) {
    Show();
    EXPECT_EQ(view_.fields.from, kAlice);
    picks_ = {{kHeidi, kAlice}, {}};
    presenter_.edFromClick();
    EXPECT_EQ(view_.fields.from, kHeidi);
    presenter_.edFromClick();
    EXPECT_EQ(view_.fields.from, kHeidi);
    EXPECT_EQ(pickModes_, (std::vector<int32_t>{kPickSenderMode, kPickSenderMode}));

    picks_ = {{kAlice, kHeidi}};
    presenter_.edCCClick();
    EXPECT_EQ(view_.fields.cc, kAlice + "; " + kHeidi + "; ");
    picks_ = {{}};
    presenter_.edCCClick();
    EXPECT_EQ(view_.fields.cc, "");
    picks_ = {{kStranger}};
    presenter_.edBCClick();
    EXPECT_EQ(view_.fields.bcc, kStranger + "; ");
    EXPECT_EQ(RaisedText([&] { presenter_.btMsgClick(); }), kStranger + " is not in your address book!");
}

// What each mode keeps of what the caller filled in, and the label indexes kept from the last use.
TEST_F(ComposeStateTest, EachModeKeepsItsFields) {
    struct Case {
        int32_t mode;
        bool to, cc, bcc, text;
    };
    const std::vector<Case> cases = {{kComposeNew, false, false, false, false},
                                     {kComposeReply, true, false, false, true},
                                     {kComposeReplyAll, true, true, false, true},
                                     {kComposeForward, false, false, false, true},
                                     {kComposeModify, true, true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ComposeRequest request;
        request.mode = c.mode;
        request.labels = ComposeLabels{2, 1, 4};
        request.to = "a@x;";
        request.cc = "b@x; ";
        request.bcc = "c@x; ";
        request.subject = "s";
        request.body = {"l"};
        Show(request);
        EXPECT_EQ(view_.fields.to, c.to ? "a@x;" : "");
        EXPECT_EQ(view_.fields.cc, c.cc ? "b@x; " : "");
        EXPECT_EQ(view_.fields.bcc, c.bcc ? "c@x; " : "");
        EXPECT_EQ(view_.fields.subject, c.text ? "s" : "");
        EXPECT_EQ(view_.fields.body, c.text ? std::vector<std::string>{"l"} : std::vector<std::string>{});
        EXPECT_EQ(view_.fields.labels.department, 2);
        EXPECT_EQ(view_.fields.labels.classification, 4);
        EXPECT_EQ(view_.fields.from, kAlice);
    }
    Show();  // a new mail keeps the indexes of the last answer
    EXPECT_EQ(view_.fields.labels.domain, 1);
}

// A reworked draft whose file is gone shows the files that are left, then names the one missing; with
// nothing left of it to keep, the draft is saved with the others.
TEST_F(ComposeStateTest, AReworkedDraftShowsTheFilesLeftAndSaysOneIsMissing) {
    Show();
    PickTo({kHeidi});
    Attach("gone.txt", 100);
    const std::vector<uint8_t> kept = Attach("kept.txt", 200, 2);
    dialogs_.answers = {Answer::Yes};
    ASSERT_TRUE(presenter_.FormClose());
    auto drafts = Open(kAlice, MailFolder::Drafts);
    TEmail& draft = *drafts->GetCurrentMail();
    ASSERT_EQ(draft.GetAttachments().size(), 2u);
    const std::string gone = draft.GetAttachments().at(0);
    std::filesystem::remove(stores_.drafts.GetFolder(draft) + gone);

    EXPECT_EQ(RaisedText([&] { Show(DraftRequest(draft, *parameters_)); }),
              "This file of the draft could not be opened: " + gone + "\n" + GetErrorText(kEmailFileMissing));
    EXPECT_EQ(view_.fields.attachments, std::vector<std::string>{"kept.txt"});
    ASSERT_EQ(presenter_.Attachments().size(), 1u);
    EXPECT_TRUE(juvtest::ReadFile(presenter_.Attachments().at(0)) == kept);
    dialogs_.answers = {Answer::Yes};
    ASSERT_TRUE(presenter_.FormClose());
    EXPECT_EQ(Open(kAlice, MailFolder::Drafts)->GetCurrentMail()->GetAttachments().size(), 1u);
}

// What keeps a reworked draft's file from opening while the draft is shown: the disk full as its
// container is copied out or as its plain file is written, or the sender's key pair not opening.
enum class Harm { FullDiskOnCopy, FullDiskOnPlain, KeyPair };

// A draft of alice's to heidi with a small file and a big one, reworked while something keeps files
// from opening.
class ReworkedDraftTest : public ComposeStateTest {
protected:
    static constexpr uint64_t kFullDisk = 64 * 1024;

    // The draft stored; the big file is random or, so that its container stays small, all of one byte.
    void SaveDraft(bool bigCompresses, const std::string& to = kHeidi) {
        Show();
        PickTo({to});
        presenter_.fields.subject = "plan";
        small_ = Attach("small.txt", 1000);
        big_ = bigCompresses ? Attach("big.bin", std::vector<uint8_t>(200000, 'j')) : Attach("big.bin", 200000, 2);
        dialogs_.answers = {Answer::Yes};
        ASSERT_TRUE(presenter_.FormClose());
        ASSERT_EQ(stores_.drafts.Count(kAlice), 1);
    }
    // The stored draft, as the drafts folder gives it to Modify.
    TEmail& Draft() {
        draftsView_ = Open(kAlice, MailFolder::Drafts);
        return *draftsView_->GetCurrentMail();
    }
    // The draft reworked under the harm, lifted once it is shown; what the window said.
    std::string ReworkUnder(Harm harm) {
        TEmail& draft = Draft();
        const std::string keyFile = KeyFilePath(store_->GetCertFolder(),
                                                store_->GetUID(store_->GetOwnIndexByEmail(kAlice)));
        const std::vector<uint8_t> key = juvtest::ReadFile(keyFile);
        std::optional<juvtest::FileSizeLimit> full;
        if (harm == Harm::KeyPair)
            juvtest::WriteFile(keyFile, juvtest::SeededBytes(key.size(), 9));
        else
            full.emplace(kFullDisk);
        const std::string said = RaisedText([&] { Show(DraftRequest(draft, *parameters_)); });
        full.reset();
        juvtest::WriteFile(keyFile, key);
        return said;
    }
    // The stored draft's containers of its files, in its order.
    std::vector<std::string> Containers() {
        std::vector<std::string> names;
        for (const std::string& name : Draft().GetAttachments())
            if (name.starts_with("PJ_")) names.push_back(name);
        return names;
    }
    // The stored draft reworked as it is: its files must all open, with the bytes attached.
    void ExpectWhole() {
        EXPECT_EQ(RaisedText([&] { Show(DraftRequest(Draft(), *parameters_)); }), "");
        EXPECT_EQ(view_.fields.attachments, (std::vector<std::string>{"small.txt", "big.bin"}));
        ASSERT_EQ(presenter_.Attachments().size(), 2u);
        EXPECT_TRUE(juvtest::ReadFile(presenter_.Attachments()[0]) == small_);
        EXPECT_TRUE(juvtest::ReadFile(presenter_.Attachments()[1]) == big_);
    }

    std::unique_ptr<MailViewPresenter> draftsView_;
    std::vector<uint8_t> small_, big_;
};

std::string Joined(const std::vector<std::string>& names) {
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
    return joined;
}

// A file that did not open is named with the reason; Send refuses rather than sending the mail without
// it, and Yes saves the draft with the file's stored container, so that it opens again once the harm is
// gone. The name is the one the file was attached with when its container told it, else the container's.
TEST_F(ReworkedDraftTest, AFileThatDidNotOpenIsNamedAndNeverLeftOut) {
    online_ = false;  // a mail that went would be queued
    // Only the plain file's failure comes once the container told the name: there the big file
    // compresses, so that its container is copied whole.
    struct Case {
        const char* name;
        Harm harm;
        std::vector<size_t> failed;  // the draft's files that do not open
        std::string reason;
        std::vector<std::string> shown;
    };
    const std::vector<Case> cases = {
        {"full disk on the container's copy", Harm::FullDiskOnCopy, {1}, GetErrorText(kContainerCreate), {"small.txt"}},
        {"full disk on the plain file", Harm::FullDiskOnPlain, {1}, GetErrorText(kContainerDecompress), {"small.txt"}},
        {"a key pair that does not open", Harm::KeyPair, {0, 1}, GetErrorText(kEncryptNoKeyPair), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool toldName = c.harm == Harm::FullDiskOnPlain;
        SaveDraft(toldName);
        const std::vector<std::string> containers = Containers();
        ASSERT_EQ(containers.size(), 2u);
        std::string said;
        std::vector<std::string> names;
        for (const size_t i : c.failed) {
            names.push_back(toldName ? "big.bin" : containers[i]);
            said += "This file of the draft could not be opened: " + names.back() + "\n" + c.reason;
        }
        EXPECT_EQ(ReworkUnder(c.harm), said);
        EXPECT_EQ(view_.fields.attachments, c.shown);

        EXPECT_EQ(
            RaisedText([&] { presenter_.btMsgClick(); }),
            "The mail cannot be sent without these files of the draft, which could not be opened: " + Joined(names));
        EXPECT_FALSE(view_.closed);
        EXPECT_EQ(stores_.later.Count(), 0);
        EXPECT_EQ(stores_.drafts.Count(kAlice), 1);

        dialogs_.answers = {Answer::Yes};
        ASSERT_TRUE(presenter_.FormClose());
        ASSERT_EQ(stores_.drafts.Count(kAlice), 1);
        ExpectWhole();
        stores_.drafts.Delete(Draft());
    }
}

// A stored container goes into the draft saved again only where it opens as the new draft's own
// containers do: saved for a sender it was not made for, the draft would lose the file, so it is not
// saved and stays as it was.
TEST_F(ReworkedDraftTest, ADraftIsNotSavedWhereItsFileWouldNoLongerOpen) {
    SaveDraft(false, kRefused);
    const std::vector<std::string> containers = Containers();
    ASSERT_NE(ReworkUnder(Harm::FullDiskOnCopy), "");
    picks_ = {{kHeidi}};
    presenter_.edFromClick();
    dialogs_.answers = {Answer::Yes};
    EXPECT_EQ(RaisedText([&] { presenter_.FormClose(); }),
              "The draft cannot be saved: saved now, it could no longer open these files: " + containers[1]);
    EXPECT_EQ(stores_.drafts.Count(kHeidi), 0);
    ASSERT_EQ(stores_.drafts.Count(kAlice), 1);
    EXPECT_EQ(Containers(), containers);
    dialogs_.answers = {Answer::No};
    EXPECT_TRUE(presenter_.FormClose());
    ExpectWhole();
}

}  // namespace

}  // namespace JUV_TEST_FILE
