// libFuzzer: any bytes as the public database's answer to a server-settings request. Only MailError
// may come out, each server read comes from one server element of the answer, and every port read is
// one a connection can use.
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "mail/ISPDB.h"
#include "platform/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view answer(reinterpret_cast<const char*>(data), size);
    juv::TISPDB lookup;
    try {
        lookup.Parse(answer);
    } catch (const juv::MailError&) {}
    // "<incomingServer/>" and "<outgoingServer/>" are the smallest server elements.
    if (lookup.Servers().size() > size / 17) std::abort();
    const auto usable = [](const juv::TServerOptions& server) { return server.Port() >= 1 && server.Port() <= 65535; };
    if (!std::all_of(lookup.Servers().begin(), lookup.Servers().end(), usable)) std::abort();
    return 0;
}
