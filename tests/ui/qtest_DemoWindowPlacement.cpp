// The main window's first show: maximized under its own caption, or, with the demo's values, on the
// named half of the screen with the caption's prefix.
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <optional>
#include <string>

#include "QtTestMain.h"
#include "support/AuthorityPeer.h"
#include "ui/DemoWindowPlacement.h"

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
};

}  // namespace

JUV_QTEST_MAIN(DemoWindowPlacementSuite)
#include "qtest_DemoWindowPlacement.moc"
