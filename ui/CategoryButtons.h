// The side menu's buttons in categories: each category has a header that folds its buttons away or
// shows them, and each button stands for an action: it triggers it and follows its caption and state.
#pragma once

#include <QWidget>

#include <vector>

class QAction;
class QToolButton;
class QVBoxLayout;

namespace juv {

class CategoryButtons : public QWidget {
    Q_OBJECT
public:
    explicit CategoryButtons(QWidget* parent = nullptr);

    // Appends a category, folded or open; returns its index.
    int AddCategory(bool collapsed);
    void AddButton(int category, QAction* action);
    void SetCategoryCaption(int category, const QString& caption);
    bool IsCollapsed(int category) const;
    void SetCollapsed(int category, bool collapsed);

    // The height of every header and button, in pixels.
    int ButtonHeight() const { return buttonHeight_; }
    void SetButtonHeight(int height);

private:
    struct Category {
        QToolButton* header;
        QWidget* buttons;
    };

    QVBoxLayout* layout_;
    std::vector<Category> categories_;
    int buttonHeight_ = 32;
};

}  // namespace juv
