// The pictures the program draws itself, with painter paths: the seven toolbar pictures in eight sets
// (one per family of looks: dark looks need light strokes), the program's icon and the mail list's
// paper-clip mark, which no installed font can show.
#pragma once

#include <QIcon>
#include <QPixmap>

#include <array>

#include "services/Style.h"

namespace juv {

enum class ToolbarPicture { Delete, Refresh, Forward, Menu, Pencil, Reply, ReplyAll };

// The size of a toolbar image list's pictures, in pixels.
constexpr int kToolbarPictureSize = 56;

// One picture per icon set, index = set.
using ImageList = std::array<QPixmap, kIconSetCount>;

ImageList DrawImageList(ToolbarPicture picture);
QPixmap DrawToolbarPicture(ToolbarPicture picture, int iconSet, int size);

QIcon ProgramIcon();
// In the colour of the text it stands among.
QIcon PaperClipIcon(const QColor& colour);

}  // namespace juv
