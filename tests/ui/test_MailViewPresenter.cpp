// The mail view's handlers without a display, over real stores and certificates: the tree, paging, the
// date order, opening mails from the stores and (as grace) from Dovecot, the reading pane's labels,
// attachments through save-or-open, Refresh and Delete. python's imaplib (imap_peer.py) plays the user's
// other mail program.
#include "ui/presenters/MailViewPresenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "UiFakes.h"
#include "mail/AccountManagement.h"
#include "mail/AddressBook.h"
#include "mail/ClosedPort.h"
#include "mail/Email.h"
#include "mail/FolderWatch.h"
#include "mail/MailFixture.h"
#include "pki/Encrypt.h"
#include "platform/Exception.h"
#include "platform/MailPeers.h"
#include "platform/MailTestServer.h"
#include "platform/MimeMessage.h"
#include "platform/PrivateTemp.h"
#include "platform/SmtpSender.h"
#include "support/RaisedText.h"
#include "testing/RecordingMailView.h"
#include "ui/presenters/ListedCurrentAccount.h"
#include "ui/presenters/PlainAttachments.h"
#include "ui/presenters/SaveOrOpenPresenter.h"

namespace JUV_TEST_FILE {

using namespace mailtest;
using juvtest::MailPeers;
using juvtest::RecordingMailView;
using namespace std::chrono_literals;

namespace {

const MailTimeouts kPatient{20s, 20s};
const std::string kAnn = "ann@example.org";
const std::string kJoann = "joann@example.org";

struct Labels {
    int32_t department, domain, classification;
};

std::string Content(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The view over real stores, offline unless a test says otherwise.
class MailViewTest : public MailTest {
protected:
    MailViewTest()
        : master_(Open("JUVCert")),
          accounts_(parameters_->GetParametersDir(), *master_, *parameters_),
          book_(*parameters_),
          stores_(*parameters_, *store_),
          context_{*parameters_, accounts_, *store_, book_, stores_.inbox, stores_.sent, stores_.drafts, kPatient, {}},
          presenter_(view_, context_, dialogs_, [this] { return online_; }) {}
    ~MailViewTest() override {
        EXPECT_EQ(view_.openedWhileBusy, 0) << "the cursor is back before the dialog shows";
        EmptyPrivateFolders(*run_);
        CurrentLanguage().SetLanguage(kLanguageEnglish);
    }

    Account& AddAccount(const std::string& address, const std::string& password = "secret",
                        const std::string& host = "127.0.0.1", int32_t port = 993) {
        EXPECT_EQ(accounts_.AddAccount(
                      std::make_unique<Account>(address, password, 0, host, port, host, 465, DateTime::Now(), 0)),
                  0);
        return *accounts_.GetAccount(accounts_.IndexOf(address));
    }

    // A program mail as the compose dialog makes it, with `files` attached files; its typed subject is
    // `subject`. Mails of one sender get a second each.
    MimeMessage Mail(const std::string& from, const std::vector<std::string>& to, const std::string& subject,
                     size_t files = 0, Labels labels = {0, 0, 0}) {
        TEmail mail = NewMail();
        mail.SetDepartment(labels.department);
        mail.SetDomain(labels.domain);
        mail.SetClassification(labels.classification);
        return ProgramMail(mail, {from, to, subject, files});
    }

    void Click(const std::string& address, MailFolder folder) {
        presenter_.TreeViewAccountsClick(TreeNode{address, folder});
    }
    std::vector<std::string> Subjects() const {
        std::vector<std::string> subjects;
        for (const MailListRow& row : presenter_.Rows().rows) subjects.push_back(row.subject);
        return subjects;
    }
    // The plain file the save-or-open dialog was given, and its content.
    std::string OpenedContent(size_t index = 0) const {
        return Content(juvtest::ReadFile(SaveOrOpenPresenter::PlainPath(view_.opened.at(index))));
    }
    static std::vector<std::string> FilesIn(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::unique_ptr<TCertManager> master_;
    AccountManagement accounts_;
    TAddressBook book_;
    LocalStores stores_;
    MailContext context_;
    RecordingMailView view_;
    juvtest::ScriptedDialogs dialogs_;
    bool online_ = false;
    MailViewPresenter presenter_;
};

}  // namespace

TEST_F(MailViewTest, AccountNodesShowTheirCountAndSelectTheirOwnAccountExactly) {
    Person(kAnn);
    Person(kJoann);
    AddAccount(kJoann).SetNewMessageCount(3);
    AddAccount(kAnn);  // listed after the longer address that holds it
    stores_.inbox.Insert(Mail(kAnn, {kJoann}, "for joann"));
    stores_.inbox.Insert(Mail(kJoann, {kAnn}, "for ann"));

    presenter_.FillAccountsTree();
    ASSERT_EQ(view_.tree.accounts.size(), 2u);
    EXPECT_EQ(view_.tree.rootText, "Accounts");
    EXPECT_EQ(view_.tree.accounts[0].text, kJoann + " (3)");
    EXPECT_EQ(view_.tree.accounts[1].text, kAnn);
    EXPECT_EQ(view_.tree.folders.size(), 3u);

    Click(view_.tree.accounts[0].address, MailFolder::Inbox);
    EXPECT_EQ(accounts_.GetCurrentAddress(), kJoann);
    EXPECT_EQ(Subjects(), std::vector<std::string>{"for joann"});
    EXPECT_EQ(view_.list.correspondentCaption, "To: ");
    Click(kAnn, MailFolder::Inbox);
    EXPECT_EQ(accounts_.GetCurrentAddress(), kAnn);
    EXPECT_EQ(Subjects(), std::vector<std::string>{"for ann"});
}

// Every click on a folder lists it, the open one too; the root and no node list nothing.
TEST_F(MailViewTest, EveryClickOnAFolderListsIt) {
    Person(kAnn);
    AddAccount(kAnn);
    presenter_.FillAccountsTree();
    EXPECT_EQ(view_.tree.open.folder, MailFolder::None) << "the root, as at the start";
    Click(kAnn, MailFolder::Sent);
    EXPECT_EQ(view_.listings, 1);
    EXPECT_EQ(view_.folderChanges, 1);
    EXPECT_EQ(presenter_.CurrentFolder(), MailFolder::Sent);

    stores_.sent.Insert(Mail(kAnn, {kAnn}, "filed meanwhile"));
    Click(kAnn, MailFolder::Sent);
    EXPECT_EQ(view_.listings, 2);
    EXPECT_EQ(Subjects(), std::vector<std::string>{"filed meanwhile"});
    presenter_.TreeViewAccountsClick(TreeNode{});  // the root
    presenter_.TreeViewAccountsClick(std::nullopt);
    EXPECT_EQ(view_.listings, 2);
    // Each rebuilt tree selects the folder open.
    EXPECT_EQ(view_.tree.open.address, kAnn);
    EXPECT_EQ(view_.tree.open.folder, MailFolder::Sent);
    Click(kAnn, MailFolder::Drafts);
    EXPECT_EQ(view_.listings, 3);
    EXPECT_EQ(presenter_.CurrentFolder(), MailFolder::Drafts);
    EXPECT_EQ(view_.tree.open.folder, MailFolder::Drafts);
}

// Whatever makes INBOX the open folder lists it at once, so that every row shown opens its own mail: a
// Sent or Drafts row is never read as the inbox row of the same number.
TEST_F(MailViewTest, AFolderSwitchListsTheNewFolder) {
    Person(kAnn);
    Person(kJoann);
    AddAccount(kAnn);
    for (const char* subject : {"inbox 1", "inbox 2"}) stores_.inbox.Insert(Mail(kJoann, {kAnn}, subject));
    for (const char* subject : {"sent 1", "sent 2", "sent 3"}) stores_.sent.Insert(Mail(kAnn, {kJoann}, subject));
    for (const char* subject : {"draft 1", "draft 2", "draft 3"}) stores_.drafts.Insert(Mail(kAnn, {kJoann}, subject));
    const std::vector<std::string> inbox = {"inbox 1", "inbox 2"};

    struct Case {
        const char* path;
        MailFolder open;
        std::function<void()> toInbox;
    };
    const Case cases[] = {
        {"offline Refresh", MailFolder::Sent, [this] { presenter_.PanelRefreshClick(); }},
        {"new-mail notice", MailFolder::Drafts, [this] { presenter_.OpenCurrentInbox(); }},
        {"Delete after Refresh", MailFolder::Sent,
         [this] {
             presenter_.PanelRefreshClick();
             presenter_.PanelDeleteClick();
         }},
        {"Delete after Refresh", MailFolder::Drafts,
         [this] {
             presenter_.PanelRefreshClick();
             presenter_.PanelDeleteClick();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " from " + std::to_string(static_cast<int>(c.open)));
        Click(kAnn, c.open);
        presenter_.ListViewEmailClick(0);
        c.toInbox();
        EXPECT_EQ(presenter_.CurrentFolder(), MailFolder::Inbox);
        EXPECT_EQ(view_.tree.open.folder, MailFolder::Inbox);
        EXPECT_EQ(view_.tree.open.address, kAnn);
        EXPECT_EQ(Subjects(), inbox);
        EXPECT_EQ(view_.list.rows.size(), inbox.size()) << "shown too";
        for (size_t row = 0; row < presenter_.Rows().rows.size(); ++row) {
            EXPECT_NO_THROW(presenter_.ListViewEmailClick(row));
            EXPECT_EQ(view_.pane[PaneLabel::Object], "Object: " + presenter_.Rows().rows[row].subject);
        }
    }
    // The folder change forgot the mail it showed: Delete took nothing.
    EXPECT_EQ(std::count(dialogs_.messages.begin(), dialogs_.messages.end(), "Please select an email"), 2);
    EXPECT_EQ(stores_.sent.Count(kAnn), 3);
    EXPECT_EQ(stores_.drafts.Count(kAnn), 3);
    EXPECT_EQ(stores_.inbox.Count(kAnn), 2);
}

// A listing that no longer holds the mail shown (deleted, sent from Modify, paged away) empties the
// reading pane and hides its actions, as a folder change does: nothing acts on the mail gone, and a
// draft sent is never reworked again. A listing that still holds it keeps it shown.
TEST_F(MailViewTest, AListingWithoutTheMailShownEmptiesTheReadingPane) {
    Person(kAnn);
    Person(kJoann);
    AddAccount(kAnn);
    int composed = 0;
    struct Case {
        const char* path;
        MailFolder folder;
        std::function<void()> fill;  // the folder's mails, "shown" among them
        std::function<void()> action;
        bool kept;
    };
    const auto insert = [this](auto& store, std::vector<std::string> subjects) {
        for (const std::string& subject : subjects) store.Insert(Mail(kAnn, {kJoann}, subject));
    };
    const auto sendDraft = [&](const ComposeRequest& request) {
        ++composed;
        stores_.drafts.Delete(*request.draft);
        stores_.sent.Insert(Mail(kAnn, {kJoann}, "sent draft"));
    };
    const auto saveOtherDraft = [&](const ComposeRequest&) {
        ++composed;
        insert(stores_.drafts, {"other draft"});
    };
    const Case cases[] = {
        {"Delete in Sent", MailFolder::Sent,
         [&] {
             insert(stores_.sent, {"kept", "shown"});
         },
         [this] { presenter_.PanelDeleteClick(); }, false},
        {"Delete in Drafts", MailFolder::Drafts,
         [&] {
             insert(stores_.drafts, {"kept", "shown"});
         },
         [this] { presenter_.PanelDeleteClick(); }, false},
        {"a draft sent from Modify", MailFolder::Drafts, [&] { insert(stores_.drafts, {"shown"}); },
         [&] {
             presenter_.SetComposer(sendDraft);
             presenter_.PanelModifyClick();
         },
         false},
        {"another draft saved", MailFolder::Drafts, [&] { insert(stores_.drafts, {"shown"}); },
         [&] {
             presenter_.SetComposer(saveOtherDraft);
             presenter_.PanelNewClick();
         },
         true},
        {"the next page", MailFolder::Sent,
         [&] {
             for (int i = 0; i < 10; ++i) insert(stores_.sent, {"older " + std::to_string(i)});
             insert(stores_.sent, {"shown"});
         },
         [this] { presenter_.ButtonMoreClick(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        c.fill();
        Click(kAnn, c.folder);
        const std::vector<std::string> listed = Subjects();
        const auto shown = std::find(listed.begin(), listed.end(), "shown");
        ASSERT_NE(shown, listed.end());
        presenter_.ListViewEmailClick(static_cast<size_t>(shown - listed.begin()));
        ASSERT_EQ(view_.Label(PaneLabel::Object), "Object: shown");
        composed = 0;
        dialogs_.messages.clear();

        c.action();
        EXPECT_EQ(presenter_.GetCurrentMail() != nullptr, c.kept);
        EXPECT_EQ(view_.Label(PaneLabel::Object), c.kept ? "Object: shown" : "");
        EXPECT_EQ(view_.Label(PaneLabel::From), c.kept ? "From: " + kAnn : "");
        EXPECT_EQ(view_.body.empty(), !c.kept);
        for (const ToolbarPanel panel : {ToolbarPanel::Reply, ToolbarPanel::ReplyAll, ToolbarPanel::Forward,
                                         ToolbarPanel::Delete, ToolbarPanel::Modify})
            EXPECT_EQ(view_.panels[panel], c.kept && (panel != ToolbarPanel::Modify || c.folder == MailFolder::Drafts))
                << static_cast<int>(panel);
        if (c.kept) {
            stores_.drafts.Delete(*presenter_.GetCurrentMail());
            continue;
        }
        const int before = composed;
        presenter_.PanelModifyClick();
        presenter_.PanelReplyClick();
        presenter_.PanelDeleteClick();
        EXPECT_EQ(composed, before) << "nothing reworked or sent again";
        EXPECT_EQ(dialogs_.messages, std::vector<std::string>(3, "Please select an email"));
    }
    EXPECT_EQ(stores_.sent.Count(kAnn), 1 + 1 + 11) << "only what each case deleted went";
    EXPECT_EQ(stores_.drafts.Count(kAnn), 1 + 1);
}

// Whatever listed an account's mails (the start, a click in the tree, Refresh), deleting that account
// empties the list, its pages and the reading pane and hides the mail actions, as a folder change does:
// nothing of it stays on screen to be answered or deleted. Deleting another account leaves them.
TEST_F(MailViewTest, ADeletedAccountsMailsLeaveTheWindow) {
    Person(kAnn);
    Person(kJoann);
    for (int i = 0; i < 11; ++i) stores_.inbox.Insert(Mail(kJoann, {kAnn}, "for ann " + std::to_string(i)));
    stores_.sent.Insert(Mail(kAnn, {kJoann}, "from ann"));
    const std::pair<const char*, std::function<void()>> listings[] = {
        {"the start",
         [this] {
             presenter_.ListAllAccounts(HttpClient());
             presenter_.UpdatePagingButtons();
         }},
        {"a click on INBOX", [this] { Click(kAnn, MailFolder::Inbox); }},
        {"a click on Sent", [this] { Click(kAnn, MailFolder::Sent); }},
        {"Refresh",
         [this] {
             Click(kAnn, MailFolder::Drafts);
             presenter_.PanelRefreshClick();
         }},
    };
    // As the side menu deletes an account: the dialog, then the tree filled again.
    const auto remove = [this](const std::string& address) {
        ASSERT_NE(accounts_.DeleteAccount(address), nullptr);
        KeepCurrentAccountListed(accounts_);
        presenter_.FillAccountsTree();
    };
    int composed = 0;
    presenter_.SetComposer([&composed](const ComposeRequest&) { ++composed; });
    for (const auto& [name, listing] : listings) {
        SCOPED_TRACE(name);
        AddAccount(kAnn);  // the first account, whose page the start lists last
        AddAccount(kJoann);
        accounts_.SetCurrentAccount(kAnn);
        listing();
        presenter_.ListViewEmailClick(0);
        ASSERT_NE(presenter_.GetCurrentMail(), nullptr);

        remove(kJoann);
        EXPECT_NE(presenter_.GetCurrentMail(), nullptr);
        EXPECT_FALSE(view_.list.rows.empty());
        EXPECT_TRUE(view_.panels[ToolbarPanel::Reply]);

        remove(kAnn);
        EXPECT_EQ(presenter_.GetCurrentMail(), nullptr);
        EXPECT_TRUE(presenter_.Rows().rows.empty());
        EXPECT_TRUE(view_.list.rows.empty());
        EXPECT_EQ(view_.paging, std::pair(false, false));
        EXPECT_EQ(view_.Label(PaneLabel::Object), "");
        EXPECT_EQ(view_.Label(PaneLabel::From), "");
        EXPECT_TRUE(view_.body.empty());
        EXPECT_TRUE(view_.attachments.empty());
        for (const ToolbarPanel panel : {ToolbarPanel::Reply, ToolbarPanel::ReplyAll, ToolbarPanel::Forward,
                                         ToolbarPanel::Delete, ToolbarPanel::Modify})
            EXPECT_FALSE(view_.panels[panel]) << static_cast<int>(panel);
        EXPECT_EQ(view_.tree.open.folder, MailFolder::None);
        dialogs_.messages.clear();
        presenter_.PanelReplyClick();
        presenter_.PanelDeleteClick();
        EXPECT_EQ(dialogs_.messages, std::vector<std::string>(2, "Please select an email"));
    }
    EXPECT_EQ(composed, 0);
    EXPECT_EQ(stores_.sent.Count(kAnn), 1);
}

// A send or a draft saved in the compose dialog shows in the open Sent or Drafts list at once; an open
// INBOX is not listed again for it.
TEST_F(MailViewTest, TheOpenFolderAComposeChangedIsListedAgain) {
    Person(kAnn);
    Person(kJoann);
    AddAccount(kAnn);
    for (const MailFolder folder : {MailFolder::Sent, MailFolder::Drafts, MailFolder::Inbox}) {
        SCOPED_TRACE(static_cast<int>(folder));
        Click(kAnn, folder);
        presenter_.SetComposer([&](const ComposeRequest&) {
            if (folder == MailFolder::Drafts)
                stores_.drafts.Insert(Mail(kAnn, {kJoann}, "composed"));
            else
                stores_.sent.Insert(Mail(kAnn, {kJoann}, "composed"));
        });
        const int listings = view_.listings;
        presenter_.PanelNewClick();
        if (folder == MailFolder::Inbox) {
            EXPECT_EQ(view_.listings, listings);
        } else {
            EXPECT_EQ(Subjects(), std::vector<std::string>{"composed"});
            EXPECT_EQ(view_.list.rows.size(), 1u);
        }
    }
}

TEST_F(MailViewTest, PagesOfTenWithTheirButtons) {
    Person(kAnn);
    Person(kJoann);
    AddAccount(kAnn);
    for (int i = 0; i < 25; ++i) stores_.sent.Insert(Mail(kAnn, {kJoann}, "sent " + std::to_string(i)));
    Click(kAnn, MailFolder::Sent);

    struct Page {
        const char* newest;
        size_t rows;
        bool less, more;
    };
    const Page pages[] = {{"sent 24", 10, false, true}, {"sent 14", 10, true, true}, {"sent 4", 5, true, false}};
    for (size_t i = 0; i < std::size(pages); ++i) {
        if (i > 0) presenter_.ButtonMoreClick();
        SCOPED_TRACE(i);
        EXPECT_EQ(accounts_.GetCurrentAccount()->GetPageStart(), static_cast<int32_t>(10 * i));
        ASSERT_EQ(Subjects().size(), pages[i].rows);
        EXPECT_EQ(Subjects().front(), pages[i].newest);
        EXPECT_EQ(view_.paging, std::make_pair(pages[i].less, pages[i].more));
    }
    presenter_.ButtonLessClick();
    EXPECT_EQ(Subjects().front(), "sent 14");
    EXPECT_EQ(view_.paging, std::make_pair(true, true));
    presenter_.ButtonLessClick();
    presenter_.ButtonLessClick();  // no page before the first
    EXPECT_EQ(accounts_.GetCurrentAccount()->GetPageStart(), 0);
    EXPECT_EQ(Subjects().front(), "sent 24");
}

// A sent mail or a draft opens from its store; its attachment decrypts into the private folder and
// opens through save-or-open; Delete takes its row and files.
TEST_F(MailViewTest, StoredMailsOpenShowTheirAttachmentsAndAreDeleted) {
    Person(kAnn);
    Person(kJoann);
    AddAccount(kAnn);
    stores_.sent.Insert(Mail(kAnn, {kJoann}, "[draft] plan", 1));
    stores_.drafts.Insert(Mail(kAnn, {kJoann}, "next steps", 1));
    juvtest::RecordingShell shell;
    SaveOrOpenPresenter saveOrOpen(dialogs_, shell, *parameters_);

    for (const MailFolder folder : {MailFolder::Sent, MailFolder::Drafts}) {
        SCOPED_TRACE(static_cast<int>(folder));
        const bool drafts = folder == MailFolder::Drafts;
        const std::string storeFolder = drafts ? stores_.drafts.GetFolder() : stores_.sent.GetFolder();
        Click(kAnn, folder);
        ASSERT_EQ(presenter_.Rows().rows.size(), 1u);
        presenter_.ListViewEmailClick(0);
        ASSERT_NE(presenter_.GetCurrentMail(), nullptr);
        // The subject as its sender typed it, its own brackets kept.
        EXPECT_EQ(view_.pane[PaneLabel::Object], "Object: " + std::string(drafts ? "next steps" : "[draft] plan"));
        EXPECT_EQ(view_.pane[PaneLabel::To], "To: " + kJoann + "; ");
        EXPECT_EQ(view_.panels[ToolbarPanel::Delete], true);
        EXPECT_EQ(view_.panels[ToolbarPanel::Modify], drafts);
        ASSERT_EQ(view_.attachments.size(), 1u);

        const std::vector<std::string> before = FilesIn(storeFolder);
        presenter_.ListViewAttachmentsClick(0);
        ASSERT_EQ(view_.opened.size(), 1u);
        const AttachmentFile file = view_.opened.back();
        EXPECT_EQ(file.fileName, "file0.txt");
        EXPECT_EQ(file.folder, PlainAttachmentsFolder());
        const std::string content = "attached 0 of " + std::string(drafts ? "next steps" : "[draft] plan");
        EXPECT_EQ(OpenedContent(), content);
        EXPECT_EQ(FilesIn(storeFolder), before) << "the container stays, and no plain file is made beside it";
        saveOrOpen.ButtonOKClick(file, true);
        ASSERT_EQ(shell.openedFiles.size(), 1u);
        EXPECT_EQ(Content(juvtest::ReadFile(shell.openedFiles.back())), content);
        shell.openedFiles.clear();
        view_.opened.clear();

        presenter_.PanelDeleteClick();
        EXPECT_EQ(presenter_.GetCurrentMail(), nullptr);
        EXPECT_TRUE(presenter_.Rows().rows.empty());
        EXPECT_EQ(drafts ? stores_.drafts.Count(kAnn) : stores_.sent.Count(kAnn), 0);
        EXPECT_TRUE(FilesIn(storeFolder).size() < before.size()) << "the mail's containers went";
    }
}

// The labels as the reading pane shows them, and an index outside its table: its text, the progress
// back to 0, the pane filled up to that label.
TEST_F(MailViewTest, ReadingPaneLabels) {
    Person(kAnn);
    Person(kJoann);
    AddAccount(kAnn);
    struct Case {
        Labels labels;
        int32_t language;
        std::optional<std::string> department, domain, classification;
        const char* error;
    };
    const Case cases[] = {
        {{0, 0, 0}, kLanguageEnglish, std::nullopt, std::nullopt, std::nullopt, nullptr},
        {{6, 2, 5}, kLanguageEnglish, "Maintainance", "Business", "Secret", nullptr},
        {{1, 1, 1}, kLanguageFrench, "Recherche", "Privé", "Public", nullptr},
        {{7, 1, 1}, kLanguageEnglish, std::nullopt, std::nullopt, std::nullopt, "Bad department"},
        {{3, 3, 1}, kLanguageEnglish, "Budget and Finance", std::nullopt, std::nullopt, "Bad domain"},
        {{0, 0, 6}, kLanguageFrench, std::nullopt, std::nullopt, std::nullopt, "Mauvaise classification"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        CurrentLanguage().SetLanguage(c.language);
        stores_.sent.Insert(Mail(kAnn, {kJoann}, "labels " + std::to_string(i), 0, c.labels));
        view_.pane.clear();
        view_.body.clear();
        view_.progress.clear();
        Click(kAnn, i % 2 == 0 ? MailFolder::Sent : MailFolder::Drafts);  // a folder change relists
        Click(kAnn, MailFolder::Sent);
        if (c.error != nullptr) {
            try {
                presenter_.ListViewEmailClick(0);
                ADD_FAILURE() << "no error";
            } catch (const InterfaceError& e) {
                EXPECT_EQ(std::string(e.what()), c.error);
            }
            EXPECT_EQ(view_.progress.back(), 0);
            EXPECT_TRUE(view_.body.empty());
        } else {
            presenter_.ListViewEmailClick(0);
            EXPECT_FALSE(view_.body.empty());
        }
        EXPECT_EQ(view_.pane[PaneLabel::From], CurrentLanguage().Get(Text::fromLabel) + kAnn);
        if (c.department || c.error == nullptr) EXPECT_EQ(view_.pane[PaneLabel::Department], c.department);
        if (c.domain || c.error == nullptr) EXPECT_EQ(view_.pane[PaneLabel::Domain], c.domain);
        if (c.error == nullptr) EXPECT_EQ(view_.pane[PaneLabel::Classification], c.classification);
        stores_.sent.Delete(*presenter_.GetCurrentMail());
    }
}

// The toolbar's New, Reply, Reply all, Forward and Modify prepare the compose dialog: labels as the
// reading pane shows them in the current language, the draft with its row, and the drafts listed again.
TEST_F(MailViewTest, TheToolbarPreparesTheComposeDialog) {
    std::vector<ComposeRequest> requests;
    presenter_.SetComposer([&](const ComposeRequest& request) { requests.push_back(request); });
    Person(kAnn);
    Person(kJoann);
    AddAccount(kAnn);
    presenter_.PanelReplyClick();
    presenter_.PanelModifyClick();
    EXPECT_EQ(dialogs_.messages, (std::vector<std::string>{"Please select an email", "Please select an email"}));
    presenter_.PanelNewClick();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].mode, kComposeNew);
    EXPECT_FALSE(requests[0].labels) << "a new mail keeps the dialog's last indexes";

    stores_.sent.Insert(Mail(kAnn, {kJoann, kAnn}, "plan", 0, {4, 1, 2}));
    Click(kAnn, MailFolder::Sent);
    presenter_.ListViewEmailClick(0);
    presenter_.PanelReplyAllClick();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].mode, kComposeReplyAll);
    EXPECT_EQ(requests[1].to, kAnn + "; ");
    EXPECT_EQ(requests[1].cc, kJoann + "; ") << "the account itself is not copied";
    EXPECT_EQ(requests[1].subject, "Re: plan");
    EXPECT_EQ(requests[1].labels->department, 4);
    EXPECT_EQ(requests[1].labels->domain, 1);
    EXPECT_EQ(requests[1].labels->classification, 2);
    // Labels shown in English are French label texts only where both languages write them alike.
    CurrentLanguage().SetLanguage(kLanguageFrench);
    presenter_.PanelForwardClick();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].labels->department, 4) << "Marketing";
    EXPECT_EQ(requests[2].labels->domain, 0) << "Private";
    EXPECT_EQ(requests[2].labels->classification, 0) << "Sensitive";
    CurrentLanguage().SetLanguage(kLanguageEnglish);

    stores_.drafts.Insert(Mail(kAnn, {kJoann}, "draft", 1, {1, 2, 3}));
    Click(kAnn, MailFolder::Drafts);
    presenter_.ListViewEmailClick(0);
    const std::optional<int64_t> draftRow = presenter_.GetCurrentMail()->GetRowId();
    const int listings = view_.listings;
    // As a send of the draft would: its row goes.
    presenter_.SetComposer([&](const ComposeRequest& request) {
        requests.push_back(request);
        stores_.drafts.Delete(*request.draft);
    });
    presenter_.PanelModifyClick();
    ASSERT_EQ(requests.size(), 4u);
    ComposeRequest& modify = requests[3];
    EXPECT_EQ(modify.mode, kComposeModify);
    EXPECT_EQ(modify.to, kJoann + "; ");
    EXPECT_EQ(modify.subject, "draft");
    EXPECT_EQ(modify.labels->domain, 2);
    ASSERT_TRUE(modify.draft);
    EXPECT_EQ(modify.draft->GetRowId(), draftRow);
    EXPECT_EQ(modify.draft->GetAttachments().size(), 1u);
    EXPECT_EQ(view_.listings, listings + 1);
    EXPECT_TRUE(presenter_.Rows().rows.empty());
}

// A row listed offline opens from the inbox store, with no connection tried, even once the network is
// back; its attachments come from the inbox store's folder; a container that does not open shows its
// error and leaves no plain file.
TEST_F(MailViewTest, OfflineInboxMailsOpenFromTheInboxStore) {
    Person(kAnn);
    Person(kJoann);
    const ClosedPort closed;
    AddAccount(kAnn, "secret", "127.0.0.1", closed.port());
    stores_.inbox.Insert(Mail(kJoann, {kAnn}, "offline", 2));
    Click(kAnn, MailFolder::Inbox);
    ASSERT_EQ(presenter_.Rows().rows.size(), 1u);
    // The start's listing fills the bar, which then empties.
    view_.progress.clear();
    presenter_.ListAllAccounts(HttpClient());
    ASSERT_GE(view_.progress.size(), 2u);
    EXPECT_EQ(std::vector<int>(view_.progress.end() - 2, view_.progress.end()), (std::vector<int>{100, 0}));
    online_ = true;  // since: the row, not the probe, tells where its mail lies

    view_.progress.clear();
    presenter_.ListViewEmailClick(0);
    EXPECT_EQ(view_.pane[PaneLabel::Object], "Object: offline");
    EXPECT_EQ(view_.body, (std::vector<std::string>{"The text of offline"}));
    EXPECT_EQ(view_.progress, (std::vector<int>{0, 10, 70, 80, 0}));
    ASSERT_EQ(view_.attachments.size(), 2u);
    presenter_.ListViewAttachmentsClick(1);
    EXPECT_EQ(view_.opened.at(0).fileName, "file1.txt");
    EXPECT_EQ(OpenedContent(), "attached 1 of offline");

    // A damaged container: the decryption's text, the cursor back, no plain file.
    const std::string container = stores_.inbox.GetFolder(*presenter_.GetCurrentMail()) + view_.attachments[0];
    std::filesystem::permissions(container, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    std::filesystem::resize_file(container, std::filesystem::file_size(container) / 2);
    EmptyPrivateFolders(*run_);
    EXPECT_THROW(presenter_.ListViewAttachmentsClick(0), InterfaceError);
    EXPECT_FALSE(view_.busy);
    EXPECT_TRUE(FilesIn(PlainAttachmentsFolder()).empty());

    // With no row selected only the trace lines are written.
    const size_t mark = parameters_->GetLogLines().size();
    presenter_.ListViewAttachmentsClick(std::nullopt);
    EXPECT_EQ(LogFrom(mark), (std::vector<std::string>{"Start 174", "End 174"}));
    EXPECT_EQ(view_.opened.size(), 1u);
}

// An account's key file stays when its certificates' table is emptied or loses its rows, but no row leads
// to it: a mail of the account, received or sent, names that table, says that no key file was removed and
// where docs/recovery.md tells how to put a copy back; the mail's code stays. A key that is missing while
// the rows tell keeps its own text.
TEST_F(MailViewTest, AMailWhoseAccountTableCannotTellNamesIt) {
    Person(kAnn);
    Person(kJoann);
    AddAccount(kAnn);
    stores_.inbox.Insert(Mail(kJoann, {kAnn}, "received"));
    stores_.sent.Insert(Mail(kAnn, {kJoann}, "sent"));
    const std::string database = Database(), copy = database + ".copy";
    const std::string keyFile = CertFolder() + store_->GetUID(store_->GetOwnIndexByEmail(kAnn)) + ".priv";
    const juvtest::Bytes key = juvtest::ReadFile(keyFile);
    std::filesystem::copy_file(database, copy);
    const std::string notice =
        "No key of the account was found to open this mail: the account certificates' table was found missing, "
        "empty or unreadable.\nNo key file was removed. How to put a copy of the table back is told in "
        "docs/recovery.md, section \"Putting a certificate table back\". The table's file: " +
        database;
    const struct {
        const char* what;
        std::function<void()> mishap;
        std::string text;
    } cases[] = {
        {"the table emptied", [&] { juvtest::WriteFile(database, {}); }, notice},
        {"its rows deleted", [&] { Sql("DELETE FROM MailsCert;"); }, notice},
        {"the key file gone, the rows whole", [&] { std::filesystem::remove(keyFile); },
         "error: Unable to find the private key to decrypt this email\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::copy_file(copy, database, std::filesystem::copy_options::overwrite_existing);
        juvtest::WriteFile(keyFile, key);
        c.mishap();
        // A later start: the store opens over the files as they are now.
        const std::unique_ptr<TCertManager> reopened = Open();
        LocalStores stores(*parameters_, *reopened);
        MailContext context{*parameters_, accounts_,     *reopened, book_, stores.inbox,
                            stores.sent,  stores.drafts, kPatient,  {}};
        RecordingMailView view;
        MailViewPresenter presenter(view, context, dialogs_, [] { return false; });
        for (const MailFolder folder : {MailFolder::Sent, MailFolder::Inbox}) {
            presenter.TreeViewAccountsClick(TreeNode{kAnn, folder});
            ASSERT_EQ(presenter.Rows().rows.size(), 1u);
            EXPECT_EQ(juvtest::RaisedText([&] { presenter.ListViewEmailClick(0); }), c.text);
            EXPECT_EQ(parameters_->GetLogLines().back(), c.text);
        }
        ASSERT_NE(presenter.GetCurrentMail(), nullptr);  // the received mail, kept for its containers
        EXPECT_EQ(presenter.GetCurrentMail()->GetError(), kEncryptNoKeyPair);
    }
}

TEST_F(MailViewTest, RefusalsWithTheirMessages) {
    Person(kAnn);
    AddAccount(kAnn);
    Click(kAnn, MailFolder::Inbox);
    presenter_.ListViewEmailClick(std::nullopt);
    presenter_.PanelDeleteClick();
    presenter_.PanelRefreshClick();
    EXPECT_EQ(dialogs_.messages, (std::vector<std::string>{"No messages", "Please select an email",
                                                           "You should be connected to Internet"}));
    EXPECT_EQ(presenter_.CurrentFolder(), MailFolder::Inbox);
}

// The online listings wait on an IMAP server that never answers; Cancel, once the listing has reached
// it, ends the wait at once: the list, the page, the folder open and the current account stay as they
// were, with nothing said.
TEST_F(MailViewTest, CancellingAListingOnASilentServerLeavesTheListAsItWas) {
    const juvtest::MailTestServer silent(juvtest::MailTestServer::Silent());
    Person(kAnn);
    Person(kJoann);
    AddAccount(kJoann);
    AddAccount(kAnn, "secret", "127.0.0.1", silent.port());
    stores_.inbox.Insert(Mail(kJoann, {kAnn}, "kept"));
    Click(kAnn, MailFolder::Inbox);
    ASSERT_EQ(Subjects(), std::vector<std::string>{"kept"});
    online_ = true;
    const std::pair<const char*, std::function<void()>> listings[] = {
        {"Refresh", [&] { presenter_.PanelRefreshClick(); }},
        {"a click on INBOX", [&] { Click(kAnn, MailFolder::Inbox); }},
        {"the next page", [&] { presenter_.ButtonMoreClick(); }},
        {"the start", [&] { presenter_.ListAllAccounts(HttpClient()); }},
    };
    int clients = 0;
    for (const auto& [name, listing] : listings) {
        SCOPED_TRACE(name);
        const int listingsShown = view_.listings;
        std::thread user([&, count = ++clients] {
            silent.WaitForClient(count);
            view_.waiting.Cancel();
        });
        EXPECT_NO_THROW(listing());
        user.join();
        EXPECT_EQ(Subjects(), std::vector<std::string>{"kept"});
        EXPECT_EQ(view_.listings, listingsShown);
        EXPECT_EQ(presenter_.CurrentFolder(), MailFolder::Inbox);
        EXPECT_EQ(accounts_.GetCurrentAddress(), kAnn);
        EXPECT_EQ(accounts_.GetCurrentAccount()->GetPageStart(), 0);
    }
    EXPECT_TRUE(dialogs_.messages.empty());
}

// A cancelled click on another account's INBOX leaves the folder open and its account current.
TEST_F(MailViewTest, CancellingTheListingOfAnotherAccountKeepsTheFolderOpen) {
    const juvtest::MailTestServer silent(juvtest::MailTestServer::Silent());
    Person(kAnn);
    Person(kJoann);
    AddAccount(kJoann);
    AddAccount(kAnn, "secret", "127.0.0.1", silent.port());
    Click(kJoann, MailFolder::Drafts);
    online_ = true;
    std::thread user([&] {
        silent.WaitForClient();
        view_.waiting.Cancel();
    });
    Click(kAnn, MailFolder::Inbox);
    user.join();
    EXPECT_EQ(presenter_.CurrentFolder(), MailFolder::Drafts);
    EXPECT_EQ(presenter_.CurrentAccountName(), kJoann);
    EXPECT_EQ(accounts_.GetCurrentAddress(), kJoann);
    EXPECT_EQ(view_.tree.open.address, kJoann);
    EXPECT_TRUE(dialogs_.messages.empty());
}

// Against Dovecot, as grace: mail arrives through Postfix and is listed by the synchronisation.
class OnlineMailViewTest : public MailViewTest {
protected:
    OnlineMailViewTest() : peers_(MailPeers::Get()) {
        Person(peers_.alice);
        Person(peers_.grace);
        AddAccount(peers_.grace, peers_.gracePassword, peers_.host, peers_.imapPort);
        accounts_.SetCurrentAccount(peers_.grace);  // as the start makes the first account current
        Peer("reset");
        online_ = true;
    }

    std::string Peer(const std::string& command, const std::vector<std::string>& args = {}) {
        std::vector<std::string> all = {
            peers_.host, std::to_string(peers_.imapPort), peers_.ca, peers_.grace, peers_.gracePassword, command};
        all.insert(all.end(), args.begin(), args.end());
        return juvtest::RunPython("mail/imap_peer.py", all);
    }
    // The subjects and flags of the mailbox, by UID.
    std::vector<std::pair<std::string, std::vector<std::string>>> Dump(const std::string& mailbox) {
        const auto json = nlohmann::json::parse(Peer("dump", {mailbox}));
        std::vector<std::pair<std::string, std::vector<std::string>>> mails;
        if (!json.contains("missing"))
            for (const auto& m : json["mails"]) mails.emplace_back(m["subject"], m["flags"]);
        return mails;
    }
    void Send(MimeMessage message) {
        SmtpSender(peers_.Smtp(MailTls::StartTls, peers_.alice, peers_.alicePassword))
            .Send(peers_.alice, message.EnvelopeRecipients(), message.ToBytes());
        ++sent_;
        tags_.push_back(message.subject);
    }
    void WaitForDelivery() { peers_.WaitForInbox(peers_.grace, peers_.gracePassword, sent_); }
    size_t RowOf(const std::string& subject) const {
        const auto& rows = presenter_.Rows().rows;
        const auto it = std::find_if(rows.begin(), rows.end(),
                                     [&](const MailListRow& row) { return row.subject == subject; });
        EXPECT_NE(it, rows.end()) << subject;
        return static_cast<size_t>(it - rows.begin());
    }
    Account& Grace() { return *accounts_.GetAccount(0); }

    const MailPeers& peers_;
    uint32_t sent_ = 0;
    std::vector<std::string> tags_;
};

// Opening reads the mail peeking and then marks it \Seen once; the row becomes read and the count drops
// once; the attachment opens through save-or-open; a part whose name is a path stays out of the folders.
TEST_F(OnlineMailViewTest, OpeningMarksTheMailSeenOnceAndOpensItsAttachment) {
    MimeMessage first = Mail(peers_.alice, {peers_.grace}, "first", 1);
    // A part named as a path: nothing of it reaches the disk.
    MimePart escape = first.parts.back();
    escape.fileName = "../" + escape.fileName.substr(0, 3) + "X" + escape.fileName.substr(3);
    first.parts.push_back(escape);
    Send(first);
    Send(Mail(peers_.alice, {peers_.grace}, "second"));
    WaitForDelivery();

    presenter_.PanelRefreshClick();
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"second", "first"})) << "newest first";
    EXPECT_EQ(Grace().GetNewMessageCount(), 2);
    EXPECT_EQ(view_.list.correspondentCaption, "From: ");

