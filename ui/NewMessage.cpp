/*
 * Builds the compose dialog and relays its events to the presenter. The presenter pushes a draft
 * in through ShowFields; before each handler runs, ReadFields copies the user's edits back into
 * the presenter's fields, so the presenter always works on what is on screen. Compose prepares the
 * request and then runs the dialog modally. Clicks on the address fields and the Delete key in the
 * attachment list reach the presenter through the event filter.
 */
#include "ui/NewMessage.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/NamedWidget.h"
#include "ui/QtText.h"
#include "ui/presenters/SlotGuard.h"

namespace juv {

TNewMessageForm* NewMessageForm = nullptr;

namespace {

// The window opens over the main window; in the demo that fills half of the screen, 800 pixels frame
// included, and the window and its own frame keep within it.
constexpr int kWidth = 760;
constexpr int kHeight = 560;

// Splitting on newlines always yields at least one entry: "a\nb" gives {"a", "b"}, while an empty
// text gives {""}, which is why ReadFields tests for empty first.
std::vector<std::string> Lines(const QString& text) {
    std::vector<std::string> lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) lines.push_back(line.toStdString());
    return lines;
}

// Reverses Lines; an empty vector gives an empty text.
QString Joined(const std::vector<std::string>& lines) {
    QStringList list;
    for (const std::string& line : lines) list << ToQt(line);
    return list.join(QLatin1Char('\n'));
}

void FillLabels(QComboBox* box, LabelList list, int32_t selected) {
    // Cleared first, so a second ShowFields replaces the entries instead of adding to them.
    box->clear();
    for (const std::string& text : CurrentLanguage().GetLabels(list)) box->addItem(ToQt(text));
    // The selection is set only after the items are in, since an index refers to the list as just
    // filled.
    box->setCurrentIndex(selected);
}

}  // namespace

TNewMessageForm::TNewMessageForm(ComposeServices services, UserDialogs& userDialogs, QWidget* parent)
    : QDialog(parent), userDialogs_(userDialogs), presenter_(*this, std::move(services), userDialogs) {
    setObjectName(QStringLiteral("NewMessageForm"));
    setWindowTitle(QStringLiteral("Juvelane"));
    resize(kWidth, kHeight);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(BuildHeader());
    auto* middle = new QHBoxLayout;
    MemoMessage = Named(new QPlainTextEdit, "MemoMessage");
    middle->addWidget(MemoMessage, 1);
    middle->addWidget(BuildSide());
    layout->addLayout(middle, 1);
    prog = Named(new QProgressBar, "prog");
    prog->setRange(0, 100);
    prog->setTextVisible(false);
    btMsg = Named(new QPushButton, "btMsg");
    btMsg->setDefault(true);
    ButtonExit = Named(new QPushButton, "ButtonExit");
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(prog, 1);
    bottom->addWidget(btMsg);
    bottom->addWidget(ButtonExit);
    layout->addLayout(bottom);
    // This panel is the object Waiting() hands to the presenter.
    PanelWaiting = new ServerWaitPanel(*this);
    layout->addWidget(PanelWaiting);
    // Installed only after BuildHeader and BuildSide have created these controls; the filter turns
    // mouse releases on the address fields and the Delete key in the list into presenter calls.
    for (QLineEdit* edit : {edFrom, edTo, edCC, edBC}) edit->installEventFilter(this);
    lvAttachments->installEventFilter(this);
    connect(btBrowse, &QPushButton::clicked, this, [this] { Handle(&NewMessagePresenter::btBrowseClick); });
    connect(btMsg, &QPushButton::clicked, this, [this] { Handle(&NewMessagePresenter::btMsgClick); });
    // close raises a close event, which QDialog turns into reject, so the Close button also goes
    // through the draft question.
    connect(ButtonExit, &QPushButton::clicked, this, &QDialog::close);
}

