#include "ui/DemoWindowPlacement.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QString>

namespace juv {

namespace {

// The left or right half of the area; the right one takes the odd column.
QRect Half(const QRect& area, bool right) {
    const int leftWidth = area.width() / 2;
    if (!right) return {area.left(), area.top(), leftWidth, area.height()};
    return {area.left() + leftWidth, area.top(), area.width() - leftWidth, area.height()};
}

}  // namespace

void ShowMainWindow(QWidget& window) {
    window.setWindowTitle(qEnvironmentVariable("JUV_DEMO_TITLE_PREFIX") + window.windowTitle());
    const QString half = qEnvironmentVariable("JUV_DEMO_WINDOW_HALF");
    if (half != QLatin1String("left") && half != QLatin1String("right")) {
        window.showMaximized();
        return;
    }
    const QRect area = Half(QGuiApplication::primaryScreen()->availableGeometry(), half == QLatin1String("right"));
    window.setGeometry(area);
    window.show();
    // The half holds the frame too, whose size shows once the window does.
    const QSize frame = window.frameGeometry().size() - window.geometry().size();
    window.resize(area.size() - frame);
    window.move(area.topLeft());
}

}  // namespace juv
