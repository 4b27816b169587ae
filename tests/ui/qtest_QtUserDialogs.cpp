// The real message boxes: a question's buttons give their answers, and closing it answers Cancel, or No
// when it has no Cancel; a message shows its text as plain text; Qt's own button texts follow the
// program's language. The save picker opens in the home folder, then where the user last saved.
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <optional>
#include <type_traits>

#include "QtTestMain.h"
#include "services/Language.h"
#include "support/TestSupport.h"
#include "ui/QtUserDialogs.h"

using namespace juv;

namespace {

// Once the box is up, the action answers it.
template <class Box = QMessageBox>
void WhenTheBoxIsUp(const std::type_identity_t<std::function<void(Box&)>>& action) {
    // The action is queued with no delay, so it runs only once an event loop turns, which is the
    // loop of the modal box the following blocking call opens; it must therefore be queued before
    // that call.
    QTimer::singleShot(0, [action] {
        auto* box = qobject_cast<Box*>(QApplication::activeModalWidget());
        // QVERIFY returns only from this lambda: a missing box or one of another type records a
        // failure and skips the action.
        QVERIFY(box);
        action(*box);
    });
}

}  // namespace

// Each test queues its answer to the dialog first, then makes the blocking call and checks what it
// returned.
class QtUserDialogsSuite : public QObject {
    Q_OBJECT

private slots:
    // Escape closes the box; it answers Cancel when the box has a Cancel button and No when it
    // does not.
    void aQuestionGivesTheAnswerOfItsButtonOrOfItsClosing() {
        QtUserDialogs dialogs;
        const struct {
            bool withCancel;
            std::function<void(QMessageBox&)> answer;
            Answer expected;
        } cases[] = {
            {true, [](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); }, Answer::Yes},
            {true, [](QMessageBox& box) { box.button(QMessageBox::No)->click(); }, Answer::No},
            {true, [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, Answer::Cancel},
            {false, [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, Answer::No},
        };
        // Each case queues a new answer, because every call to Ask opens a new box.
        for (const auto& c : cases) {
            WhenTheBoxIsUp(c.answer);
            QCOMPARE(dialogs.Ask("Do you want to save this draft?", c.withCancel), c.expected);
        }
    }

    // The text contains markup, and the box must show it as written rather than render the bold
    // tags.
    void aMessageShowsItsTextAsItIs() {
        QtUserDialogs dialogs;
        QString shown;
        WhenTheBoxIsUp([&](QMessageBox& box) {
            shown = box.text();
            QCOMPARE(box.textFormat(), Qt::PlainText);
            box.button(QMessageBox::Ok)->click();
        });
        dialogs.ShowMessage("<b>a.txt</b> is not in your address book!");
        QCOMPARE(shown, QStringLiteral("<b>a.txt</b> is not in your address book!"));
    }

    // English comes last, so the slots that follow see English again.
    void aQuestionsButtonsSpeakTheProgramsLanguage() {
        QtUserDialogs dialogs;
        const struct {
            int32_t language;
            QStringList buttons;  // Yes, No, Cancel
        } cases[] = {
            {kLanguageFrench, {QStringLiteral("&Oui"), QStringLiteral("&Non"), QStringLiteral("Annuler")}},
            {kLanguageEnglish, {QStringLiteral("&Yes"), QStringLiteral("&No"), QStringLiteral("Cancel")}},
        };
        for (const auto& c : cases) {
            // The language is set before Ask, so the box it opens takes its button texts from that
            // language.
            CurrentLanguage().SetLanguage(c.language);
            QStringList shown;
            WhenTheBoxIsUp([&](QMessageBox& box) {
                // The buttons are read in the order Yes, No, Cancel, matching the expected list.
                for (const auto button : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
                    shown << box.button(button)->text();
                box.button(QMessageBox::Yes)->click();
            });
            dialogs.Ask("Do you want to save this draft?", true);
            QCOMPARE(shown, c.buttons);
        }
    }

    // With HOME pointing at a fresh folder, the first start folder can be known in advance.
    void theSavePickerStartsAtHomeThenWhereTheUserLastSaved() {
        const juvtest::TempDir home;
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", home.path().c_str());
        std::filesystem::create_directory(home.path() / "reports");
        QtUserDialogs dialogs;
        const QString reports = QString::fromStdString(home.file("reports"));
        const struct {
            const char* suggested;
            QString startFolder;
            QString chosen;
        } cases[] = {
            {"figures.xlsx", QString::fromStdString(home.path().string()), reports + "/figures.xlsx"},
            {"notes.txt", reports, reports + "/notes.txt"},
        };
        for (const auto& c : cases) {
            WhenTheBoxIsUp<QFileDialog>([&](QFileDialog& picker) {
                QCOMPARE(picker.directory().absolutePath(), c.startFolder);
                // The picker preselects the suggested name inside its start folder.
                QCOMPARE(picker.selectedFiles(), QStringList{c.startFolder + "/" + c.suggested});
                picker.selectFile(c.chosen);
                // QFileDialog::accept is protected, so it is invoked by name through the
                // meta-object.
                QMetaObject::invokeMethod(&picker, "accept");
            });
            QCOMPARE(dialogs.PickSaveFile(c.suggested), std::optional<std::string>(c.chosen.toStdString()));
        }
        qputenv("HOME", oldHome);
    }
};

JUV_QTEST_MAIN(QtUserDialogsSuite)
#include "qtest_QtUserDialogs.moc"
