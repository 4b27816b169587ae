// The mail list's mark column: a row whose caption is the paper-clip character (U+1F4CE) shows a drawn
// paper clip instead, since no installed font has the character; the row's text stays as it was.
#pragma once

#include <QStyledItemDelegate>

namespace juv {

class AttachmentMarkDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit AttachmentMarkDelegate(QObject* parent = nullptr);

    // Public, so that what a row shows can be checked without painting it.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// The paper-clip character, as the mail list's rows carry it.
QString PaperClipMark();

}  // namespace juv
