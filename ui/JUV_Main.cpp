/*
 * Builds and drives the program's main mail window: a toolbar of clickable panels and a search
 * box, a side menu of actions, the accounts tree, the mail list with paging buttons, the reading
 * pane, a waiting panel, a progress bar and a covering panel. The constructor first builds every
 * widget and action, then connects them. Menu actions call MainFormPresenter directly. Clicks on
 * mail controls are queued through Later to the MailViewPresenter that AttachMail creates, and are
 * dropped while none exists. Both presenters call back through the Show and Set methods to fill
 * the widgets. Showing the window can queue a start-up sequence, and closing waits until modal
 * windows have ended.
 */
#include "ui/JUV_Main.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <utility>

#include "platform/Exception.h"
#include "services/Language.h"
#include "ui/AttachmentMarkDelegate.h"
#include "ui/CategoryButtons.h"
#include "ui/ClickableLabel.h"
#include "ui/Licence.h"
#include "ui/NamedWidget.h"
#include "ui/NewMessage.h"
#include "ui/QtText.h"
#include "ui/QtTranslations.h"
#include "ui/SaveOrOpen.h"
#include "ui/presenters/SlotGuard.h"

namespace juv {

// The constructor sets this and the destructor clears it, but only while it still points at the
// window being destroyed, so a newer window's pointer is kept.
TMainForm* MainForm = nullptr;

namespace {

// Pixel size for the toolbar pictures and the logo. Pictures are scaled down or up to fit this
// square.
constexpr int kShownPictureSize = 36;
// The search box's width while the toolbar has room, and the narrowest it gets before the window would
// widen.
constexpr int kSearchBoxWidth = 220;
constexpr int kSearchBoxNarrowest = 140;
// KeepDateInView sums these fixed column widths to work out the list's minimum width.
constexpr int kMarkColumnWidth = 30;
constexpr int kFromColumnWidth = 220;
constexpr int kDateColumnWidth = 150;
// ApplyLanguageTexts captions the side-menu categories by these numbers. BuildSideMenu adds the
// main category first and the accounts category second.
constexpr int kMenuMain = 0;
constexpr int kMenuAccounts = 1;
// Item data roles on every accounts-tree item: the account's address, and the folder as an int.
// NodeAt and OpenNode read them back.
constexpr int kAddressRole = Qt::UserRole;
constexpr int kFolderRole = Qt::UserRole + 1;
// SettleAfterFolderChange blocks the GUI thread for this many milliseconds after repainting.
constexpr unsigned long kFolderChangePauseMs = 200;

// Reading-pane header label. It shows plain text, so mail content appears exactly as written, and
// the mouse can select it for copying.
QLabel* ReadingLabel(const char* name) {
    QLabel* label = Named(new QLabel, name);
    label->setTextFormat(Qt::PlainText);  // mail data, never markup
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Flat list with no root decoration, uniform rows, no editing and whole-row selection. It is used
// for both the mail list and the attachments list.
QTreeWidget* ListView(const char* name, int columns) {
    QTreeWidget* view = Named(new QTreeWidget, name);
    view->setColumnCount(columns);
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    return view;
}

}  // namespace

// References are stored before the presenter is built from them. The image lists are drawn before
// any picture label exists, because ShowIconSet reads them once the toolbar is built.
TMainForm::TMainForm(TParameters& parameters, DialogHost& dialogs, UserDialogs& userDialogs, DesktopShell& shell)
    : userDialogs_(userDialogs), dialogs_(dialogs), presenter_(*this, dialogs, shell, userDialogs, parameters) {
    MainForm = this;
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Juvelane"));
    setWindowIcon(ProgramIcon());
    ImageListDelete = DrawImageList(ToolbarPicture::Delete);
    ImageListRefresh = DrawImageList(ToolbarPicture::Refresh);
    ImageListForward = DrawImageList(ToolbarPicture::Forward);
    ImageListMenu = DrawImageList(ToolbarPicture::Menu);
    ImageListPencil = DrawImageList(ToolbarPicture::Pencil);
    ImageListReply = DrawImageList(ToolbarPicture::Reply);
    ImageListReplyAll = DrawImageList(ToolbarPicture::ReplyAll);
    // The actions must exist before BuildSideMenu puts them in the menu and before
    // ConnectMenuActions binds them.
    BuildActions();

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(BuildToolbar());
    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    body->addWidget(BuildSideMenu());
    auto* mail = new QSplitter(Qt::Vertical);
    mail->addWidget(BuildMailList());
    mail->addWidget(BuildReadingPane());
    mail->setStretchFactor(1, 1);
    auto* panes = new QSplitter(Qt::Horizontal);
    TreeViewAccounts = Named(new QTreeWidget, "TreeViewAccounts");
    TreeViewAccounts->setHeaderHidden(true);
    TreeViewAccounts->setIndentation(10);
    TreeViewAccounts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    panes->addWidget(TreeViewAccounts);
    panes->addWidget(mail);
    panes->setStretchFactor(1, 1);
    panes->setSizes({220, 800});
    body->addWidget(panes, 1);
    layout->addLayout(body, 1);
    // The waiting panel sits below the panes and above the progress bar, all inside the central
    // widget's vertical layout.
    PanelWaiting = new ServerWaitPanel(*this, ServerWaitPanel::Closing::ClosesTheWindow);
    PanelWaiting->layout()->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(PanelWaiting);
    ProgressBar1 = Named(new QProgressBar, "ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setFixedHeight(12);
    layout->addWidget(ProgressBar1);
    // Covers the whole client area, above everything else, when the password session ends.
    PanelToHide = Named(new QWidget(central), "PanelToHide");
    PanelToHide->setAutoFillBackground(true);
    PanelToHide->hide();
    // PanelToHide is a plain child outside every layout. The filter resizes it to the central
    // widget's whole area on each resize, so it stays a full cover.
    central->installEventFilter(this);
    setCentralWidget(central);

    ConnectMenuActions();
    ConnectMailView();
    AppStyle().SetWindow(this);
    // Runs after BuildToolbar, because it sets pixmaps on the image labels. Icon set 0 is the
    // first picture in each image list.
    ShowIconSet(0);
    ApplyStartLanguageAndStyle(parameters);
    SetSideMenuOpen(false);
    // showEvent reads this flag before FormShow. While it is true and a start-up sequence is set,
    // the show queues that sequence. SkipStartUpOnNextShow clears the flag.
    presenter_.initialiseOnShow = true;
}

TMainForm::~TMainForm() {
    // The mail presenter is released first, while the widgets it fills still exist. Child widgets
    // are deleted later, by the base class destructor.
    mailView_.reset();
    AppStyle().SetWindow(nullptr);
    if (MainForm == this) MainForm = nullptr;
}

// A first run always gets the "Windows" style. Later runs restore the stored one.
void TMainForm::ApplyStartLanguageAndStyle(TParameters& parameters) {
    ApplyStartLanguage(parameters);
    if (parameters.IsFirstRun())
        AppStyle().SetStyle("Windows");
    else
        ApplyStoredStyle(parameters);
}

// Every action is parented to the ActionList1 object, so all of them are deleted with the form.
// Only actExit gets a shortcut, Ctrl+X.
void TMainForm::BuildActions() {
    ActionList1 = Named(new QObject(this), "ActionList1");
    const auto action = [this](const char* name) { return Named(new QAction(ActionList1), name); };
    actLicense = action("actLicense");
    actCarnetAddress = action("actCarnetAddress");
    actHelp = action("actHelp");
    actAbout = action("actAbout");
    actChangePassword = action("actChangePassword");
    actChangeLanguage = action("actChangeLanguage");
    actChangeSafetyEmail = action("actChangeSafetyEmail");
    actChangeStyle = action("actChangeStyle");
    actSendCert = action("actSendCert");
    actAddAccount = action("actAddAccount");
    actEditAccount = action("actEditAccount");
    actDeleteAccount = action("actDeleteAccount");
    actRevoke = action("actRevoke");
    actViewLogs = action("actViewLogs");
    actExit = action("actExit");
    actExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
}

void TMainForm::ConnectMenuActions() {
    // Binds an action's triggered signal to a presenter member function through a pointer to
    // member. The call is wrapped by Guarded together with the user dialogs.
    const auto bind = [this](QAction* action, void (MainFormPresenter::*handler)()) {
        connect(action, &QAction::triggered, this, Guarded(userDialogs_, [this, handler] { (presenter_.*handler)(); }));
    };
    bind(actLicense, &MainFormPresenter::actLicenseExecute);
    bind(actHelp, &MainFormPresenter::actHelpExecute);
    bind(actAbout, &MainFormPresenter::actAboutExecute);
    bind(actChangeLanguage, &MainFormPresenter::actChangeLanguageExecute);
    bind(actChangeStyle, &MainFormPresenter::actChangeStyleExecute);
    bind(actAddAccount, &MainFormPresenter::actAddAccountExecute);
    bind(actEditAccount, &MainFormPresenter::actEditAccountExecute);
    bind(actDeleteAccount, &MainFormPresenter::actDeleteAccountExecute);
    bind(actCarnetAddress, &MainFormPresenter::actCarnetAddressExecute);
    bind(actSendCert, &MainFormPresenter::actSendCertExecute);
    bind(actRevoke, &MainFormPresenter::actRevokeExecute);
    bind(actChangePassword, &MainFormPresenter::actChangePasswordExecute);
    bind(actChangeSafetyEmail, &MainFormPresenter::actChangeSafetyEmailExecute);
}

// A picture above a caption, both clickable and centred. The two labels come back through the
// reference parameters, so the caller's members are set directly.
QFrame* TMainForm::BuildPanel(const char* name, ClickableLabel*& label, ClickableLabel*& image, const char* labelName,
                              const char* imageName) {
    QFrame* panel = Named(new QFrame, name);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(6, 4, 6, 2);
    layout->setSpacing(1);
    image = Named(new ClickableLabel, imageName);
    image->setAlignment(Qt::AlignCenter);
    label = Named(new ClickableLabel, labelName);
    label->setAlignment(Qt::AlignCenter);
    // A caption of several words wraps rather than widen the window.
    label->setWordWrap(true);
    layout->addWidget(image);
    layout->addWidget(label);
    return panel;
}

QWidget* TMainForm::BuildToolbar() {
    auto* toolbar = new QWidget;
    auto* layout = new QHBoxLayout(toolbar);
    layout->setContentsMargins(4, 2, 8, 2);
    ImageMenu = Named(new ClickableLabel, "ImageMenu");
    ImageMenu->setAlignment(Qt::AlignCenter);
    connect(ImageMenu, &ClickableLabel::clicked, this, Guarded(userDialogs_, [this] { presenter_.ImageMenuClick(); }));
    layout->addWidget(ImageMenu);
    layout->addSpacing(12);
    PanelNew = BuildPanel("PanelNew", LabelNew, ImageNew, "LabelNew", "ImageNew");
    PanelRefresh = BuildPanel("PanelRefresh", LabelRefresh, ImageRefresh, "LabelRefresh", "ImageRefresh");
    PanelReply = BuildPanel("PanelReply", LabelReply, ImageReply, "LabelReply", "ImageReply");
    PanelReplyAll = BuildPanel("PanelReplyAll", LabelReplyAll, ImageReplyAll, "LabelReplyAll", "ImageReplyAll");
    PanelForward = BuildPanel("PanelForward", LabelForward, ImageForward, "LabelForward", "ImageForward");
    PanelDelete = BuildPanel("PanelDelete", LabelDelete, ImageDelete, "LabelDelete", "ImageDelete");
    PanelModify = BuildPanel("PanelModify", LabelModify, ImageModify, "LabelModify", "ImageModify");
    // The layout order puts Refresh first, even though New was built first.
    for (QFrame* panel : {PanelRefresh, PanelNew, PanelReply, PanelReplyAll, PanelForward, PanelDelete, PanelModify})
        layout->addWidget(panel);
    // Shown once a mail is selected.
    for (QFrame* panel : {PanelReply, PanelReplyAll, PanelForward, PanelDelete, PanelModify}) panel->hide();
    layout->addStretch();
    SearchBox1 = Named(new QLineEdit, "SearchBox1");
    SearchBox1->setClearButtonEnabled(true);
    SearchBox1->setMinimumWidth(kSearchBoxNarrowest);
    SearchBox1->setMaximumWidth(kSearchBoxWidth);
    // The box takes the room first, up to its width; the rest goes to the stretch.
    layout->addWidget(SearchBox1, 1);
    layout->addSpacing(12);
    ImageLogo = Named(new QLabel, "ImageLogo");
    // The logo is the program icon at the same 36-pixel size as the toolbar pictures.
    ImageLogo->setPixmap(ProgramIcon().pixmap(kShownPictureSize, kShownPictureSize));
    layout->addWidget(ImageLogo);
    return toolbar;
}

QWidget* TMainForm::BuildSideMenu() {
    SplitView1 = Named(new QFrame, "SplitView1");
    SplitView1->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(SplitView1);
    layout->setContentsMargins(0, 0, 0, 0);
    catMenuItems = Named(new CategoryButtons, "catMenuItems");
    const int main = catMenuItems->AddCategory(false);
    for (QAction* action : {actLicense, actCarnetAddress, actHelp, actAbout, actChangePassword, actChangeLanguage,
                            actChangeSafetyEmail, actChangeStyle})
        catMenuItems->AddButton(main, action);
    const int accounts = catMenuItems->AddCategory(true);
    for (QAction* action : {actSendCert, actAddAccount, actEditAccount, actDeleteAccount, actRevoke})
        catMenuItems->AddButton(accounts, action);
    layout->addWidget(catMenuItems);
    return SplitView1;
}

QWidget* TMainForm::BuildMailList() {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    ListViewEmail = ListView("ListViewEmail", kMailListColumns);
    // One empty header text per column. ApplyLanguageTexts fills the visible ones later.
    ListViewEmail->setHeaderLabels(QStringList(kMailListColumns, QString()));
    ListViewEmail->setItemDelegateForColumn(kMarkColumn, new AttachmentMarkDelegate(ListViewEmail));
    ListViewEmail->setAllColumnsShowFocus(true);
    // The last section does not stretch, so the subject column takes the spare width and the date
    // keeps its fixed width at the right edge.
    ListViewEmail->header()->setStretchLastSection(false);
    ListViewEmail->header()->setSectionResizeMode(kSubjectColumn, QHeaderView::Stretch);
    ListViewEmail->setColumnWidth(kMarkColumn, kMarkColumnWidth);
    ListViewEmail->setColumnWidth(kFromColumn, kFromColumnWidth);
    ListViewEmail->setColumnWidth(kDateColumn, kDateColumnWidth);
    // The hidden columns carry data that ShowMailList writes: the mail's number, the read flag "0"
    // or "1", and the stored subject.
    for (const int hidden : {kNumberColumn, kReadColumn, kStoreSubjectColumn}) ListViewEmail->hideColumn(hidden);
    layout->addWidget(ListViewEmail);
    auto* paging = new QHBoxLayout;
    paging->addStretch(1);
    ButtonLess = Named(new QPushButton(QStringLiteral("-")), "ButtonLess");
    ButtonMore = Named(new QPushButton(QStringLiteral("+")), "ButtonMore");
    for (QPushButton* button : {ButtonLess, ButtonMore}) {
        // Both paging buttons stay disabled until SetPagingButtons enables them.
        button->setEnabled(false);
        button->setFixedWidth(32);
        paging->addWidget(button);
    }
    layout->addLayout(paging);
    return box;
}

QWidget* TMainForm::BuildReadingPane() {
    auto* pane = new QWidget;
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(6, 4, 0, 0);
    auto* header = new QGridLayout;
    LabelFrom = ReadingLabel("LabelFrom");
    LabelDate = ReadingLabel("LabelDate");
    LabelTo = ReadingLabel("LabelTo");
    LabelCC = ReadingLabel("LabelCC");
    LabelObject = ReadingLabel("LabelObject");
    QFont bold = LabelObject->font();
    bold.setBold(true);
    LabelObject->setFont(bold);
    LabelDepartment = ReadingLabel("LabelDepartment");
    LabelDomain = ReadingLabel("LabelDomain");
    LabelClassification = ReadingLabel("LabelClassification");
    // First grid row: From spans two columns, with Date right-aligned in the third. To, CC and the
    // subject each span all three columns. The last row splits into department, domain and
    // classification, and the three columns stretch equally.
    header->addWidget(LabelFrom, 0, 0, 1, 2);
    header->addWidget(LabelDate, 0, 2, Qt::AlignRight);
    header->addWidget(LabelTo, 1, 0, 1, 3);
    header->addWidget(LabelCC, 2, 0, 1, 3);
    header->addWidget(LabelObject, 3, 0, 1, 3);
    header->addWidget(LabelDepartment, 4, 0);
    header->addWidget(LabelDomain, 4, 1);
    header->addWidget(LabelClassification, 4, 2);
    header->setColumnStretch(0, 1);
    header->setColumnStretch(1, 1);
    header->setColumnStretch(2, 1);
    layout->addLayout(header);
    auto* content = new QHBoxLayout;
    MemoBody = Named(new QPlainTextEdit, "MemoBody");
    MemoBody->setReadOnly(true);
    ListViewAttachments = ListView("ListViewAttachments", 1);
    ListViewAttachments->setMaximumWidth(220);
    // However narrow the window, the body keeps three parts of the width to the list's one.
    for (QWidget* part : {static_cast<QWidget*>(MemoBody), static_cast<QWidget*>(ListViewAttachments)})
        part->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    content->addWidget(MemoBody, 3);
    content->addWidget(ListViewAttachments, 1);
    layout->addLayout(content, 1);
    return pane;
}

// The button height comes from the screen's DPI and the menu font's point size. The width comes
// from the widest menu text, measured in pixels with the menu font and passed to MenuWidth. The
// side frame and the category buttons are both fixed to that width.
void TMainForm::ScaleMenu() {
    const QFont font = catMenuItems->font();
    const int pixelsPerInch = logicalDpiY();
    catMenuItems->SetButtonHeight(MenuButtonHeight(pixelsPerInch, static_cast<float>(font.pointSizeF())));
    const QFontMetrics metrics(font);
    const int widest = CurrentLanguage().GetMenuTextWidth(
        [&](const std::string& text) { return metrics.horizontalAdvance(ToQt(text)); });
    const int width = MenuWidth(widest, pixelsPerInch);
    SplitView1->setFixedWidth(width);
    catMenuItems->setFixedWidth(width);
}

void TMainForm::ApplyLanguageTexts() {
    const std::pair<int, Text> columns[] = {
        {kFromColumn, Text::fromLabel}, {kSubjectColumn, Text::objectLabel}, {kDateColumn, Text::dateColumn}};
    for (const auto& [column, text] : columns)
        // Once a listing has named the correspondent's column, it keeps the listing's meaning.
        ListViewEmail->headerItem()->setText(column, LanguageText(column == kFromColumn ? listCorrespondent_ : text));
    // The attachments list has a single column, so only header 0 is named.
    ListViewAttachments->headerItem()->setText(0, LanguageText(Text::attachmentsLabel));
    const std::pair<QLabel*, Text> labels[] = {
        {LabelForward, Text::forwardButton},  {LabelDelete, Text::deleteButton}, {LabelModify, Text::editButton},
        {LabelNew, Text::newButton},          {LabelReply, Text::replyButton},   {LabelRefresh, Text::refreshButton},
        {LabelReplyAll, Text::replyAllButton}};
    for (const auto& [label, text] : labels) label->setText(LanguageText(text));
    const std::pair<QAction*, Text> actions[] = {{actCarnetAddress, Text::menuAddressBook},
                                                 {actViewLogs, Text::menuViewLogs},
                                                 {actExit, Text::menuExit},
                                                 {actRevoke, Text::menuRevokeCertificate},
                                                 {actHelp, Text::menuHelp},
                                                 {actAbout, Text::menuAbout},
                                                 {actLicense, Text::menuLicence},
                                                 {actAddAccount, Text::menuAddAccount},
                                                 {actEditAccount, Text::menuEditAccount},
                                                 {actDeleteAccount, Text::menuDeleteAccount},
                                                 {actChangePassword, Text::menuChangePassword},
                                                 {actChangeLanguage, Text::menuChangeLanguage},
                                                 {actChangeStyle, Text::menuChangeStyle},
                                                 {actChangeSafetyEmail, Text::menuChangeRecoveryAddress},
                                                 {actSendCert, Text::menuSendCertificate}};
    for (const auto& [action, text] : actions) action->setText(LanguageText(text));
    // The captions are set by the fixed category numbers kMenuAccounts and kMenuMain, not by the
    // values AddCategory returned.
    catMenuItems->SetCategoryCaption(kMenuAccounts, LanguageText(Text::menuAccountManagement));
    catMenuItems->SetCategoryCaption(kMenuMain, LanguageText(Text::menuMain));
    FollowLanguageInQt();
    // Redraws any mail content already shown, so it too appears in the new language.
    ApplyMailViewTexts();
}

// Refreshes only what is already on screen. The tree is refilled only when it has items, and a
// mail is redisplayed only when one is current. Nothing happens before AttachMail.
void TMainForm::ApplyMailViewTexts() {
    if (!mailView_) return;
    if (TreeViewAccounts->topLevelItemCount() > 0) mailView_->FillAccountsTree();
    if (mailView_->GetCurrentMail() != nullptr) mailView_->DisplayCurrentMail();
}

// The side menu counts as open exactly while its frame is not hidden.
bool TMainForm::IsSideMenuOpen() const { return !SplitView1->isHidden(); }

void TMainForm::SetSideMenuOpen(bool open) { SplitView1->setHidden(!open); }

void TMainForm::FillAccountsTree() {
    if (mailView_) mailView_->FillAccountsTree();
}

void TMainForm::SkipStartUpOnNextShow() { presenter_.initialiseOnShow = false; }

// Raising on each cover keeps the panel above any widget shown since.
void TMainForm::SetCovered(bool covered) {
    PanelToHide->setVisible(covered);
    if (covered) PanelToHide->raise();
}

// The same index picks the picture in every image list. Each picture is scaled to fit 36 by 36
// pixels with its aspect ratio kept, so a 72 by 48 picture becomes 36 by 24.
void TMainForm::ShowIconSet(int iconSet) {
    const auto index = static_cast<size_t>(iconSet);
    const std::pair<ClickableLabel*, const ImageList*> pairs[] = {
        {ImageDelete, &ImageListDelete},
        {ImageRefresh, &ImageListRefresh},
        {ImageForward, &ImageListForward},
        {ImageMenu, &ImageListMenu},
        {ImageNew, &ImageListPencil},
        {ImageReply, &ImageListReply},
        {ImageReplyAll, &ImageListReplyAll},
        // The draft's Edit shows the pencil too, so it follows the look like its neighbours.
        {ImageModify, &ImageListPencil}};
    for (const auto& [image, list] : pairs)
        image->setPixmap(list->at(index).scaled(kShownPictureSize, kShownPictureSize, Qt::KeepAspectRatio,
                                                Qt::SmoothTransformation));
}

// After the base handling, the list's minimum width is set again and FormShow runs on every show
// the program itself causes.
void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Restoring a minimised window is no show of the window's own.
    if (event->spontaneous()) return;
    KeepDateInView();
    // Taken before FormShow runs, so the start-up decision uses the flag as it stood when this
    // show began.
    const bool startUp = presenter_.initialiseOnShow;
    RunGuarded(userDialogs_, [this] { presenter_.FormShow(); });
    // From the event loop, once the window is on screen; the sequence itself runs once per run.
    if (startUp && startUp_) QTimer::singleShot(0, this, Guarded(userDialogs_, [this] { startUp_(); }));
}

// The minimum width fits the mark, From and date columns, plus the header's minimum section size
// for the stretched subject column, plus both frame edges and a scroll bar. With a 20-pixel
// minimum section, the columns need 30 + 220 + 20 + 150 = 420 pixels, so the date column stays in
// view.
void TMainForm::KeepDateInView() {
    const int columns = kMarkColumnWidth + kFromColumnWidth + ListViewEmail->header()->minimumSectionSize() +
                        kDateColumnWidth;
    ListViewEmail->setMinimumWidth(columns + 2 * ListViewEmail->frameWidth() +
                                   ListViewEmail->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
}

// With no modal window and no popup active, the close goes ahead and onClosed_ is called.
// Otherwise the close is ignored, the modal windows are ended, and one timer is started, because
// closePending_ blocks duplicates. Every 100 ms the timer checks for a modal window. Once none is
// left, it deletes itself and calls close() again, which re-enters this method down the first
// path.
void TMainForm::closeEvent(QCloseEvent* event) {
    if (QApplication::activeModalWidget() == nullptr && !QApplication::activePopupWidget()) {
        closePending_ = false;
        QMainWindow::closeEvent(event);
        if (onClosed_) onClosed_();
        return;
    }
    event->ignore();
    EndModalWindows();
    if (closePending_) return;
    closePending_ = true;
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this, poll] {
        // A handler whose dialog returned may show another one: it ends too.
        if (QApplication::activeModalWidget() != nullptr) {
            EndModalWindows();
            return;
        }
        poll->deleteLater();
        closePending_ = false;
        close();
    });
    poll->start(100);
}

void TMainForm::EndModalWindows() {
    // The popup is closed. The modal window is hidden, not closed.
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    if (QWidget* modal = QApplication::activeModalWidget()) modal->hide();
}

void TMainForm::TerminateApplication() {
    // The quit is queued, so it runs only after the current handler has returned to the event
    // loop.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void TMainForm::CloseWindow() { close(); }

void TMainForm::ShowAddAccount() { presenter_.actAddAccountExecute(); }

// Nothing is shown where the system has no tray. The tray icon is created on first use only, so
// its tooltip keeps the name given on that first call. Each call shows it again with the new
// message.
void TMainForm::Notify(const std::string& name, const std::string& title, const std::string& body) {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    if (notificationCenter_ == nullptr) {
        notificationCenter_ = new QSystemTrayIcon(windowIcon(), this);
        notificationCenter_->setToolTip(ToQt(name));
    }
    notificationCenter_->show();
    notificationCenter_->showMessage(ToQt(title), ToQt(body));
}

// Acts only when a mail view exists and the folder text equals the current language's inbox name.
// Any other folder is ignored here.
void TMainForm::SetCurrentFolder(const std::string& folder) {
    if (mailView_ && folder == CurrentLanguage().Get(Text::inboxFolder))
        RunGuarded(userDialogs_, [this] { mailView_->OpenCurrentInbox(); });
}

// Does nothing while the licence window has not been created. Otherwise it shows or hides both its
// Accept and Refuse buttons.
void TMainForm::ShowLicenceChoices(bool visible) {
    if (LicenceForm == nullptr) return;
    LicenceForm->Accept->setVisible(visible);
    LicenceForm->Refuse->setVisible(visible);
}

// The event is always passed on to the base filter, so the views still handle their own clicks.
// Queueing the handlers through Later lets each view finish its click first, so SelectedRow reads
// the selection the click made. The tree node, though, is taken from the release position at once.
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == centralWidget() && event->type() == QEvent::Resize) {
        PanelToHide->setGeometry(centralWidget()->rect());
        PanelToHide->raise();
    }
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == TreeViewAccounts->viewport())
            Later([node = NodeAt(static_cast<QMouseEvent*>(event)->position().toPoint())](MailViewPresenter& view) {
                view.TreeViewAccountsClick(node);
            });
        else if (watched == ListViewEmail->viewport())
            Later([this](MailViewPresenter& view) { view.ListViewEmailClick(SelectedRow(ListViewEmail)); });
        else if (watched == ListViewAttachments->viewport())
            Later([this](MailViewPresenter& view) { view.ListViewAttachmentsClick(SelectedRow(ListViewAttachments)); });
    }
    return QMainWindow::eventFilter(watched, event);
}

