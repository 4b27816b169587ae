/*
 * Fills a main window through its own display methods with fixed data: an accounts tree of two
 * accounts and three folders, a mail list from a constant table and, for the INBOX, a reading pane
 * with labels, body and an attached file. Nothing touches a store or a server. Every text but the
 * fixed addresses, subjects and dates goes through Say or the current language, so the same calls
 * give each language's picture.
 */
#include "MainFormFixture.h"

#include <QFrame>
#include <QPushButton>

#include "mail/MailList.h"
#include "services/Language.h"
#include "ui/JUV_Main.h"

using juv::MailFolder;
using juv::PaneLabel;
using juv::Text;

namespace {

// One row of a fixed list; date is already the text the list shows.
struct Mail {
    bool attachment;
    const char* correspondent;
    const char* subject;
    const char* date;
    bool read;
};

constexpr Mail kInbox[] = {
    {true, "bob@example.test", "Quarterly figures", "14/03/2024 09:15:02", false},
    {false, "carol@example.test", "Lunch on Friday?", "13/03/2024 18:42:10", true},
    {true, "dave@example.test", "Signed contract", "11/03/2024 11:03:57", true},
    {false, "erin@example.test", "Re: Project planning", "08/03/2024 16:20:31", true},
};

// Recipients keep the trailing "; " separator, as in the reading pane's To and CC labels.
constexpr Mail kSent[] = {
    {false, "bob@example.test; ", "Re: Quarterly figures", "14/03/2024 10:02:45", true},
    {true, "carol@example.test; dave@example.test; ", "Minutes of the board", "12/03/2024 17:30:00", true},
};

void FillTree(juv::TMainForm& window, MailFolder open) {
    juv::AccountsTree tree;
    tree.rootText = Say(Text::accountsNode);
    // The "(1)" on the first account matches the single unread row in kInbox.
    tree.accounts = {{"alice@example.test", "alice@example.test (1)"}, {"alice@work.example", "alice@work.example"}};
    tree.folders = {{MailFolder::Inbox, Say(Text::inboxFolder)},
                    {MailFolder::Sent, Say(Text::sentFolder)},
                    {MailFolder::Drafts, Say(Text::draftsFolder)}};
    tree.open = {"alice@example.test", open};
    window.ShowAccountsTree(tree);
}

template <size_t kCount>
void FillMailList(juv::TMainForm& window, const Mail (&mails)[kCount], Text caption) {
    juv::MailList list;
    list.Reset(Say(caption));
    // UIDs count down from the row count, so the first, newest row has the highest: 4, 3, 2, 1 for
    // the INBOX.
    uint32_t uid = kCount;
    for (const Mail& mail : mails)
        list.rows.push_back({mail.attachment ? std::string(juv::kAttachmentMark) : std::string(), mail.correspondent,
                             mail.subject, mail.date, mail.read, "", uid--, 1, 0, "alice@example.test",
                             juv::MailSource::Server});
    window.ShowMailList(list);
}

void FillReadingPane(juv::TMainForm& window) {
    const juv::TLanguage& language = juv::CurrentLanguage();
    window.ShowPaneLabel(PaneLabel::From, Say(Text::fromLabel) + "bob@example.test");
    window.ShowPaneLabel(PaneLabel::To, Say(Text::toLabel) + "alice@example.test; ");
    window.ShowPaneLabel(PaneLabel::CC, Say(Text::ccLabel) + "carol@example.test; ");
    window.ShowPaneLabel(PaneLabel::Object, Say(Text::objectLabel) + "Quarterly figures");
    window.ShowPaneLabel(PaneLabel::Date, Say(Text::sentOnLabel) + "14/03/2024 09:15:02");
    // Indices 3, 2 and 4 into the language's lists, the same triple the reply picture puts in its
    // ComposeLabels.
    window.ShowPaneLabel(PaneLabel::Department, language.GetLabel(juv::LabelList::Department, 3));
    window.ShowPaneLabel(PaneLabel::Domain, language.GetLabel(juv::LabelList::Domain, 2));
    window.ShowPaneLabel(PaneLabel::Classification, language.GetLabel(juv::LabelList::Classification, 4));
    window.ShowBody({"Hello Alice,", "", "Please find the figures of the first quarter attached.",
                     "The totals are on the second sheet.", "", "Best regards,", "Bob"});
    window.ShowAttachments({"PJ_6F1C2A9B0D3E4F5A6B7C8D9E140320240915020.txt.jvf"});
    for (const juv::ToolbarPanel panel :
         {juv::ToolbarPanel::Reply, juv::ToolbarPanel::ReplyAll, juv::ToolbarPanel::Forward, juv::ToolbarPanel::Delete})
        window.SetPanelVisible(panel, true);
    window.ListViewEmail->setCurrentItem(window.ListViewEmail->topLevelItem(1));
}

}  // namespace

void FillMainFormFixture(juv::TMainForm& window, MainFormFolder folder) {
    // Sent shows only the tree and the list: no reading pane, both paging buttons off.
    if (folder == MainFormFolder::Sent) {
        FillTree(window, MailFolder::Sent);
        FillMailList(window, kSent, Text::toLabel);
        window.SetPagingButtons(false, false);
        return;
    }
    FillTree(window, MailFolder::Inbox);
    FillMailList(window, kInbox, Text::fromLabel);
    FillReadingPane(window);
    window.SetPagingButtons(false, true);
}
