// A dialog's wait on a server: a row, hidden until then, that says the dialog is waiting and offers
// Cancel. While the work runs on its own thread, a local event loop keeps the dialog repainting with
// every other input disabled, and closing the dialog (or Escape) cancels the wait instead.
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
    // window: the dialog the row is laid out in and whose inputs it disables.
    explicit ServerWaitPanel(QWidget& window);

    bool Run(const ServerWork& work) override;
    bool Busy() const { return job_.Running(); }
    // The row shown and every other input disabled, as while work runs; returns the inputs disabled.
    std::vector<QWidget*> ShowWaiting();

    QLabel* LabelWaiting;
    QPushButton* ButtonCancel;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The enabled inputs but Cancel, now disabled.
    std::vector<QWidget*> DisableInputs();

    QWidget& window_;
    ServerJob job_;
};

}  // namespace juv
