// The small dialogs: the agreement's results and buttons per language, the language stored only on OK,
// the style applied at once and stored however the dialog closes, and save-or-open's buttons.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>

#include "QtTestMain.h"
#include "WindowFixture.h"
#include "services/Version.h"
#include "ui/ChangeLanguage.h"
#include "ui/ChangeStyle.h"
#include "ui/Licence.h"
#include "ui/SaveOrOpen.h"
#include "ui/about.h"
#include "ui/presenters/AboutPresenter.h"
#include "ui/presenters/LicencePresenter.h"
#include "ui/presenters/PlainAttachments.h"

using namespace juv;

namespace {

// Runs the dialog modally; once it is up, the action answers it. Returns the modal result.
int RunModal(QDialog& dialog, const std::function<void()>& action) {
    // The zero-delay timer only fires once exec() has started the dialog's own event loop, so the
    // action works on the shown modal dialog; called directly it would run before exec() and
    // exec() would then wait for a click that never comes. With the dialog as context, the queued
    // call is dropped if the dialog goes first.
    QTimer::singleShot(0, &dialog, action);
    return dialog.exec();
}

// Line 1 (language) and line 5 (style) of the settings file.
std::string SettingsLine(const TParameters& parameters, size_t line) {
    std::string text = juvtest::ReadText(parameters.GetSettingsFile());
    for (size_t i = 0; i < line; ++i) text.erase(0, text.find("\r\n") + 2);
    return text.substr(0, text.find("\r\n"));
}

}  // namespace

class SmallDialogsSuite : public QObject {
    Q_OBJECT

private slots:
    // Each test gets a fresh fixture, so settings written by one test do not reach the next.
    void init() { fixture_ = std::make_unique<juvtest::WindowFixture>(); }
    void cleanup() {
        // The language is put back to English before the fixture goes, so a test that switched to
        // French does not leave the next one starting in French.
        fixture_->parameters.SetLanguage(kLanguageEnglish);
        fixture_.reset();
    }

    // For each language: the button captions, which licence text is shown, and the modal result of
    // each way of closing.
    void theAgreementAnswersPerLanguage() {
        const struct {
            int32_t language;
            const char* accept;
            const char* refuse;
        } languages[] = {{kLanguageEnglish, "Accept", "Refuse"}, {kLanguageFrench, "Accepter", "Refuser"}};
        for (const auto& l : languages) {
            CurrentLanguage().SetLanguage(l.language);
            TLicenceForm licence;
            licence.Accept->show();  // the first run's caller shows them
            licence.Refuse->show();
            // The captions and the visible text are checked after this first run, once exec() has
            // shown the dialog in the current language.
            QCOMPARE(RunModal(licence, [&] { QTest::mouseClick(licence.Accept, Qt::LeftButton); }), kLicenceAccepted);
            QCOMPARE(licence.Accept->text(), QString::fromUtf8(l.accept));
            QCOMPARE(licence.Refuse->text(), QString::fromUtf8(l.refuse));
            // Exactly one of the two licence texts is visible, the one matching the language,
            // while both texts are loaded whatever the language.
            QCOMPARE(!licence.Licence_EN->isHidden(), l.language == kLanguageEnglish);
            QCOMPARE(!licence.Licence_FR->isHidden(), l.language == kLanguageFrench);
            QVERIFY(licence.Licence_EN->toPlainText().startsWith(QStringLiteral("JUVELANE END-USER LICENCE")));
            QVERIFY(licence.Licence_FR->toPlainText().startsWith(QStringLiteral("CONTRAT DE LICENCE")));
            QCOMPARE(RunModal(licence, [&] { QTest::mouseClick(licence.Refuse, Qt::LeftButton); }), kLicenceRefused);
            // The close box and Escape both count as a refusal, just as the Refuse button does.
            QCOMPARE(RunModal(licence, [&] { licence.close(); }), kLicenceRefused);
            QCOMPARE(RunModal(licence, [&] { QTest::keyClick(&licence, Qt::Key_Escape); }), kLicenceRefused);
        }
        // A language code of neither leaves the window as it was.
        CurrentLanguage().SetLanguage(kLanguageEnglish);
        // The form is built in English but shown under code 2, so what the test sees is the state
        // that showing leaves for an unknown code: both texts visible and no Accept caption.
        TLicenceForm licence;
        CurrentLanguage().SetLanguage(2);
        licence.show();
        QVERIFY(licence.Licence_EN->isVisible() && licence.Licence_FR->isVisible());
        QVERIFY(licence.Accept->text().isEmpty());
        // The language is shared by the whole suite, so it is set back to English here.
        CurrentLanguage().SetLanguage(kLanguageEnglish);
    }

