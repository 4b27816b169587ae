/*
 * Turns a paper-clip caption into a drawn icon while the style option is being prepared, so the
 * base delegate paints and measures the icon instead of the character.
 */
#include "ui/AttachmentMarkDelegate.h"

#include "ui/Pictures.h"

namespace juv {

QString PaperClipMark() { return QString::fromUcs4(U"\U0001F4CE"); }

AttachmentMarkDelegate::AttachmentMarkDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void AttachmentMarkDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (option->text != PaperClipMark()) return;
    option->text.clear();
    // Selected rows draw the clip in the highlighted-text colour, so the clip stays visible
    // against the highlight.
    const bool selected = (option->state & QStyle::State_Selected) != 0;
    option->icon = PaperClipIcon(option->palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    option->features |= QStyleOptionViewItem::HasDecoration;
    option->decorationAlignment = Qt::AlignCenter;
    option->decorationSize = QSize(16, 16);
}

}  // namespace juv
