// How long a connection to a user's mail server may take to open, and how long any one wait for the
// server's answer may last, so that a silent server cannot hold the program.
#pragma once

#include <chrono>

namespace juv {

struct MailTimeouts {
    std::chrono::milliseconds connect{1000};
    std::chrono::milliseconds read{30000};
};

}  // namespace juv
