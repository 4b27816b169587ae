// A label or picture that reacts to a click, as the toolbar's images and captions do.
#pragma once

#include <QLabel>

namespace juv {

class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickableLabel(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace juv
