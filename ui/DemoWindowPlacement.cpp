#include "ui/DemoWindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QString>
#include <QWindow>

#include <utility>

namespace juv {

namespace {

// Puts the prefix before the caption of every window of the application as it shows or changes its
// caption, for as long as the object lives.
class CaptionPrefix : public QObject {
public:
    CaptionPrefix(QString prefix, QObject& owner) : QObject(&owner), prefix_(std::move(prefix)) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if ((event->type() == QEvent::Show || event->type() == QEvent::WindowTitleChange) && watched->isWidgetType())
            Prefix(*static_cast<QWidget*>(watched));
        return false;
    }

private:
    void Prefix(QWidget& widget) const {
        const QString caption = widget.windowTitle();
        if (widget.isWindow() && !caption.isEmpty() && !caption.startsWith(prefix_))
            widget.setWindowTitle(prefix_ + caption);
    }

    const QString prefix_;
};

// Fits the window's frame to its half once: a window manager frames a window only after it shows.
// Without frames the inside already fills the half, and nothing happens.
class FrameFitting : public QObject {
public:
    FrameFitting(QWidget& window, const QRect& area, bool right)
        : QObject(&window), window_(window), area_(area), right_(right) {
        window.windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::Expose && type != QEvent::Move && type != QEvent::Resize) return false;
        const QMargins frame = window_.windowHandle()->frameMargins();
        if (frame.isNull()) return false;
        watched->removeEventFilter(this);
        window_.setGeometry(InsideOfHalf(area_, right_, frame));
        deleteLater();
        return false;
    }

private:
    QWidget& window_;
    const QRect area_;
    const bool right_;
};

}  // namespace

QRect InsideOfHalf(const QRect& area, bool right, const QMargins& frame) {
    const int leftWidth = area.width() / 2;
    const QRect half = right ? QRect(area.left() + leftWidth, area.top(), area.width() - leftWidth, area.height())
                             : QRect(area.left(), area.top(), leftWidth, area.height());
    return half.marginsRemoved(frame);
}

void ShowMainWindow(QWidget& window) {
    const QString prefix = qEnvironmentVariable("JUV_DEMO_TITLE_PREFIX");
    if (!prefix.isEmpty()) new CaptionPrefix(prefix, window);
    const QString half = qEnvironmentVariable("JUV_DEMO_WINDOW_HALF");
    if (half != QLatin1String("left") && half != QLatin1String("right")) {
        window.showMaximized();
        return;
    }
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const bool right = half == QLatin1String("right");
    window.setGeometry(InsideOfHalf(area, right, {}));
    window.show();
    new FrameFitting(window, area, right);
}

}  // namespace juv
