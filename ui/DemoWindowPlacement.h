// How the main window first shows: maximized under its own caption, or, when the demo
// (scripts/demo.sh) opens two users' windows at once, each on its own half of the screen with a
// caption that names its user, so that neither covers the other. The user comes first: Qt adds the
// application's name to a caption that does not end with it.
#pragma once

#include <QWidget>

namespace juv {

// The demo's values, read from the environment when the window shows:
//   JUV_DEMO_WINDOW_HALF   "left" or "right": that half of the primary screen's available area;
//                          anything else (or unset) shows the window maximized
//   JUV_DEMO_TITLE_PREFIX  text put before the window's caption
void ShowMainWindow(QWidget& window);

}  // namespace juv
