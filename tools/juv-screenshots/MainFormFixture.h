// A main window as it looks with two accounts and a few mails, in the current language, filled through
// the window's own mail-view methods: INBOX with an unread mail and the reading pane, or Sent.
#pragma once

namespace juv {
class TMainForm;
}

enum class MainFormFolder { Inbox, Sent };

void FillMainFormFixture(juv::TMainForm& window, MainFormFolder folder = MainFormFolder::Inbox);
