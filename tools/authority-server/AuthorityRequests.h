// The request words this server answers. Each word is one small handler that gets the parameters
// after the word and returns the useful text of its answer; the frame the program drops (23
// characters before, 22 after, the wrapping of the maker's PHP page) is added around it here.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AuthorityFolder.h"
#include "UpdateFolder.h"

namespace juv {

class AuthorityRequests {
public:
    AuthorityRequests(AuthorityFolder& folder, const UpdateFolder& updates);

    // The framed answer to a request (its word followed by the parameters), or nothing for a word this
    // server does not know.
    std::optional<std::string> Answer(std::string_view request) const;

private:
    using Handler = std::function<std::string(std::string_view parameters)>;
    std::vector<std::pair<std::string, Handler>> words_;
};

}  // namespace juv
