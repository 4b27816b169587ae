// The main window of each demo user over the demo's own data: the INBOX opened online and its newest
// mail shown, written as <folder>/TMainForm-<user>-en.png. The demo's servers must be running, and the
// program pointed at them as the demo points it.
#pragma once

#include <QString>

#include <string>

// 0 when both pictures were written; otherwise each failure is printed.
int RenderDemoMainWindows(const std::string& demoFolder, const std::string& peersFile, const QString& folder);
