// The real message boxes: a question's buttons give their answers, and closing it answers Cancel, or No
// when it has no Cancel; a message shows its text as plain text.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>

#include "QtTestMain.h"
#include "ui/QtUserDialogs.h"

using namespace juv;

namespace {

// Once the box is up, the action answers it.
void WhenTheBoxIsUp(const std::function<void(QMessageBox&)>& action) {
    QTimer::singleShot(0, [action] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        action(*box);
    });
}

}  // namespace

class QtUserDialogsSuite : public QObject {
    Q_OBJECT

private slots:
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
        for (const auto& c : cases) {
            WhenTheBoxIsUp(c.answer);
            QCOMPARE(dialogs.Ask("Do you want to save this draft?", c.withCancel), c.expected);
        }
    }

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
};

JUV_QTEST_MAIN(QtUserDialogsSuite)
#include "qtest_QtUserDialogs.moc"