// Replaces any earlier mail presenter. The composer forwards each request to the new-message
// window, and throws InterfaceError while that window does not exist.
void TMainForm::AttachMail(MailContext& context, std::function<bool()> online) {
    mailView_ = std::make_unique<MailViewPresenter>(*this, context, userDialogs_, std::move(online));
    mailView_->SetComposer([](const ComposeRequest& request) {
        if (NewMessageForm == nullptr) throw InterfaceError("The window has not been created.");
        NewMessageForm->Compose(request);
    });
}

// A zero-delay single shot runs the handler from the event loop. It is dropped if no mail view
// exists by then, and otherwise runs inside RunGuarded.
void TMainForm::Later(std::function<void(MailViewPresenter&)> handler) {
    QTimer::singleShot(0, this, [this, handler = std::move(handler)] {
        if (mailView_) RunGuarded(userDialogs_, [&] { handler(*mailView_); });
    });
}

// Every mail control goes through Later, so clicks made before AttachMail reach no handler.
// Filters are installed on the viewports, because that is where mouse events arrive.
void TMainForm::ConnectMailView() {
    for (QTreeWidget* view : {TreeViewAccounts, ListViewEmail, ListViewAttachments})
        view->viewport()->installEventFilter(this);
    connect(ListViewEmail->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        Later([column](MailViewPresenter& view) { view.ListViewEmailColumnClick(column); });
    });
    const auto bind = [this](auto* sender, auto signal, void (MailViewPresenter::*handler)()) {
        connect(sender, signal, this,
                [this, handler] { Later([handler](MailViewPresenter& view) { (view.*handler)(); }); });
    };
    bind(ButtonLess, &QPushButton::clicked, &MailViewPresenter::ButtonLessClick);
    bind(ButtonMore, &QPushButton::clicked, &MailViewPresenter::ButtonMoreClick);
    // The caption and the picture of each panel call the same handler.
    const auto bindPanel = [&bind](std::initializer_list<ClickableLabel*> controls,
                                   void (MailViewPresenter::*handler)()) {
        for (ClickableLabel* control : controls) bind(control, &ClickableLabel::clicked, handler);
    };
    bindPanel({LabelRefresh, ImageRefresh}, &MailViewPresenter::PanelRefreshClick);
    bindPanel({LabelDelete, ImageDelete}, &MailViewPresenter::PanelDeleteClick);
    bindPanel({LabelNew, ImageNew}, &MailViewPresenter::PanelNewClick);
    bindPanel({LabelReply, ImageReply}, &MailViewPresenter::PanelReplyClick);
    bindPanel({LabelReplyAll, ImageReplyAll}, &MailViewPresenter::PanelReplyAllClick);
    bindPanel({LabelForward, ImageForward}, &MailViewPresenter::PanelForwardClick);
    bindPanel({LabelModify, ImageModify}, &MailViewPresenter::PanelModifyClick);
    // A search starts only when Enter is pressed, not while typing.
    connect(SearchBox1, &QLineEdit::returnPressed, this, Guarded(userDialogs_, [this] { SearchBox1InvokeSearch(); }));
}

