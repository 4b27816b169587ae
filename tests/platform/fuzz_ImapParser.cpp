// libFuzzer: any bytes as one server response, through the parser and, for FETCH answers, into
// the message structures. Only TransportError may come out.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/ImapFetch.h"
#include "platform/ImapParser.h"
#include "platform/TransportError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    juv::ImapLimits limits;
    limits.maxLiteralSize = 1 << 16;
    limits.maxResponseSize = 1 << 20;
    limits.maxDepth = 32;
    limits.maxValues = 10000;
    try {
        juv::ImapResponse r = juv::ParseImapResponse(std::string_view(reinterpret_cast<const char*>(data), size),
                                                     limits);
        (void)r.ServerText();
        if (r.name == "FETCH" && !r.values.empty()) juv::ParseFetchData(r.number, std::move(r.values[0]));
    } catch (const juv::TransportError&) {}
    return 0;
}
