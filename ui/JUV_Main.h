// The main window: the toolbar, the side menu, the accounts tree, the mail list with its paging
// buttons, the reading pane with the attachment list, the progress bar and the cover panel, each
// control named as the other windows and the workers know it. Its handlers live in MainFormPresenter.
#pragma once

#include <QMainWindow>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <optional>

#include "mail/CheckNewEmailThread.h"
#include "services/Parameters.h"
#include "services/Style.h"
#include "ui/Pictures.h"
#include "ui/ServerWaitPanel.h"
#include "ui/presenters/CoverPanel.h"
#include "ui/presenters/DesktopShell.h"
#include "ui/presenters/DialogHost.h"
#include "ui/presenters/MailViewPresenter.h"
#include "ui/presenters/MainFormPresenter.h"
#include "ui/presenters/MainFormStartUp.h"
#include "ui/presenters/UserDialogs.h"

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace juv {

class CategoryButtons;
class ClickableLabel;

class TMainForm : public QMainWindow,
                  public MainFormView,
                  public MailView,
                  public StyledWindow,
                  public CoverPanel,
                  public StartUpView,
                  public NewMailNotifier {
    Q_OBJECT
public:
    // Applies the language and the style: English and "Windows" on a first run, else those of the
    // settings file, a style this build does not carry giving way to "Windows". The window becomes
    // MainForm and the style object's window until it is destroyed.
    TMainForm(TParameters& parameters, DialogHost& dialogs, UserDialogs& userDialogs, DesktopShell& shell);
    ~TMainForm() override;

    MainFormPresenter& Presenter() { return presenter_; }
    // The mail view works once the window is given the run's mail objects (which must outlive it) and
    // the connectivity probe; until then its controls do nothing.
    void AttachMail(MailContext& context, std::function<bool()> online);
    // The mail view goes, before the run's mail objects do.
    void DetachMail() { mailView_.reset(); }
    // Null before AttachMail.
    MailViewPresenter* MailViewHandlers() override { return mailView_.get(); }
    // Enter in the search box: the search dialog, modally; then a repaint.
    void SearchBox1InvokeSearch();
    // The start-up sequence, run from the event loop after a show that asks for it.
    void SetStartUp(std::function<void()> startUp) { startUp_ = std::move(startUp); }
    // What follows once the window has closed: the run's end.
    void SetOnClosed(std::function<void()> onClosed) { onClosed_ = std::move(onClosed); }

    void ScaleMenu() override;
    void ApplyLanguageTexts() override;
    bool IsSideMenuOpen() const override;
    void SetSideMenuOpen(bool open) override;
    // Nothing before AttachMail.
    void FillAccountsTree() override;
    void SkipStartUpOnNextShow() override;
    void ShowIconSet(int iconSet) override;
    // PanelToHide over the window's content, or hidden.
    void SetCovered(bool covered) override;

    void ShowAccountsTree(const AccountsTree& tree) override;
    void ShowMailList(const MailList& list) override;
    void ShowRowRead(size_t row) override;
    void SetPagingButtons(bool lessEnabled, bool moreEnabled) override;
    void SetProgress(int position) override;
    void ShowPaneLabel(PaneLabel label, const std::optional<std::string>& text) override;
    void ShowAttachments(const std::vector<std::string>& entries) override;
    void ShowBody(const std::vector<std::string>& lines) override;
    void SetPanelVisible(ToolbarPanel panel, bool visible) override;
    void SetBusyCursor(bool busy) override;
    void SettleAfterFolderChange() override;
    void ShowSaveOrOpen(const AttachmentFile& file) override;
    ServerWait& Waiting() override { return *PanelWaiting; }
    void TerminateApplication() override;
    void CloseWindow() override;
    void ShowLicenceChoices(bool visible) override;
    void ShowAddAccount() override;
    // NotificationCenter1: the new-mail worker's desktop notice, through the system tray when it exists.
    void Notify(const std::string& name, const std::string& title, const std::string& body) override;
    void SetCurrentFolder(const std::string& folder) override;

    QTreeWidget* ListViewEmail;
    QTreeWidget* ListViewAttachments;
    QTreeWidget* TreeViewAccounts;
    QPlainTextEdit* MemoBody;
    QLabel* LabelFrom;
    QLabel* LabelTo;
    QLabel* LabelCC;
    QLabel* LabelObject;
    QLabel* LabelDate;
    QLabel* LabelDepartment;
    QLabel* LabelDomain;
    QLabel* LabelClassification;
    // Above the progress bar while the listings wait on the server.
    ServerWaitPanel* PanelWaiting;
    QProgressBar* ProgressBar1;
    QPushButton* ButtonMore;
    QPushButton* ButtonLess;
    QFrame* PanelNew;
    QFrame* PanelRefresh;
    QFrame* PanelReply;
    QFrame* PanelReplyAll;
    QFrame* PanelForward;
    QFrame* PanelDelete;
    QFrame* PanelModify;
    ClickableLabel* LabelNew;
    ClickableLabel* LabelRefresh;
    ClickableLabel* LabelReply;
    ClickableLabel* LabelReplyAll;
    ClickableLabel* LabelForward;
    ClickableLabel* LabelDelete;
    ClickableLabel* LabelModify;
    ClickableLabel* ImageNew;
    ClickableLabel* ImageRefresh;
    ClickableLabel* ImageReply;
    ClickableLabel* ImageReplyAll;
    ClickableLabel* ImageForward;
    ClickableLabel* ImageDelete;
    ClickableLabel* ImageModify;
    ClickableLabel* ImageMenu;
    QLabel* ImageLogo;
    QFrame* SplitView1;
    CategoryButtons* catMenuItems;
    QLineEdit* SearchBox1;
    QWidget* PanelToHide;

    QObject* ActionList1;
    QAction* actLicense;
    QAction* actCarnetAddress;
    QAction* actHelp;
    QAction* actAbout;
    QAction* actChangePassword;
    QAction* actChangeLanguage;
    QAction* actChangeSafetyEmail;
    QAction* actChangeStyle;
    QAction* actSendCert;
    QAction* actAddAccount;
    QAction* actEditAccount;
    QAction* actDeleteAccount;
    QAction* actRevoke;
    QAction* actViewLogs;
    QAction* actExit;

    ImageList ImageListDelete;
    ImageList ImageListRefresh;
    ImageList ImageListForward;
    ImageList ImageListMenu;
    ImageList ImageListPencil;
    ImageList ImageListReply;
    ImageList ImageListReplyAll;

protected:
    void showEvent(QShowEvent* event) override;
    // A close asked while a modal window runs (a dialog, the worker's password prompt) ends that
    // window's loop first, as a cancel would, and waits until it has returned: the run's end must not
    // pull the objects from under it.
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* BuildToolbar();
    QFrame* BuildPanel(const char* name, ClickableLabel*& label, ClickableLabel*& image, const char* labelName,
                       const char* imageName);
    QWidget* BuildSideMenu();
    QWidget* BuildMailList();
    QWidget* BuildReadingPane();
    // The mail list is never narrower than its shown columns with the subject at its smallest, in the
    // style now in use: at the window's smallest width the Date column stays in view.
    void KeepDateInView();
    void BuildActions();
    // Every side-menu action that has a handler is bound here; the others do nothing until theirs is.
    void ConnectMenuActions();
    void ApplyStartLanguageAndStyle(TParameters& parameters);
    // The mail view's controls, bound to its handlers. A click on a list or the tree is handled once
    // the toolkit is done with it, since the handler rebuilds what was clicked.
    void ConnectMailView();
    void Later(std::function<void(MailViewPresenter&)> handler);
    // The menu open closes, and the modal window is hidden as a cancel that asks nothing (its own
    // close might ask first): its loop returns, so that a close put off for it can follow.
    static void EndModalWindows();
    static std::optional<size_t> SelectedRow(const QTreeWidget* list);
    // The node under the click, once the click selected it: none for a click beside the nodes.
    std::optional<TreeNode> NodeAt(const QPoint& position) const;
    static QTreeWidgetItem* OpenNode(QTreeWidgetItem* root, const TreeNode& open);
    QLabel* PaneLabelWidget(PaneLabel label) const;
    // The tree, once filled, and the mail shown, in the language now current.
    void ApplyMailViewTexts();

    UserDialogs& userDialogs_;
    DialogHost& dialogs_;
    MainFormPresenter presenter_;
    std::unique_ptr<MailViewPresenter> mailView_;
    // The correspondent column's caption: "From: " until a listing names it.
    Text listCorrespondent_ = Text::fromLabel;
    std::function<void()> startUp_;
    std::function<void()> onClosed_;
    QSystemTrayIcon* notificationCenter_ = nullptr;
    bool closePending_ = false;
};

// The main window of the run; null before it is built and after it is destroyed. Kept as the run's
// well-known reference to its window; the program itself hands the window on instead of reading this.
extern TMainForm* MainForm;

}  // namespace juv
