// How long a connection to a user's mail server may take to open, and how long any one wait for the
// server's answer may last, so that a silent server cannot hold the program; and what lets the user end
// such a wait before that.
#pragma once

#include <chrono>

namespace juv {

class CancelToken;

struct MailTimeouts {
    std::chrono::milliseconds connect{1000};
    std::chrono::milliseconds read{30000};
    const CancelToken* cancel = nullptr;  // must outlive the connections made with it
};

}  // namespace juv
