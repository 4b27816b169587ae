// A window's wait on a server: a row, hidden until then, that says the window is waiting and offers
// Cancel. While the work runs on its own thread, a local event loop keeps the window repainting with
// every other input disabled (clicks and keys on the window reach only Cancel), and Escape cancels the
// wait; the workers' jobs wait for its end. A wait asked for while one runs (a timer's) is not run: it
// counts as cancelled before its end. Closing a dialog cancels the wait instead; the main window
// closes, and the end of the application's loops cancels the wait.
#pragma once

#include <QWidget>

#include <vector>

#include "ui/presenters/ServerJob.h"
#include "ui/presenters/ServerWait.h"

class QLabel;
class QPushButton;

namespace juv {

class ServerWaitPanel : public QWidget, public ServerWait {
    Q_OBJECT
public:
    enum class Closing { CancelsTheWait, ClosesTheWindow };
    // window: the one the row is laid out in and whose inputs it disables.
    explicit ServerWaitPanel(QWidget& window, Closing closing = Closing::CancelsTheWait);

    WaitOutcome Run(const ServerWork& work) override;
    bool Busy() const { return job_.Running(); }
    // The row shown and every other input disabled, as while work runs; returns the inputs disabled.
    std::vector<QWidget*> ShowWaiting();

    QLabel* LabelWaiting;
    QPushButton* ButtonCancel;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A change of language during the wait reaches the row with its window.
    void changeEvent(QEvent* event) override;

private:
    void ApplyTexts();
    // A click or key meant for the window, Cancel apart.
    bool IsInputToTheWindow(QObject* watched, const QEvent& event) const;
    // The enabled inputs but Cancel, now disabled.
    std::vector<QWidget*> DisableInputs();

    QWidget& window_;
    const Closing closing_;
    ServerJob job_;
};

}  // namespace juv
