// How the main window first shows: maximized under its own caption, or, when the demo
// (scripts/demo.sh) opens two users' windows at once, each whole on its own half of the screen, frame
// included, and every window of the run (the main window, its dialogs, the message boxes) under a
// caption that names its user, so that neither covers the other and no window passes for the other
// user's. The user comes first: Qt adds the application's name to a caption that does not end with it.
#pragma once

#include <QMargins>
#include <QRect>
#include <QWidget>

namespace juv {

// The demo's values, read from the environment when the window shows:
//   JUV_DEMO_WINDOW_HALF   "left" or "right": that half of the primary screen's available area;
//                          anything else (or unset) shows the window maximized
//   JUV_DEMO_TITLE_PREFIX  text put before the caption of every window of the application while this
//                          one lives
void ShowMainWindow(QWidget& window);

// Where a window's inside goes for its frame, of these margins, to fill the left or right half of the
// area exactly; the right half takes the odd column.
QRect InsideOfHalf(const QRect& area, bool right, const QMargins& frame);

}  // namespace juv