void TMainForm::SearchBox1InvokeSearch() {
    dialogs_.ShowModal(Dialog::Search);  // reads SearchBox1's text
    repaint();
}

// Needs a current item that is also selected. The answer is that item's index among the top-level
// items, so the third row gives 2.
std::optional<size_t> TMainForm::SelectedRow(const QTreeWidget* list) {
    QTreeWidgetItem* item = list->currentItem();
    if (item == nullptr || !item->isSelected()) return std::nullopt;
    return static_cast<size_t>(list->indexOfTopLevelItem(item));
}

// A click away from any item, or on an unselected item, gives nothing. The root item has no
// address data, so it reads as an empty address with folder None.
std::optional<TreeNode> TMainForm::NodeAt(const QPoint& position) const {
    const QTreeWidgetItem* item = TreeViewAccounts->itemAt(position);
    if (item == nullptr || !item->isSelected()) return std::nullopt;
    return TreeNode{item->data(0, kAddressRole).toString().toStdString(),
                    static_cast<MailFolder>(item->data(0, kFolderRole).toInt())};
}

// Rebuilds the tree on each call. The root holds folder None, each account node holds its address
// with Inbox, and each account gets one child per entry of tree.folders. If OpenNode finds no
// match, the current item is cleared.
void TMainForm::ShowAccountsTree(const AccountsTree& tree) {
    TreeViewAccounts->clear();
    auto* root = new QTreeWidgetItem(TreeViewAccounts, {ToQt(tree.rootText)});
    root->setData(0, kFolderRole, static_cast<int>(MailFolder::None));
    for (const AccountNode& account : tree.accounts) {
        auto* node = new QTreeWidgetItem(root, {ToQt(account.text)});
        node->setData(0, kAddressRole, ToQt(account.address));
        node->setData(0, kFolderRole, static_cast<int>(MailFolder::Inbox));
        for (const auto& [folder, text] : tree.folders) {
            auto* child = new QTreeWidgetItem(node, {ToQt(text)});
            child->setData(0, kAddressRole, ToQt(account.address));
            child->setData(0, kFolderRole, static_cast<int>(folder));
        }
    }
    TreeViewAccounts->expandAll();
    TreeViewAccounts->setCurrentItem(OpenNode(root, tree.open));
}