    const size_t row = RowOf("first");
    view_.progress.clear();
    presenter_.ListViewEmailClick(row);
    EXPECT_EQ(view_.progress, (std::vector<int>{0, 10, 20, 30, 90, 100, 0}));
    EXPECT_EQ(view_.pane[PaneLabel::From], "From: " + peers_.alice);
    EXPECT_EQ(view_.body, (std::vector<std::string>{"The text of first"}));
    EXPECT_TRUE(presenter_.Rows().rows[row].read);
    EXPECT_EQ(view_.readRows, std::vector<size_t>{row});
    EXPECT_EQ(Grace().GetNewMessageCount(), 1);
    EXPECT_EQ(view_.tree.accounts.at(0).text, peers_.grace + " (1)");
    const auto juv = Dump("JUV");
    for (const auto& [subject, flags] : juv)
        EXPECT_EQ(std::count(flags.begin(), flags.end(), "\\Seen"), subject == tags_[0] ? 1 : 0) << subject;

    // Opened again: no second drop of the count.
    presenter_.ListViewEmailClick(row);
    EXPECT_EQ(Grace().GetNewMessageCount(), 1);

    ASSERT_EQ(view_.attachments.size(), 1u);
    presenter_.ListViewAttachmentsClick(0);
    EXPECT_EQ(view_.opened.at(0).fileName, "file0.txt");
    EXPECT_EQ(OpenedContent(), "attached 0 of first");
    const std::string attachments = parameters_->GetAttachmentsDir();
    EXPECT_EQ(FilesIn(attachments), view_.attachments) << "the container only";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(GetAppDataRoot()))
        EXPECT_EQ(entry.path().filename().string().find("PJ_X"), std::string::npos) << entry.path();
}

