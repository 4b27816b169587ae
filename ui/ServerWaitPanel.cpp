/*
 * Runs a window's server work while keeping the window repainting but inert. Run disables the
 * window's inputs, shows the row, starts the work on ServerJob and spins a local QEventLoop until
 * the job's end is posted back. It then enables again exactly the inputs it disabled and returns
 * the job's outcome. eventFilter serves two filters: one on the window from construction, which
 * catches closes, and one on the whole application during Run, which swallows the window's clicks
 * and keys.
 */
#include "ui/ServerWaitPanel.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "ui/NamedWidget.h"
#include "ui/QtText.h"
#include "ui/QtUiDispatcher.h"

namespace juv {

ServerWaitPanel::ServerWaitPanel(QWidget& window, Closing closing)
    : QWidget(&window), window_(window), closing_(closing) {
    setObjectName(QStringLiteral("PanelWaiting"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    LabelWaiting = Named(new QLabel, "LabelWaiting");
    LabelWaiting->setTextFormat(Qt::PlainText);
    ButtonCancel = Named(new QPushButton, "ButtonCancel");
    // Cancel never becomes the dialog's default button, even when it has focus.
    ButtonCancel->setAutoDefault(false);
    layout->addWidget(LabelWaiting);
    layout->addStretch(1);
    layout->addWidget(ButtonCancel);
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { job_.Cancel(); });
    window_.installEventFilter(this);
    hide();
}

void ServerWaitPanel::ApplyTexts() {
    LabelWaiting->setText(LanguageText(Text::waitingForServer));
    ButtonCancel->setText(LanguageText(Text::cancelButton));
}

void ServerWaitPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) ApplyTexts();
}

std::vector<QWidget*> ServerWaitPanel::ShowWaiting() {
    ApplyTexts();
    std::vector<QWidget*> disabled = DisableInputs();
    show();
    return disabled;
}

WaitOutcome ServerWaitPanel::Run(const ServerWork& work) {
    if (Busy()) return WaitOutcome::CancelledBeforeTheEnd;
    // The workers' jobs wait for the end of this one: they use the objects the work uses.
    const QtUiDispatcher::Hold workersWait;
    const std::vector<QWidget*> disabled = ShowWaiting();
    // Inputs that no disabled widget stops: those of the labels that act as buttons.
    qApp->installEventFilter(this);
    QEventLoop loop;
    bool ended = false;
    // The end is reported from the work's side; queued to the loop's thread, it sets ended and
    // quits there, so ended tells the work's end apart from an exit of the loop for any other
    // reason.
    job_.Start(work, [&loop, &ended] {
        QMetaObject::invokeMethod(
            &loop,
            [&loop, &ended] {
                ended = true;
                loop.quit();
            },
            Qt::QueuedConnection);
    });
    loop.exec();
    // Only the application's end leaves the loop before the work.
    if (!ended) job_.Cancel();
    qApp->removeEventFilter(this);
    hide();
    // Only the widgets this wait disabled are enabled again; one that was disabled beforehand
    // stays disabled.
    for (QWidget* input : disabled) input->setEnabled(true);
    return job_.Finish();
}

std::vector<QWidget*> ServerWaitPanel::DisableInputs() {
    std::vector<QWidget*> disabled;
    for (QWidget* widget : window_.findChildren<QWidget*>()) {
        // Already-disabled widgets are left out of the returned list, and widgets without focus,
        // such as labels and frames, are not disabled at all; the application filter stops those
        // that act as buttons.
        if (widget == ButtonCancel || widget->focusPolicy() == Qt::NoFocus || !widget->isEnabled()) continue;
        widget->setEnabled(false);
        disabled.push_back(widget);
    }
    return disabled;
}

bool ServerWaitPanel::eventFilter(QObject* watched, QEvent* event) {
    // Outside a wait every event passes, the window's close included.
    if (!Busy()) return false;
    if (watched == &window_ && event->type() == QEvent::Close) {
        if (closing_ == Closing::ClosesTheWindow) return false;
        job_.Cancel();
        event->ignore();
        return true;
    }
    if (!IsInputToTheWindow(watched, *event)) return false;
    // Escape is swallowed like every other key, and cancels the work besides.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) job_.Cancel();
    return true;
}

bool ServerWaitPanel::IsInputToTheWindow(QObject* watched, const QEvent& event) const {
    switch (event.type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
            break;
        // Moves, hovers, paints and all other events pass, so the window keeps repainting.
        default:
            return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget == ButtonCancel) return false;
    return widget == &window_ || window_.isAncestorOf(widget);
}

}  // namespace juv