QWidget* TNewMessageForm::BuildHeader() {
    auto* header = new QWidget;
    auto* form = new QFormLayout(header);
    form->setContentsMargins(0, 0, 0, 0);
    // Creates one caption and field pair as a form row and stores both through the member
    // references passed in.
    const auto row = [form](QLabel*& caption, const char* captionName, QLineEdit*& edit, const char* editName) {
        caption = Named(new QLabel, captionName);
        edit = Named(new QLineEdit, editName);
        form->addRow(caption, edit);
    };
    row(StaticTextFrom, "StaticTextFrom", edFrom, "edFrom");
    row(StaticTextTo, "StaticTextTo", edTo, "edTo");
    row(StaticTextCC, "StaticTextCC", edCC, "edCC");
    row(StaticTextCCI, "StaticTextCCI", edBC, "edBC");
    row(StaticTextObject, "StaticTextObject", edSubject, "edSubject");
    edFrom->setReadOnly(true);  // the sender is picked among the accounts
    return header;
}

QWidget* TNewMessageForm::BuildSide() {
    auto* side = new QWidget;
    // The attachments and label column keeps a fixed width, so resizing the window widens only the
    // message text.
    side->setFixedWidth(240);
    auto* column = new QVBoxLayout(side);
    column->setContentsMargins(0, 0, 0, 0);
    StaticTextAttachments = Named(new QLabel, "StaticTextAttachments");
    lvAttachments = Named(new QTreeWidget, "lvAttachments");
    lvAttachments->setColumnCount(1);
    lvAttachments->setRootIsDecorated(false);
    // Several files can be selected, so one Delete can remove them all.
    lvAttachments->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvAttachments->setEditTriggers(QAbstractItemView::NoEditTriggers);
    btBrowse = Named(new QPushButton, "btBrowse");
    column->addWidget(StaticTextAttachments);
    column->addWidget(lvAttachments, 1);
    column->addWidget(btBrowse, 0, Qt::AlignRight);
    const auto labelBox = [column](QLabel*& caption, const char* captionName, QComboBox*& box, const char* boxName) {
        caption = Named(new QLabel, captionName);
        box = Named(new QComboBox, boxName);
        column->addWidget(caption);
        column->addWidget(box);
    };
    labelBox(StaticTextDepartment, "StaticTextDepartment", ComboBoxDepartment, "ComboBoxDepartment");
    labelBox(StaticTextDomain, "StaticTextDomain", ComboBoxDomain, "ComboBoxDomain");
    labelBox(StaticTextClassification, "StaticTextClassification", ComboBoxClassification, "ComboBoxClassification");
    return side;
}

void TNewMessageForm::Compose(const ComposeRequest& request) {
    // The presenter is prepared before exec, so the show handler finds the request already in
    // place; exec returns only when the dialog closes.
    presenter_.Prepare(request);
    exec();
}

void TNewMessageForm::ApplyTexts() {
    StaticTextFrom->setText(LanguageText(Text::fromLabel));
    StaticTextTo->setText(LanguageText(Text::toLabel));
    StaticTextCC->setText(LanguageText(Text::ccLabel));
    StaticTextCCI->setText(LanguageText(Text::bccLabel));
    StaticTextObject->setText(LanguageText(Text::objectLabel));
    StaticTextAttachments->setText(LanguageText(Text::attachmentsLabel));
    StaticTextDepartment->setText(LanguageText(Text::departmentLabel));
    StaticTextDomain->setText(LanguageText(Text::domainLabel));
    StaticTextClassification->setText(LanguageText(Text::classificationLabel));
    btBrowse->setText(LanguageText(Text::browseButton));
    btMsg->setText(LanguageText(Text::sendButton));
    ButtonExit->setText(LanguageText(Text::closeButton));
    lvAttachments->setHeaderLabels({LanguageText(Text::fileNameLabel)});
}

void TNewMessageForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show, such as the window system restoring the window, skips the relabelling
    // and the presenter's FormShow; only the program's own show runs them.
    if (event->spontaneous()) return;
    ApplyTexts();
    RunGuarded(userDialogs_, [this] { presenter_.FormShow(); });
}

