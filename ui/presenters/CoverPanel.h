// The main window's cover (PanelToHide): it hides the window's content while the password session has
// expired, until the password prompt opens a new one.
#pragma once

namespace juv {

class CoverPanel {
public:
    virtual ~CoverPanel() = default;
    virtual void SetCovered(bool covered) = 0;
};

}  // namespace juv