// The body is opened in the private temporary folder only, never in the Parameters folder, where a run
// killed meanwhile would leave it plain.
TEST_F(OnlineMailViewTest, OpeningDecryptsTheBodyInThePrivateFolderOnly) {
    Send(Mail(peers_.alice, {peers_.grace}, "private"));
    WaitForDelivery();
    presenter_.PanelRefreshClick();
    ASSERT_EQ(presenter_.Rows().rows.size(), 1u);
    mailtest::FolderWatch parameters(parameters_->GetParametersDir());
    mailtest::FolderWatch bodies(PrivateTempFolder("bodies"));
    presenter_.ListViewEmailClick(0);
    EXPECT_EQ(view_.body, (std::vector<std::string>{"The text of private"}));
    EXPECT_EQ(parameters.Made("__juv__"), std::vector<std::string>{});
    EXPECT_FALSE(bodies.Made("__juv__").empty());
}

// A row listed from the server opens from there though the probe lost the network since: its UID is
// never taken for an inbox-store row.
TEST_F(OnlineMailViewTest, AServerRowOpensFromTheServerWhateverTheProbeSays) {
    Send(Mail(peers_.alice, {peers_.grace}, "listed online"));
    WaitForDelivery();
    presenter_.PanelRefreshClick();
    ASSERT_EQ(presenter_.Rows().rows.size(), 1u);
    online_ = false;
    presenter_.ListViewEmailClick(0);
    EXPECT_EQ(view_.body, (std::vector<std::string>{"The text of listed online"}));
}