void TNewMessageForm::ShowFields(const ComposeFields& fields) {
    edFrom->setText(ToQt(fields.from));
    edTo->setText(ToQt(fields.to));
    edCC->setText(ToQt(fields.cc));
    edBC->setText(ToQt(fields.bcc));
    edSubject->setText(ToQt(fields.subject));
    MemoMessage->setPlainText(Joined(fields.body));
    lvAttachments->clear();
    // Each attachment becomes one top-level row, in the order the fields list them;
    // SelectedAttachments reports rows by these positions.
    for (const std::string& name : fields.attachments)
        lvAttachments->addTopLevelItem(new QTreeWidgetItem({ToQt(name)}));
    FillLabels(ComboBoxDepartment, LabelList::Department, fields.labels.department);
    FillLabels(ComboBoxDomain, LabelList::Domain, fields.labels.domain);
    FillLabels(ComboBoxClassification, LabelList::Classification, fields.labels.classification);
}

void TNewMessageForm::ReadFields() {
    // The sender is not read back, since its field is read-only and set by the presenter.
    ComposeFields& fields = presenter_.fields;
    fields.to = edTo->text().toStdString();
    fields.cc = edCC->text().toStdString();
    fields.bcc = edBC->text().toStdString();
    fields.subject = edSubject->text().toStdString();
    // An empty text becomes no lines at all rather than a single empty line.
    fields.body = MemoMessage->toPlainText().isEmpty() ? std::vector<std::string>{} : Lines(MemoMessage->toPlainText());
    // Indexes in department, domain and classification order; an empty combo box reports -1.
    fields.labels = {ComboBoxDepartment->currentIndex(), ComboBoxDomain->currentIndex(),
                     ComboBoxClassification->currentIndex()};
}

void TNewMessageForm::SetProgress(int position) {
    prog->setValue(position);
    // repaint paints at once; a handler running in this thread does not get back to the event loop
    // until it returns.
    repaint();
}

void TNewMessageForm::CloseWindow() { close(); }

void TNewMessageForm::Handle(void (NewMessagePresenter::*handler)()) {
    // The fields are read before the handler, so it sees the latest typing rather than the last
    // draft shown.
    ReadFields();
    RunGuarded(userDialogs_, [this, handler] { (presenter_.*handler)(); });
}

void TNewMessageForm::reject() {
    ReadFields();
    bool mayClose = false;
    // mayClose stays false unless FormClose runs and returns true; in every other case the dialog
    // stays open.
    RunGuarded(userDialogs_, [this, &mayClose] { mayClose = presenter_.FormClose(); });
    if (mayClose) QDialog::reject();
}

std::vector<size_t> TNewMessageForm::SelectedAttachments() const {
    std::vector<size_t> rows;
    // Rows are top-level indexes in selection order, not sorted.
    for (QTreeWidgetItem* item : lvAttachments->selectedItems())
        rows.push_back(static_cast<size_t>(lvAttachments->indexOfTopLevelItem(item)));
    return rows;
}

bool TNewMessageForm::eventFilter(QObject* watched, QEvent* event) {
    // A left-button release on an address field runs that field's click handler; the event is not
    // consumed, so the field still handles it.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == edFrom) Handle(&NewMessagePresenter::edFromClick);
        if (watched == edTo) Handle(&NewMessagePresenter::edToClick);
        if (watched == edCC) Handle(&NewMessagePresenter::edCCClick);
        if (watched == edBC) Handle(&NewMessagePresenter::edBCClick);
    }
    if (watched == lvAttachments && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        ReadFields();
        const std::vector<size_t> rows = SelectedAttachments();
        // The rows are collected before the guarded call, which reads them by reference.
        RunGuarded(userDialogs_, [this, &rows] { presenter_.lvAttachmentsKeyDown(kDeleteKey, rows); });
        // Consumed, so the tree does not act on the Delete key itself.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace juv
