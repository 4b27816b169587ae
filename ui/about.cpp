/*
 * Builds the about box from fixed widgets: the program's icon at 96 by 96, the name in a larger
 * bold font, and the version line from AboutVersionText. The title is set in showEvent, so it
 * follows the language in force each time the box is shown.
 */
#include "ui/about.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "services/Version.h"
#include "ui/Pictures.h"
#include "ui/QtText.h"
#include "ui/presenters/AboutPresenter.h"

namespace juv {

TAboutBox* AboutBox = nullptr;

namespace {

// Labels are centred and named, so they can be found by their object names.
QLabel* Centred(const QString& text, const char* name) {
    auto* label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutBox"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 20, 32, 16);
    ProgramIcon = Centred(QString(), "ProgramIcon");
    ProgramIcon->setPixmap(juv::ProgramIcon().pixmap(96, 96));
    ProductName = Centred(QStringLiteral("Juvelane"), "ProductName");
    QFont large = ProductName->font();
    large.setPointSizeF(large.pointSizeF() * 1.8);
    large.setBold(true);
    ProductName->setFont(large);
    Version = Centred(ToQt(AboutVersionText(GetFileVersion())), "Version");
    OKButton = new QPushButton(QStringLiteral("OK"));
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    // 1 is QDialog::Accepted, so the box closes as accepted.
    connect(OKButton, &QPushButton::clicked, this, [this] { done(1); });
    layout->addWidget(ProgramIcon);
    layout->addWidget(ProductName);
    layout->addWidget(Version);
    layout->addSpacing(12);
    layout->addWidget(OKButton, 0, Qt::AlignCenter);
}

void TAboutBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    setWindowTitle(LanguageText(Text::menuAbout));
}

}  // namespace juv
