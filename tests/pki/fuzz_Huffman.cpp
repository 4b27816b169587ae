// Any input either decompresses or gives a status, and compresses and comes back unchanged.
#include <cstdlib>
#include <vector>

#include "pki/Huffman.h"
#include "tests/support/QuietLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> input(data, data + size);
    juvtest::QuietLog log;
    juv::THuffman huffman(log);
    std::vector<uint8_t> out;
    if (huffman.DecompressBuffer(input, out) && out.size() > huffman.GetOriginalSize()) std::abort();

    std::vector<uint8_t> hfc, back;
    if (!huffman.CompressBuffer(input, "fuzz", hfc) || !huffman.DecompressBuffer(hfc, back) || back != input)
        std::abort();
    return 0;
}