TEST_F(OnlineMailViewTest, ConnectionFailureIsReportedInTheLanguage) {
    Send(Mail(peers_.alice, {peers_.grace}, "unreachable"));
    WaitForDelivery();
    presenter_.PanelRefreshClick();
    ASSERT_EQ(presenter_.Rows().rows.size(), 1u);
    const ClosedPort closed;
    Grace().SetIMAPPort(closed.port());
    CurrentLanguage().SetLanguage(kLanguageFrench);
    try {
        presenter_.ListViewEmailClick(0);
        ADD_FAILURE() << "no error";
    } catch (const InterfaceError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Impossible de se connecter au serveur IMAP, veuillez vérifier vos paramètres de connexion");
    }
    EXPECT_EQ(view_.progress.back(), 0);
}

// One click on Date reverses the order, and the next online listing keeps it; other columns do nothing.
TEST_F(OnlineMailViewTest, TheDateOrderChosenSurvivesARelist) {
    for (const char* subject : {"one", "two", "three"}) Send(Mail(peers_.alice, {peers_.grace}, subject));
    WaitForDelivery();
    presenter_.PanelRefreshClick();
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"three", "two", "one"}));
    presenter_.ListViewEmailColumnClick(kDateColumn);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"one", "two", "three"}));
    presenter_.ListViewEmailColumnClick(kFromColumn);
    presenter_.ListViewEmailColumnClick(kSubjectColumn);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"one", "two", "three"}));
    presenter_.PanelRefreshClick();
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"one", "two", "three"}));
}

