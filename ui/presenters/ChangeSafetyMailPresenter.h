// The recovery-address dialog's handlers (side menu "Change recovery address"): the address a reset
// string is mailed to, line 4 of the settings file. The recovery file does not depend on it.
#pragma once

#include <string>

#include "services/Parameters.h"

namespace juv {

struct ChangeSafetyMailTexts {
    std::string caption;
    std::string newAddress;      // LabelChangeSafetyMail
    std::string currentLabel;    // LabelCurrentRecoveryAddress
    std::string currentAddress;  // LabelCurrentAddress
};

class ChangeSafetyMailPresenter {
public:
    explicit ChangeSafetyMailPresenter(TParameters& parameters) : parameters_(parameters) {}

    ChangeSafetyMailTexts FormShow();
    // Stores a non-empty address as it is typed; the caller closes the dialog in either case.
    void ButtonOKClick(const std::string& address);

private:
    TParameters& parameters_;
};

}  // namespace juv
