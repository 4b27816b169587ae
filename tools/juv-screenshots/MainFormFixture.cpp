#include "MainFormFixture.h"

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "services/Language.h"
#include "ui/AttachmentMarkDelegate.h"
#include "ui/JUV_Main.h"
#include "ui/QtText.h"

using juv::LanguageText;
using juv::Text;

namespace {

struct Mail {
    bool attachment;
    const char* from;
    const char* subject;
    const char* date;
    bool read;
};

constexpr Mail kMails[] = {
    {true, "bob@example.test", "Quarterly figures", "14/03/2024 09:15:02", false},
    {false, "carol@example.test", "Lunch on Friday?", "13/03/2024 18:42:10", true},
    {true, "dave@example.test", "Signed contract", "11/03/2024 11:03:57", true},
    {false, "erin@example.test", "Re: Project planning", "08/03/2024 16:20:31", true},
};

void FillTree(QTreeWidget* tree) {
    auto* root = new QTreeWidgetItem(tree, {LanguageText(Text::accountsNode)});
    auto* account = new QTreeWidgetItem(root, {QStringLiteral("alice@example.test")});
    for (const Text folder : {Text::inboxFolder, Text::sentFolder, Text::draftsFolder})
        new QTreeWidgetItem(account, {LanguageText(folder)});
    tree->expandAll();
    tree->setCurrentItem(account->child(0));
}

void FillMailList(QTreeWidget* list) {
    int number = 0;
    for (const Mail& mail : kMails) {
        auto* row = new QTreeWidgetItem(list);
        row->setText(juv::kMarkColumn, mail.attachment ? juv::PaperClipMark() : QString());
        row->setText(juv::kFromColumn, QString::fromUtf8(mail.from));
        row->setText(juv::kSubjectColumn, QString::fromUtf8(mail.subject));
        row->setText(juv::kDateColumn, QString::fromUtf8(mail.date));
        row->setText(juv::kNumberColumn, QString::number(++number));
        row->setText(juv::kReadColumn, mail.read ? QStringLiteral("1") : QStringLiteral("0"));
        QFont font = row->font(juv::kFromColumn);
        font.setBold(!mail.read);
        for (int column = 0; column < juv::kMailListColumns; ++column) row->setFont(column, font);
    }
    list->setCurrentItem(list->topLevelItem(0));
}

void FillReadingPane(juv::TMainForm& window) {
    const juv::TLanguage& language = juv::CurrentLanguage();
    const auto line = [](Text label, const char* value) { return LanguageText(label) + QString::fromUtf8(value); };
    window.LabelFrom->setText(line(Text::fromLabel, "bob@example.test"));
    window.LabelTo->setText(line(Text::toLabel, "alice@example.test; "));
    window.LabelCC->setText(line(Text::ccLabel, "carol@example.test; "));
    window.LabelObject->setText(line(Text::objectLabel, "Quarterly figures"));
    window.LabelDate->setText(line(Text::receivedOnLabel, "14/03/2024 09:15:02"));
    window.LabelDepartment->setText(juv::ToQt(language.GetLabel(juv::LabelList::Department, 3)));
    window.LabelDomain->setText(juv::ToQt(language.GetLabel(juv::LabelList::Domain, 2)));
    window.LabelClassification->setText(juv::ToQt(language.GetLabel(juv::LabelList::Classification, 4)));
    window.MemoBody->setPlainText(QStringLiteral(
        "Hello Alice,\n\nPlease find the figures of the first quarter attached.\nThe totals are on the second "
        "sheet.\n\nBest regards,\nBob"));
    new QTreeWidgetItem(window.ListViewAttachments, {QStringLiteral("figures-Q1.xlsx")});
    for (QFrame* panel : {window.PanelReply, window.PanelReplyAll, window.PanelForward, window.PanelDelete})
        panel->show();
    window.ButtonMore->setEnabled(true);
}

}  // namespace

void FillMainFormFixture(juv::TMainForm& window) {
    FillTree(window.TreeViewAccounts);
    FillMailList(window.ListViewEmail);
    FillReadingPane(window);
}