// Delete takes the mail shown, by its UID, from "JUV", the inbox store and the attachments folder, even
// after a relist; what another program only flagged \Deleted stays.
TEST_F(OnlineMailViewTest, DeleteRemovesTheMailShownAndNothingElse) {
    Send(Mail(peers_.alice, {peers_.grace}, "doomed", 1));
    Send(Mail(peers_.alice, {peers_.grace}, "kept"));
    Send(Mail(peers_.alice, {peers_.grace}, "flagged elsewhere"));
    WaitForDelivery();
    presenter_.PanelRefreshClick();
    ASSERT_EQ(stores_.inbox.Count(peers_.grace), 3);
    Peer("flag", {"JUV", tags_[2], "\\Deleted"});

    presenter_.ListViewEmailClick(RowOf("doomed"));
    ASSERT_EQ(FilesIn(parameters_->GetAttachmentsDir()).size(), 1u);
    presenter_.ListViewEmailColumnClick(kDateColumn);  // the rows move; the mail shown stays
    presenter_.PanelDeleteClick();

    std::vector<std::string> left;
    for (const auto& [subject, flags] : Dump("JUV")) left.push_back(subject);
    EXPECT_EQ(left, (std::vector<std::string>{tags_[1], tags_[2]}));
    EXPECT_EQ(Subjects(), std::vector<std::string>{"kept"}) << "what is flagged \\Deleted is not listed";
    EXPECT_EQ(stores_.inbox.Count(peers_.grace), 2);
    EXPECT_TRUE(FilesIn(parameters_->GetAttachmentsDir()).empty());
    EXPECT_EQ(presenter_.GetCurrentMail(), nullptr);
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_EQ(view_.Label(PaneLabel::Object), "") << "the reading pane is emptied";
    EXPECT_TRUE(view_.body.empty());
    EXPECT_TRUE(view_.attachments.empty());
    EXPECT_FALSE(view_.panels[ToolbarPanel::Reply]);
    EXPECT_FALSE(view_.panels[ToolbarPanel::Delete]);
}

