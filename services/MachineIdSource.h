// Where the machine identifier that the maker's server knows this machine by comes from: the settings
// object in the program. The layers that send it take one at construction instead of reaching a global.
#pragma once

#include <string>

namespace juv {

class MachineIdSource {
public:
    virtual ~MachineIdSource() = default;

    // 44 characters of base64url; "" when it cannot be made.
    virtual std::string GetMachineId() = 0;
};

}  // namespace juv