    void theLanguageIsStoredOnOkOnly() {
        TChangeLanguageForm form(fixture_->parameters, fixture_->userDialogs);
        form.show();
        QCOMPARE(form.LabelChangeLanguage->text(), QStringLiteral("Select your language"));
        QCOMPARE(form.ComboBoxLanguage->itemText(0), QStringLiteral("English"));
        QCOMPARE(form.ComboBoxLanguage->itemText(1), QStringLiteral("French"));
        QCOMPARE(form.ComboBoxLanguage->currentIndex(), 0);
        form.ComboBoxLanguage->setCurrentIndex(1);
        QCOMPARE(CurrentLanguage().GetCode(), kLanguageEnglish);  // picking is not choosing
        QTest::mouseClick(form.ButtonOK, Qt::LeftButton);
        QVERIFY(form.isHidden());
        QCOMPARE(CurrentLanguage().GetCode(), kLanguageFrench);
        // The settings line at index 1 holds the language code, and French is stored as "1".
        QCOMPARE(SettingsLine(fixture_->parameters, 1), std::string("1"));

        form.show();
        // On a new show the form lists its names in the current language and preselects that
        // language.
        QCOMPARE(form.ComboBoxLanguage->itemText(0), QStringLiteral("Anglais"));
        QCOMPARE(form.ComboBoxLanguage->itemText(1), QStringLiteral("Français"));
        QCOMPARE(form.ComboBoxLanguage->currentIndex(), 1);
        form.ComboBoxLanguage->setCurrentIndex(0);
        form.close();  // the close box changes nothing
        QCOMPARE(CurrentLanguage().GetCode(), kLanguageFrench);
        // Neither the current language nor the stored line moves after the close.
        QCOMPARE(SettingsLine(fixture_->parameters, 1), std::string("1"));
    }

    void eachStyleShowsAtOnceAndTheLastIsStoredOnEveryClose() {
        TChangeStyleForm form(fixture_->parameters, fixture_->styles, fixture_->userDialogs);
        form.show();
        QCOMPARE(form.LabelChangeStyle->text(), QStringLiteral("Choose your style"));
        QCOMPARE(form.ComboBoxStyle->count(), static_cast<int>(fixture_->styles.StyleNames().size()));
        QCOMPARE(form.ComboBoxStyle->currentText(), QStringLiteral("Windows"));

        // Changing the combo's text applies the style at once; this look is dark, so the window
        // colour drops below lightness 80.
        form.ComboBoxStyle->setCurrentText(QStringLiteral("Amakrits"));
        QCOMPARE(fixture_->styles.ActiveStyle(), std::string("Amakrits"));  // while the dialog is open
        QVERIFY(QApplication::palette().color(QPalette::Window).lightness() < 80);
        // The file still holds the previous style until the dialog closes.
        QCOMPARE(SettingsLine(fixture_->parameters, 5), std::string("Windows"));
        // Escape closes the dialog and still stores the last style picked.
        QTest::keyClick(&form, Qt::Key_Escape);
        QVERIFY(form.isHidden());
        QCOMPARE(SettingsLine(fixture_->parameters, 5), std::string("Amakrits"));

        form.show();
        // Reopened, the combo preselects the stored style.
        QCOMPARE(form.ComboBoxStyle->currentText(), QStringLiteral("Amakrits"));
        form.ComboBoxStyle->setCurrentText(QStringLiteral("Sky"));
        QTest::mouseClick(form.ButtonOK, Qt::LeftButton);
        QCOMPARE(SettingsLine(fixture_->parameters, 5), std::string("Sky"));
        QCOMPARE(fixture_->styles.ActiveStyle(), std::string("Sky"));
        // Neither close showed any message.
        QVERIFY(fixture_->userDialogs.messages.empty());
    }

