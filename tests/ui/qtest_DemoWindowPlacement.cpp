// The main window's first show: maximized under its own caption, or, with the demo's values, on the
// named half of the screen, its frame fitted to the half once known, and every window's caption under
// the prefix while the main window lives.
#include <QDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "QtTestMain.h"
#include "support/AuthorityPeer.h"
#include "ui/DemoWindowPlacement.h"
#include "ui/QtUserDialogs.h"

using namespace juv;

namespace {

using Setting = std::optional<std::string>;

QRect Area() { return QGuiApplication::primaryScreen()->availableGeometry(); }

class DemoWindowPlacementSuite : public QObject {
    Q_OBJECT

private slots:
    void theDemosHalfAndPrefixAreHonouredAndOtherwiseNothingChanges_data() {
        QTest::addColumn<Setting>("half");
        QTest::addColumn<Setting>("prefix");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("geometry");  // the frame's; empty: maximized
        const int leftWidth = Area().width() / 2;
        const QRect left(Area().left(), Area().top(), leftWidth, Area().height());
        const QRect right(Area().left() + leftWidth, Area().top(), Area().width() - leftWidth, Area().height());
        QTest::newRow("no demo") << Setting() << Setting() << "Juvelane" << QRect();
        QTest::newRow("empty values") << Setting("") << Setting("") << "Juvelane" << QRect();
        QTest::newRow("alice") << Setting("left") << Setting("alice@example.test \u2014 ")
                               << "alice@example.test \u2014 Juvelane" << left;
        QTest::newRow("bob") << Setting("right") << Setting("bob@example.test \u2014 ")
                             << "bob@example.test \u2014 Juvelane" << right;
        QTest::newRow("a half it does not know") << Setting("middle") << Setting() << "Juvelane" << QRect();
    }
    void theDemosHalfAndPrefixAreHonouredAndOtherwiseNothingChanges() {
        QFETCH(Setting, half);
        QFETCH(Setting, prefix);
        QFETCH(QString, caption);
        QFETCH(QRect, geometry);
        const juvtest::ScopedEnvironment env({{"JUV_DEMO_WINDOW_HALF", half}, {"JUV_DEMO_TITLE_PREFIX", prefix}});
        QWidget window;
        window.setWindowTitle(QStringLiteral("Juvelane"));
        ShowMainWindow(window);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), caption);
        QCOMPARE(window.isMaximized(), geometry.isNull());
        if (!geometry.isNull()) QCOMPARE(window.frameGeometry(), geometry);
    }

    // The frame a window manager draws, once known, fills the half: its top on the area's top.
    void theFrameFillsTheHalf_data() {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<bool>("right");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("inside");
        const QRect screen(0, 0, 1600, 900);
        QTest::newRow("left, a 20-pixel title bar")
            << screen << false << QMargins(0, 20, 0, 0) << QRect(0, 20, 800, 880);
        QTest::newRow("right, a title bar and borders")
            << screen << true << QMargins(4, 20, 4, 4) << QRect(804, 20, 792, 876);
        QTest::newRow("right of an odd width under a panel")
            << QRect(0, 30, 1601, 870) << true << QMargins(1, 24, 1, 1) << QRect(801, 54, 799, 845);
        QTest::newRow("no frame") << screen << true << QMargins() << QRect(800, 0, 800, 900);
    }
    void theFrameFillsTheHalf() {
        QFETCH(QRect, area);
        QFETCH(bool, right);
        QFETCH(QMargins, frame);
        QFETCH(QRect, inside);
        QCOMPARE(InsideOfHalf(area, right, frame), inside);
        QCOMPARE(inside.marginsAdded(frame).top(), area.top());
    }

    // While the main window lives, every window's caption carries the prefix, however and whenever it
    // is set: a dialog's before it shows and while it is shown, a message box's; then no longer.
    void everyWindowsCaptionCarriesThePrefixWhileTheMainWindowLives() {
        const QString prefix = QStringLiteral("bob@example.test \u2014 ");
        const juvtest::ScopedEnvironment env(
            {{"JUV_DEMO_WINDOW_HALF", "right"}, {"JUV_DEMO_TITLE_PREFIX", prefix.toStdString()}});
        auto window = std::make_unique<QWidget>();
        window->setWindowTitle(QStringLiteral("Juvelane"));
        ShowMainWindow(*window);
        QDialog dialog(window.get());
        dialog.setWindowTitle(QStringLiteral("Juvelane"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.windowTitle(), prefix + QStringLiteral("Juvelane"));
        dialog.setWindowTitle(QStringLiteral("Change password"));
        QCOMPARE(dialog.windowTitle(), prefix + QStringLiteral("Change password"));
        QVERIFY(MakeMessageBox("Done", window.get())->windowTitle().startsWith(prefix));

        dialog.setParent(nullptr, dialog.windowFlags());
        window.reset();
        dialog.setWindowTitle(QStringLiteral("Juvelane"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Juvelane"));
    }
};

}  // namespace

JUV_QTEST_MAIN(DemoWindowPlacementSuite)
#include "qtest_DemoWindowPlacement.moc"
