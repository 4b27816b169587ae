// Requests to the maker's server. Each is one HTTPS GET of the base address (deployment value) +
// "JUV/index.php?request=" + a request word and its parameters; the answer wraps the useful text in a
// fixed frame of 23 characters before and 22 after, which the program drops unread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/HttpClient.h"

namespace juv {

// The address of a request. The word and its parameters travel percent-encoded, so that spaces, "&",
// "+" and the names of a certificate text reach the server as they stand.
std::string AuthorityRequestUrl(std::string_view request);

// The answer from its 24th character on, less its last 22 characters; "" for an answer of 45
// characters or fewer. Characters are UTF-16 units of the answer read as UTF-8.
std::string AuthorityUsefulText(std::string_view answer);

// One request through the caller's client: the useful text of a 2xx answer. The client's exceptions
// (no connection, a refused TLS certificate, a time-out, another HTTP status) reach the caller.
std::string AuthorityRequest(const HttpClient& client, std::string_view request);

// A multi-line answer cut at each line feed: a carriage return stays part of its line, two line feeds
// in a row give an empty line, and a line feed at the very end adds no empty line.
std::vector<std::string> SplitAnswerLines(std::string_view text);

}  // namespace juv