    void saveOrOpenButtons() {
        TSaveOrOpenForm form(fixture_->userDialogs, fixture_->shell, fixture_->parameters);
        form.fileName = "figures.xlsx";
        form.folder = PlainAttachmentsFolder();
        form.attachmentName = "PJ_1.txt.jvf";
        // The plain file is the attachment's name without ".jvf", in the same folder; it is
        // written here so that opening it has something to copy.
        const std::string plain = form.folder + "PJ_1.txt";
        juvtest::WriteFile(plain, juvtest::AsBytes("figures"));
        form.show();
        QCOMPARE(form.LabelChooseToOpen->text(), QStringLiteral("You have chosen to open figures.xlsx"));
        QVERIFY(form.RadioButtonOpen->isChecked());
        QTest::mouseClick(form.ButtonOK, Qt::LeftButton);
        QVERIFY(form.isHidden());
        // With Open selected, OK asks the shell to open a copy named after fileName in the
        // opened-copies folder, not the plain file itself.
        QCOMPARE(fixture_->shell.openedFiles, std::vector<std::string>{OpenedCopiesFolder() + "figures.xlsx"});

        form.show();
        QTest::mouseClick(form.ButtonCancel, Qt::LeftButton);
        QVERIFY(form.isHidden());
        // Cancel deletes the plain file.
        QVERIFY(!std::filesystem::exists(plain));

        // The plain file is gone now: OK shows the error and the dialog stays open.
        form.show();
        // With the plain file deleted, OK has nothing to copy.
        QTest::mouseClick(form.ButtonOK, Qt::LeftButton);
        QVERIFY(form.isVisible());
        // The error is the only message shown.
        QCOMPARE(fixture_->userDialogs.messages, std::vector<std::string>{"error: A file doesn't exist!\n"});
        form.close();
    }

    void theAboutBoxNamesTheProgramAndItsVersion() {
        TAboutBox about;
        QCOMPARE(about.ProductName->text(), QStringLiteral("Juvelane"));
        // The version label shows exactly the text AboutVersionText builds from the file version.
        QCOMPARE(about.Version->text().toStdString(), AboutVersionText(GetFileVersion()));
        QVERIFY(about.Version->text().startsWith(QStringLiteral("Version ")));
        // OK ends exec() with result 1.
        QCOMPARE(RunModal(about, [&] { QTest::mouseClick(about.OKButton, Qt::LeftButton); }), 1);
        QCOMPARE(about.windowTitle(), QStringLiteral("About"));
    }

    // The French program's box speaks French: its title is the menu entry's, and no line stays English.
    void theAboutBoxInFrench() {
        // French is set only while the box is built and shown, then English comes back, so the
        // checks below show the box keeps the texts it took then.
        fixture_->parameters.SetLanguage(kLanguageFrench);
        TAboutBox about;
        about.show();
        fixture_->parameters.SetLanguage(kLanguageEnglish);
        QCOMPARE(about.windowTitle(), QStringLiteral("A propos"));
        // Each label must be empty or show the product name; the version label is exempt because
        // its text comes from AboutVersionText.
        for (const QLabel* label : about.findChildren<QLabel*>())
            QVERIFY2(label->text().isEmpty() || label->text() == QStringLiteral("Juvelane") || label == about.Version,
                     qPrintable(label->text()));
    }

private:
    // Built anew by init() and destroyed by cleanup() around every test.
    std::unique_ptr<juvtest::WindowFixture> fixture_;
};

JUV_QTEST_MAIN(SmallDialogsSuite)
#include "qtest_SmallDialogs.moc"
