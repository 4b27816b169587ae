// Where the master password of the open password session comes from: the settings object in the
// program. The layers that open private keys take one at construction instead of reaching a global.
#pragma once

#include <string>

#include "crypto/SecureMemory.h"

namespace juv {

class SessionPasswordSource {
public:
    virtual ~SessionPasswordSource() = default;

    // The password in its 8-bit form (each byte one character), in a text wiped when it goes; "" without
    // an open session.
    virtual Wiped<std::string> GetSessionPassword() = 0;
};

}  // namespace juv
