/*
 * Builds the send-certificate dialog and hands each of its actions to SendCertificatePresenter.
 * The constructor lays out the controls and connects the two buttons. showEvent fills the title,
 * labels and account list from the presenter's FormShow each time the window appears, and done
 * resets the inputs. OK passes the typed recipients, the chosen account's index and the wait row
 * to the presenter, whose result alone decides whether the dialog is accepted.
 */
#include "ui/SendCertificate.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/NamedWidget.h"
#include "ui/QtText.h"
#include "ui/presenters/SlotGuard.h"

namespace juv {

TSendCertificateForm* SendCertificateForm = nullptr;

TSendCertificateForm::TSendCertificateForm(const CertificateServices& services, UserDialogs& userDialogs,
                                           ContactPicker& picker, QWidget* parent)
    : QDialog(parent), userDialogs_(userDialogs), presenter_(services, userDialogs, picker) {
    setObjectName(QStringLiteral("SendCertificateForm"));
    setMinimumWidth(520);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 14);
    LabelListMail = Named(new QLabel, "LabelListMail");
    LabelListMail->setWordWrap(true);
    EditListMail = Named(new QLineEdit, "EditListMail");
    Button1 = Named(new QPushButton, "Button1");
    LabelWhichEmail = Named(new QLabel, "LabelWhichEmail");
    ComboBoxWhichEmail = Named(new QComboBox, "ComboBoxWhichEmail");
    ButtonOK = Named(new QPushButton(QStringLiteral("OK")), "ButtonOK");
    // Enter in either field triggers OK.
    ButtonOK->setDefault(true);
    auto* recipients = new QHBoxLayout;
    recipients->addWidget(EditListMail, 1);
    recipients->addWidget(Button1);
    layout->addWidget(LabelListMail);
    layout->addLayout(recipients);
    layout->addSpacing(8);
    layout->addWidget(LabelWhichEmail);
    layout->addWidget(ComboBoxWhichEmail);
    layout->addSpacing(8);
    layout->addWidget(ButtonOK, 0, Qt::AlignRight);
    // Made with the default closing, so closing the dialog while a send runs cancels the wait
    // instead of closing the window.
    PanelWaiting = new ServerWaitPanel(*this);
    layout->addWidget(PanelWaiting);
    connect(Button1, &QPushButton::clicked, this, Guarded(userDialogs_, [this] {
                // A pick replaces whatever was typed; nothing picked leaves the field as it is.
                if (const auto picked = presenter_.Button1Click()) EditListMail->setText(ToQt(*picked));
            }));
    connect(ButtonOK, &QPushButton::clicked, this, Guarded(userDialogs_, [this] {
                // When the presenter returns false the dialog stays open with the typed addresses
                // kept.
                if (presenter_.ButtonOKClick(EditListMail->text().toStdString(), ComboBoxWhichEmail->currentIndex(),
                                             *PanelWaiting))
                    accept();
            }));
}

void TSendCertificateForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    RunGuarded(userDialogs_, [this] {
        const SendCertificateState state = presenter_.FormShow();
        setWindowTitle(ToQt(state.caption));
        LabelListMail->setText(ToQt(state.recipientsLabel));
        LabelWhichEmail->setText(ToQt(state.accountLabel));
        Button1->setText(ToQt(state.contactsButton));
        // Cleared before refilling, since the same window is shown again after each close; with no
        // address, index 0 selects nothing and the combo stays at -1.
        ComboBoxWhichEmail->clear();
        for (const std::string& address : state.addresses) ComboBoxWhichEmail->addItem(ToQt(address));
        ComboBoxWhichEmail->setCurrentIndex(0);
        adjustSize();  // the wrapped label's height follows its new text
    });
}

void TSendCertificateForm::done(int result) {
    EditListMail->clear();
    ComboBoxWhichEmail->setCurrentIndex(ComboBoxWhichEmail->count() > 0 ? 0 : -1);
    QDialog::done(result);
}

}  // namespace juv
