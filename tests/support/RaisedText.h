// What a handler refused with, for the suites that compare the texts the user would see.
#pragma once

#include <string>

#include "platform/Exception.h"

namespace juvtest {

// The text of the error the handler raised, "" when it ended normally. Anything else than the system's
// own error type goes on up and fails the test.
template <class Handler>
std::string RaisedText(Handler&& handler) {
    try {
        handler();
    } catch (const juv::Exception& e) {
        return e.what();
    }
    return "";
}

}  // namespace juvtest
