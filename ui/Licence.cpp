/*
 * Builds the licence dialog: two read-only panes filled from text resources compiled into the
 * library, and Accept and Refuse buttons that start hidden. Each show asks LicenceFormShow for the
 * state to display, which chooses one of the two panes and gives the button captions. The dialog
 * ends with kLicenceAccepted or kLicenceRefused, so the caller reads the user's answer from exec's
 * result.
 */
#include "ui/Licence.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/QtText.h"
#include "ui/presenters/LicencePresenter.h"

// The agreement's texts are resources of this library, which a static link would otherwise leave out.
static void LoadAgreementTexts() { Q_INIT_RESOURCE(licence); }

namespace juv {

TLicenceForm* LicenceForm = nullptr;

namespace {

QPlainTextEdit* Agreement(const char* name, const QString& resource) {
    auto* memo = new QPlainTextEdit;
    memo->setObjectName(QString::fromLatin1(name));
    memo->setReadOnly(true);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFile file(resource);
    // A resource that cannot be opened leaves the pane empty; no error is raised.
    if (file.open(QIODevice::ReadOnly)) memo->setPlainText(QString::fromUtf8(file.readAll()));
    return memo;
}

// The buttons stay hidden until other code shows them, so a plain read of the licence offers only
// the close box.
QPushButton* HiddenButton(const char* name) {
    auto* button = new QPushButton;
    button->setObjectName(QString::fromLatin1(name));
    button->hide();
    return button;
}

}  // namespace

TLicenceForm::TLicenceForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("LicenceForm"));
    // The resources must be registered before the two Agreement calls below read them, or both
    // panes open empty.
    LoadAgreementTexts();
    resize(640, 520);
    auto* layout = new QVBoxLayout(this);
    Licence_EN = Agreement("Licence_EN", QStringLiteral(":/licence/licence_en.txt"));
    Licence_FR = Agreement("Licence_FR", QStringLiteral(":/licence/licence_fr.txt"));
    layout->addWidget(Licence_EN, 1);
    layout->addWidget(Licence_FR, 1);
    Accept = HiddenButton("Accept");
    Refuse = HiddenButton("Refuse");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Accept);
    buttons->addWidget(Refuse);
    layout->addLayout(buttons);
    // Each button ends the modal loop with its own result code, the same codes reject uses for the
    // refusal.
    connect(Accept, &QPushButton::clicked, this, [this] { done(kLicenceAccepted); });
    connect(Refuse, &QPushButton::clicked, this, [this] { done(kLicenceRefused); });
}

void TLicenceForm::reject() { done(kLicenceRefused); }

void TLicenceForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    setWindowTitle(LanguageText(Text::menuLicence));
    // With no state, the panes and captions stay as they were; on a first show both panes remain
    // visible.
    const std::optional<LicenceState> state = LicenceFormShow();
    if (!state) return;
    Licence_EN->setVisible(state->englishVisible);
    // Exactly one pane is shown: English when englishVisible is set, French otherwise.
    Licence_FR->setVisible(!state->englishVisible);
    Accept->setText(ToQt(state->accept));
    Refuse->setText(ToQt(state->refuse));
}

}  // namespace juv