// An account's INBOX is its child, not the account's own node.
QTreeWidgetItem* TMainForm::OpenNode(QTreeWidgetItem* root, const TreeNode& open) {
    // A folder of None means the root itself is the open node.
    if (open.folder == MailFolder::None) return root;
    // child() answers null past the end: each item is checked rather than taken on the count's word.
    for (int i = 0; i < root->childCount(); ++i) {
        const QTreeWidgetItem* account = root->child(i);
        for (int j = 0; account != nullptr && j < account->childCount(); ++j) {
            QTreeWidgetItem* node = account->child(j);
            if (node != nullptr && node->data(0, kAddressRole).toString().toStdString() == open.address &&
                node->data(0, kFolderRole).toInt() == static_cast<int>(open.folder))
                return node;
        }
    }
    return nullptr;
}

// Two passes over the rows. The first fills the text columns. The second marks unread rows bold in
// every column with read flag "0", and read rows with "1".
void TMainForm::ShowMailList(const MailList& list) {
    ListViewEmail->clear();
    ListViewEmail->headerItem()->setText(kFromColumn, ToQt(list.correspondentCaption));
    // Listed in the current language, so the caption tells which of the two it is.
    listCorrespondent_ = list.correspondentCaption == CurrentLanguage().Get(Text::toLabel) ? Text::toLabel
                                                                                           : Text::fromLabel;
    for (const MailListRow& row : list.rows) {
        auto* item = new QTreeWidgetItem(ListViewEmail);
        item->setText(kMarkColumn, row.attachmentMark.empty() ? QString() : PaperClipMark());
        item->setText(kFromColumn, ToQt(row.correspondent));
        item->setText(kSubjectColumn, ToQt(row.subject));
        item->setText(kDateColumn, ToQt(row.date));
        // Server rows show their uid, and any other source shows its row id.
        item->setText(kNumberColumn, QString::number(row.source == MailSource::Server ? row.uid : row.rowId));
        item->setText(kStoreSubjectColumn, ToQt(row.storeSubject));
    }
    for (size_t i = 0; i < list.rows.size(); ++i)
        if (!list.rows[i].read) {
            QTreeWidgetItem* item = ListViewEmail->topLevelItem(static_cast<int>(i));
            QFont font = item->font(kFromColumn);
            font.setBold(true);
            for (int column = 0; column < kMailListColumns; ++column) item->setFont(column, font);
            item->setText(kReadColumn, QStringLiteral("0"));
        } else {
            ListViewEmail->topLevelItem(static_cast<int>(i))->setText(kReadColumn, QStringLiteral("1"));
        }
    // No row is current after a fill, so SelectedRow gives nothing until the user picks one.
    ListViewEmail->setCurrentItem(nullptr);
}

