/*
 * Builds a column of categories, each a header tool button above a widget that holds its buttons,
 * all inserted ahead of one trailing stretch. Categories are known only by their index in
 * categories_, so AddCategory must come before AddButton, SetCategoryCaption or SetCollapsed for
 * that index, and at() throws on an unknown index. Whether a category is folded is recorded
 * nowhere else than in its buttons widget being hidden.
 */
#include "ui/CategoryButtons.h"

#include <QAction>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace juv {

CategoryButtons::CategoryButtons(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // The stretch always stays last, so every later category lands above it.
    layout_->addStretch();
}

int CategoryButtons::AddCategory(bool collapsed) {
    // The index is the count before the push, e.g. 0 for the first category, and the header's
    // click lambda captures it.
    const int index = static_cast<int>(categories_.size());
    auto* header = new QToolButton(this);
    header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header->setFixedHeight(buttonHeight_);
    header->setAutoRaise(true);
    // A dynamic property that a style sheet can match to style headers apart from buttons.
    header->setProperty("category", true);
    auto* buttons = new QWidget(this);
    auto* buttonsLayout = new QVBoxLayout(buttons);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    buttonsLayout->setSpacing(0);
    // Before the stretch that keeps the categories at the top.
    layout_->insertWidget(layout_->count() - 1, header);
    layout_->insertWidget(layout_->count() - 1, buttons);
    categories_.push_back({header, buttons});
    connect(header, &QToolButton::clicked, this, [this, index] { SetCollapsed(index, !IsCollapsed(index)); });
    // This also sets the arrow: right when folded, down when open.
    SetCollapsed(index, collapsed);
    return index;
}

void CategoryButtons::AddButton(int category, QAction* action) {
    QWidget* buttons = categories_.at(static_cast<size_t>(category)).buttons;
    // A push button, since only it can align its text to the left; it follows the action as a tool
    // button would.
    auto* button = new QPushButton(buttons);
    button->setFlat(true);
    button->setFixedHeight(buttonHeight_);
    const auto follow = [button, action] {
        button->setText(action->text());
        button->setEnabled(action->isEnabled());
        button->setVisible(action->isVisible());
    };
    // This copies the action's current state now; later changes arrive through QAction::changed.
    follow();
    connect(action, &QAction::changed, button, follow);
    // A click triggers the action itself, so whatever listens to the action's triggered signal
    // runs.
    connect(button, &QPushButton::clicked, action, &QAction::trigger);
    buttons->layout()->addWidget(button);
}

void CategoryButtons::SetCategoryCaption(int category, const QString& caption) {
    categories_.at(static_cast<size_t>(category)).header->setText(caption);
}

bool CategoryButtons::IsCollapsed(int category) const {
    // isHidden, unlike isVisible, reports the fold even before the whole widget has been shown.
    return categories_.at(static_cast<size_t>(category)).buttons->isHidden();
}

void CategoryButtons::SetCollapsed(int category, bool collapsed) {
    const Category& entry = categories_.at(static_cast<size_t>(category));
    entry.buttons->setHidden(collapsed);
    entry.header->setArrowType(collapsed ? Qt::RightArrow : Qt::DownArrow);
}

void CategoryButtons::SetButtonHeight(int height) {
    buttonHeight_ = height;
    // findChildren searches recursively, so headers and the buttons inside category widgets all
    // take the new height; widgets created later read buttonHeight_.
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) button->setFixedHeight(height);
}

}  // namespace juv
