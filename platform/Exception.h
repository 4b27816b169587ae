// The one exception type of the program: an operation that logs a failure and raises it throws this,
// carrying the same text, and one guard at the user-interface boundary shows it.
#pragma once

#include <stdexcept>

namespace juv {

class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace juv