// A row past the end gives a null item and is ignored. Otherwise every column loses its bold and
// the read flag becomes "1".
void TMainForm::ShowRowRead(size_t row) {
    QTreeWidgetItem* item = ListViewEmail->topLevelItem(static_cast<int>(row));
    if (item == nullptr) return;
    for (int column = 0; column < kMailListColumns; ++column) {
        QFont font = item->font(column);
        font.setBold(false);
        item->setFont(column, font);
    }
    item->setText(kReadColumn, QStringLiteral("1"));
}

void TMainForm::SetPagingButtons(bool lessEnabled, bool moreEnabled) {
    ButtonLess->setEnabled(lessEnabled);
    ButtonMore->setEnabled(moreEnabled);
}

void TMainForm::SetProgress(int position) {
    ProgressBar1->setValue(position);
    // The bar is repainted at once, so progress shows even while the GUI thread is busy.
    ProgressBar1->repaint();
}

// A value outside the listed cases falls back to LabelFrom.
QLabel* TMainForm::PaneLabelWidget(PaneLabel label) const {
    switch (label) {
        case PaneLabel::From:
            return LabelFrom;
        case PaneLabel::Object:
            return LabelObject;
        case PaneLabel::To:
            return LabelTo;
        case PaneLabel::Date:
            return LabelDate;
        case PaneLabel::CC:
            return LabelCC;
        case PaneLabel::Department:
            return LabelDepartment;
        case PaneLabel::Domain:
            return LabelDomain;
        case PaneLabel::Classification:
            return LabelClassification;
    }
    return LabelFrom;
}

