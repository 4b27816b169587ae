// How long a connection to a user's mail server may take to open, and how long any one wait for the
// server's answer may last, so that a silent server cannot hold the program. The answer to the end of
// a mail's data may come later: a server may scan the mail first, and a client that gives up there
// may have it delivered twice (RFC 5321 asks ten minutes). Every sending waits that long for it, the
// queued-mail worker's too: none holds the window meanwhile.
#pragma once

#include <chrono>

namespace juv {

struct MailTimeouts {
    std::chrono::milliseconds connect{1000};
    std::chrono::milliseconds read{30000};
    std::chrono::milliseconds dataEnd{600000};
};

}  // namespace juv
