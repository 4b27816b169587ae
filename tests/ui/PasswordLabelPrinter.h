// How GoogleTest shows a judging label in a failure: its text, its colour and OK's state (-1: left).
#pragma once

#include <ostream>

#include "ui/presenters/NewPasswordFields.h"

namespace juv {

inline void PrintTo(const PasswordLabel& label, std::ostream* out) {
    *out << '"' << label.text << "\" colour " << (label.colour ? static_cast<int>(*label.colour) : -1) << " OK "
         << (label.okEnabled ? static_cast<int>(*label.okEnabled) : -1);
}

}  // namespace juv