// A mail that copies another's date, sender and part names is another mail: deleting it takes its own
// row and files, and the genuine mail still opens offline.
TEST_F(OnlineMailViewTest, DeletingAForgeryLeavesTheMailItCopies) {
    const MimeMessage genuine = Mail(peers_.alice, {peers_.grace}, "genuine", 1);
    MimeMessage forgery = genuine;
    const MimeMessage other = Mail(peers_.alice, {peers_.grace}, "forged", 1);
    for (size_t i = 0; i < forgery.parts.size(); ++i) forgery.parts[i].data = other.parts[i].data;
    forgery.messageId.clear();
    Send(genuine);
    Send(forgery);
    WaitForDelivery();
    presenter_.PanelRefreshClick();
    ASSERT_EQ(stores_.inbox.Count(peers_.grace), 2);

    presenter_.ListViewEmailClick(RowOf("forged"));
    presenter_.PanelDeleteClick();
    EXPECT_EQ(Subjects(), std::vector<std::string>{"genuine"});
    ASSERT_EQ(stores_.inbox.Count(peers_.grace), 1);
    const auto kept = stores_.inbox.Load(0, peers_.grace, kSalt);
    EXPECT_EQ(kept->GetSubject(), "genuine") << kept->GetErrorMessage();
    ASSERT_EQ(kept->GetAttachments().size(), 1u);
    EXPECT_EQ(juvtest::ReadFile(stores_.inbox.GetFolder(*kept) + kept->GetAttachments()[0]), genuine.parts[1].data);
}

}  // namespace JUV_TEST_FILE
