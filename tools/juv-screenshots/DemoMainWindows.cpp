/*
 * Logs each demo user in over the running demo's data, opens the INBOX through the window's
 * mail-view presenter, selects a mail and grabs the main window once per language into PNG files.
 * RenderDemoMainWindows drives two users, RenderUser two languages per user, and RenderWindow one
 * fresh window per language, detached from the mail before the next. The style manager is
 * installed for the run and removed at its end, and each user's chosen language is put back after
 * its pictures.
 */
#include "DemoMainWindows.h"

#include <QApplication>
#include <QTreeWidget>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <utility>
#include <vector>

#include "DemoFolder.h"
#include "DemoPeers.h"
#include "DemoUser.h"
#include "services/Language.h"
#include "services/Style.h"
#include "ui/FormDialogHost.h"
#include "ui/JUV_Main.h"
#include "ui/QtDesktopShell.h"
#include "ui/QtStyleManager.h"
#include "ui/QtUserDialogs.h"

namespace {

// As the user leaves the window after a click on the INBOX and one on its newest mail with an attached
// file (else its newest mail).
void OpenNewestMail(juv::TMainForm& window, const std::string& address) {
    juv::MailViewPresenter& mail = *window.MailViewHandlers();
    mail.FillAccountsTree();
    mail.TreeViewAccountsClick(juv::TreeNode{address, juv::MailFolder::Inbox});
    // Each level may be missing: topLevelItem() and child() answer null then.
    const QTreeWidgetItem* root = window.TreeViewAccounts->topLevelItem(0);
    const QTreeWidgetItem* account = root != nullptr ? root->child(0) : nullptr;
    if (QTreeWidgetItem* inbox = account != nullptr ? account->child(0) : nullptr)
        window.TreeViewAccounts->setCurrentItem(inbox);
    const std::vector<juv::MailListRow>& rows = mail.Rows().rows;
    if (rows.empty()) return;
    const auto attached = std::find_if(rows.begin(), rows.end(),
                                       [](const juv::MailListRow& row) { return !row.attachmentMark.empty(); });
    // The first row with a paper clip wins, else row 0: clips on rows 2 and 3 give 2.
    const int row = attached == rows.end() ? 0 : static_cast<int>(attached - rows.begin());
    mail.ListViewEmailClick(static_cast<size_t>(row));
    // Mirrors the presenter's choice in the list widget so the row shows highlighted.
    window.ListViewEmail->setCurrentItem(window.ListViewEmail->topLevelItem(row));
}

bool RenderWindow(juvdemo::DemoUser& user, const juvdemo::DemoMailbox& mailbox, const QString& path) {
    juv::QtUserDialogs userDialogs;
    juv::QtDesktopShell shell;
    juv::FormDialogHost dialogs;
    juv::TMainForm window(user.Parameters(), dialogs, userDialogs, shell);
    window.AttachMail(user.Context(), [] { return true; });
    window.resize(1180, 720);
    window.show();
    OpenNewestMail(window, mailbox.address);
    // Texts set while showing ask for new layouts, which ask their parents in turn, one round each.
    for (int round = 0; round < 10; ++round) QApplication::processEvents();
    const bool saved = window.grab().save(path);
    window.close();
    // Detached while the window still exists, so the next language attaches the context to a new
    // window.
    window.DetachMail();
    return saved;
}

// The user's window in each language, then the language the user chose put back.
bool RenderUser(const std::string& demoFolder, const juvdemo::DemoMailbox& mailbox, const QString& pathStem) {
    juvdemo::DemoUser user(juvdemo::UserFolder(demoFolder, mailbox), mailbox, juvdemo::PatientTimeouts());
    user.Login(juvdemo::DemoPassword());
    const int32_t chosen = user.Parameters().GetLanguage();
    bool saved = true;
    for (const auto& [language, suffix] :
         {std::pair{juv::kLanguageEnglish, "en"}, std::pair{juv::kLanguageFrench, "fr"}}) {
        user.Parameters().SetLanguage(language);
        // With && saved last, a failure stays recorded while the other language is still drawn;
        // with saved first, a false would skip the render.
        saved = RenderWindow(user, mailbox, pathStem + QString::fromLatin1(suffix) + QStringLiteral(".png")) && saved;
    }
    // The pictures leave the user's language setting as they found it.
    user.Parameters().SetLanguage(chosen);
    return saved;
}

}  // namespace

int RenderDemoMainWindows(const std::string& demoFolder, const std::string& peersFile, const QString& folder) {
    juv::QtStyleManager styles;
    juv::AppStyle().SetManager(&styles);
    int failures = 0;
    try {
        // Absolute so the user folders resolve alike whatever the working directory.
        const std::string demo = std::filesystem::absolute(demoFolder).string();
        const juvdemo::DemoPeers peers = juvdemo::ReadPeersFile(peersFile);
        // Pointers avoid copying the mailboxes; the name becomes part of the stem, giving
        // <folder>/TMainForm-<name>-en.png.
        for (const auto& [name, mailbox] : {std::pair{"alice", &peers.alice}, std::pair{"bob", &peers.bob}}) {
            const QString path = QStringLiteral("%1/TMainForm-%2-").arg(folder, QString::fromLatin1(name));
            if (!RenderUser(demo, *mailbox, path)) {
                std::fprintf(stderr, "cannot write %s*.png\n", qPrintable(path));
                ++failures;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "juv-screenshots --demo: %s\n", e.what());
        ++failures;
    }
    // Removed before styles goes out of scope.
    juv::AppStyle().SetManager(nullptr);
    return failures == 0 ? 0 : 1;
}