// A missing text hides the label and leaves its old text in place. A present text is set and the
// label is shown.
void TMainForm::ShowPaneLabel(PaneLabel label, const std::optional<std::string>& text) {
    QLabel* widget = PaneLabelWidget(label);
    if (text) widget->setText(ToQt(*text));
    widget->setVisible(text.has_value());
}

void TMainForm::ShowAttachments(const std::vector<std::string>& entries) {
    ListViewAttachments->clear();
    const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon);
    // All rows are created first, then each gets the standard file icon.
    for (const std::string& entry : entries) new QTreeWidgetItem(ListViewAttachments, {ToQt(entry)});
    for (int i = 0; i < ListViewAttachments->topLevelItemCount(); ++i)
        ListViewAttachments->topLevelItem(i)->setIcon(0, icon);
}

// The lines are joined with newlines. The cursor moves to the start, so each mail opens at its
// top.
void TMainForm::ShowBody(const std::vector<std::string>& lines) {
    QStringList text;
    for (const std::string& line : lines) text << ToQt(line);
    MemoBody->setPlainText(text.join(QLatin1Char('\n')));
    MemoBody->moveCursor(QTextCursor::Start);
    MemoBody->ensureCursorVisible();
}

void TMainForm::SetPanelVisible(ToolbarPanel panel, bool visible) {
    // The panel's value indexes this array, so it must stay below five and follow this order:
    // Reply, ReplyAll, Forward, Delete, Modify.
    QFrame* frames[] = {PanelReply, PanelReplyAll, PanelForward, PanelDelete, PanelModify};
    frames[static_cast<size_t>(panel)]->setVisible(visible);
}

void TMainForm::SetBusyCursor(bool busy) {
    if (busy)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

// The repaint happens first, so the change is visible during the pause. The sleep then blocks the
// event loop for 200 ms.
void TMainForm::SettleAfterFolderChange() {
    repaint();
    QThread::msleep(kFolderChangePauseMs);
}

// The file's details are set on the save-or-open window before the modal dialog is shown.
void TMainForm::ShowSaveOrOpen(const AttachmentFile& file) {
    SaveOrOpenForm->fileName = file.fileName;
    SaveOrOpenForm->folder = file.folder;
    SaveOrOpenForm->attachmentName = file.attachmentName;
    dialogs_.ShowModal(Dialog::SaveOrOpen);
}

}  // namespace juv
