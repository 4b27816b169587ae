// A main window as it looks with one account and a few mails, in the current language.
#pragma once

namespace juv {
class TMainForm;
}

void FillMainFormFixture(juv::TMainForm& window);
