/*
 * Lays out the revocation box and feeds it from its presenter. Each show refills the caption, the
 * question and the address list. OK hands the chosen address and the wait panel to the presenter
 * and accepts only on a true result. Both paths run under the guard with the user dialogs.
 */
#include "ui/RevokeCertificateBox.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/NamedWidget.h"
#include "ui/QtText.h"
#include "ui/presenters/SlotGuard.h"

namespace juv {

TRevokeCertBox* RevokeCertBox = nullptr;

TRevokeCertBox::TRevokeCertBox(const CertificateServices& services, UserDialogs& userDialogs, QWidget* parent)
    : QDialog(parent), userDialogs_(userDialogs), presenter_(services, userDialogs) {
    setObjectName(QStringLiteral("RevokeCertBox"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 14);
    LabelPassword = Named(new QLabel, "LabelPassword");
    ComboBox1 = Named(new QComboBox, "ComboBox1");
    ComboBox1->setMinimumWidth(300);
    OkRevocationButton = Named(new QPushButton(QStringLiteral("OK")), "OkRevocationButton");
    OkRevocationButton->setDefault(true);
    layout->addWidget(LabelPassword);
    layout->addWidget(ComboBox1);
    layout->addSpacing(8);
    layout->addWidget(OkRevocationButton, 0, Qt::AlignRight);
    PanelWaiting = new ServerWaitPanel(*this);
    layout->addWidget(PanelWaiting);
    connect(OkRevocationButton, &QPushButton::clicked, this, Guarded(userDialogs_, [this] {
                if (presenter_.OkRevocationButtonClick(ComboBox1->currentText().toStdString(), *PanelWaiting)) accept();
            }));
}

void TRevokeCertBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    RunGuarded(userDialogs_, [this] {
        const RevokeCertBoxState state = presenter_.FormShow();
        setWindowTitle(ToQt(state.caption));
        LabelPassword->setText(ToQt(state.question));
        // Clears the list first, so a second show does not append the addresses again.
        ComboBox1->clear();
        for (const std::string& address : state.addresses) ComboBox1->addItem(ToQt(address));
        // With no addresses the combo has nothing to select, and OK then passes an empty address.
        ComboBox1->setCurrentIndex(0);
    });
}

}  // namespace juv
