#include "ui/JUV_Main.h"

#include <QAction>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <utility>

#include "services/Language.h"
#include "ui/AttachmentMarkDelegate.h"
#include "ui/CategoryButtons.h"
#include "ui/ClickableLabel.h"
#include "ui/NamedWidget.h"
#include "ui/QtText.h"
#include "ui/SlotGuard.h"

namespace juv {

TMainForm* MainForm = nullptr;

namespace {

constexpr int kShownPictureSize = 36;
constexpr int kMarkColumnWidth = 30;
constexpr int kMenuMain = 0;
constexpr int kMenuAccounts = 1;

QLabel* PaneLabel(const char* name) {
    QLabel* label = Named(new QLabel, name);
    label->setTextFormat(Qt::PlainText);  // mail data, never markup
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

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

TMainForm::TMainForm(TParameters& parameters, DialogHost& dialogs, UserDialogs& userDialogs, DesktopShell& shell)
    : userDialogs_(userDialogs), presenter_(*this, dialogs, shell, parameters) {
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
    central->installEventFilter(this);
    setCentralWidget(central);

    ConnectMenuActions();
    AppStyle().SetWindow(this);
    ShowIconSet(0);
    ApplyStartLanguageAndStyle(parameters);
    SetSideMenuOpen(false);
    presenter_.initialiseOnShow = true;
}

TMainForm::~TMainForm() {
    AppStyle().SetWindow(nullptr);
    if (MainForm == this) MainForm = nullptr;
}

void TMainForm::ApplyStartLanguageAndStyle(TParameters& parameters) {
    if (parameters.IsFirstRun()) {
        CurrentLanguage().SetLanguage(kLanguageEnglish);
        AppStyle().SetStyle("Windows");
    } else {
        parameters.GetLanguage();
        ApplyStoredStyle(parameters);
    }
}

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
}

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
    for (QFrame* panel : {PanelNew, PanelRefresh, PanelReply, PanelReplyAll, PanelForward, PanelDelete, PanelModify})
        layout->addWidget(panel);
    // Shown once a mail is selected.
    for (QFrame* panel : {PanelReply, PanelReplyAll, PanelForward, PanelDelete, PanelModify}) panel->hide();
    layout->addStretch(1);
    SearchBox1 = Named(new QLineEdit, "SearchBox1");
    SearchBox1->setClearButtonEnabled(true);
    SearchBox1->setMinimumWidth(220);
    layout->addWidget(SearchBox1);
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
    ListViewEmail->setHeaderLabels(QStringList(kMailListColumns, QString()));
    ListViewEmail->setItemDelegateForColumn(kMarkColumn, new AttachmentMarkDelegate(ListViewEmail));
    ListViewEmail->setAllColumnsShowFocus(true);
    ListViewEmail->header()->setStretchLastSection(false);
    ListViewEmail->header()->setSectionResizeMode(kSubjectColumn, QHeaderView::Stretch);
    ListViewEmail->setColumnWidth(kMarkColumn, kMarkColumnWidth);
    ListViewEmail->setColumnWidth(kFromColumn, 220);
    ListViewEmail->setColumnWidth(kDateColumn, 150);
    for (const int hidden : {kNumberColumn, kReadColumn, kStoreSubjectColumn}) ListViewEmail->hideColumn(hidden);
    layout->addWidget(ListViewEmail);
    auto* paging = new QHBoxLayout;
    paging->addStretch(1);
    ButtonLess = Named(new QPushButton(QStringLiteral("-")), "ButtonLess");
    ButtonMore = Named(new QPushButton(QStringLiteral("+")), "ButtonMore");
    for (QPushButton* button : {ButtonLess, ButtonMore}) {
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
    LabelFrom = PaneLabel("LabelFrom");
    LabelDate = PaneLabel("LabelDate");
    LabelTo = PaneLabel("LabelTo");
    LabelCC = PaneLabel("LabelCC");
    LabelObject = PaneLabel("LabelObject");
    QFont bold = LabelObject->font();
    bold.setBold(true);
    LabelObject->setFont(bold);
    LabelDepartment = PaneLabel("LabelDepartment");
    LabelDomain = PaneLabel("LabelDomain");
    LabelClassification = PaneLabel("LabelClassification");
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
    content->addWidget(MemoBody, 1);
    content->addWidget(ListViewAttachments);
    layout->addLayout(content, 1);
    return pane;
}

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
    for (const auto& [column, text] : columns) ListViewEmail->headerItem()->setText(column, LanguageText(text));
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
    catMenuItems->SetCategoryCaption(kMenuAccounts, LanguageText(Text::menuAccountManagement));
    catMenuItems->SetCategoryCaption(kMenuMain, LanguageText(Text::menuMain));
}

bool TMainForm::IsSideMenuOpen() const { return !SplitView1->isHidden(); }

void TMainForm::SetSideMenuOpen(bool open) { SplitView1->setHidden(!open); }

void TMainForm::SkipStartUpOnNextShow() { presenter_.initialiseOnShow = false; }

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

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Restoring a minimised window is no show of the window's own.
    if (!event->spontaneous()) RunGuarded(userDialogs_, [this] { presenter_.FormShow(); });
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == centralWidget() && event->type() == QEvent::Resize) {
        PanelToHide->setGeometry(centralWidget()->rect());
        PanelToHide->raise();
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace juv
