// The Huffman compressor beside zlib (deflate level 1, inflate) on 100 MB of mixed content: a third
// text, a third structured binary records, a third random bytes. The last lines give the throughput
// ratios and both size ratios.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "pki/Huffman.h"
#include "tests/support/QuietLog.h"

namespace {

using Bytes = std::vector<uint8_t>;
const size_t kSize = juvbench::Size(100u << 20, 1u << 20);

const Bytes& Plain() {
    static const Bytes plain = juvbench::MixedContent(kSize);
    return plain;
}

const Bytes& HuffmanCompressed() {
    static const Bytes hfc = [] {
        Bytes out, back;
        juvtest::QuietLog log;
        juv::THuffman huffman(log);
        if (!huffman.CompressBuffer(Plain(), "bench", out) || !huffman.DecompressBuffer(out, back) || back != Plain())
            std::abort();
        return out;
    }();
    return hfc;
}

// Compresses into out, which keeps its capacity from one call to the next.
void ZlibCompress(const Bytes& plain, Bytes& out) {
    uLongf size = compressBound(plain.size());
    out.resize(size);
    if (compress2(out.data(), &size, plain.data(), plain.size(), 1) != Z_OK) std::abort();
    out.resize(size);
}

const Bytes& ZlibCompressed() {
    static const Bytes z = [] {
        Bytes out;
        ZlibCompress(Plain(), out);
        return out;
    }();
    return z;
}

void Report(benchmark::State& state, size_t compressedSize) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Plain().size()));
    state.counters["ratio"] = static_cast<double>(compressedSize) / static_cast<double>(Plain().size());
}

// Inputs are made (and the round trip checked) on first use, before any timing starts. Every output
// buffer is written once before the timing, so that no run pays for fresh pages.
void BM_HuffmanCompress(benchmark::State& state) {
    Bytes out;
    juvtest::QuietLog log;
    juv::THuffman(log).CompressBuffer(Plain(), "bench", out);
    for (auto _ : state) {
        juv::THuffman huffman(log);
        huffman.CompressBuffer(Plain(), "bench", out);
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, out.size());
}

void BM_HuffmanDecompress(benchmark::State& state) {
    Bytes out;
    juvtest::QuietLog log;
    juv::THuffman(log).DecompressBuffer(HuffmanCompressed(), out);
    for (auto _ : state) {
        juv::THuffman huffman(log);
        huffman.DecompressBuffer(HuffmanCompressed(), out);
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, HuffmanCompressed().size());
}

void BM_ZlibCompressLevel1(benchmark::State& state) {
    Bytes out;
    ZlibCompress(Plain(), out);
    for (auto _ : state) {
        ZlibCompress(Plain(), out);
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, out.size());
}

void BM_ZlibInflate(benchmark::State& state) {
    const Bytes& compressed = ZlibCompressed();
    Bytes out(Plain());
    for (auto _ : state) {
        uLongf size = out.size();
        if (uncompress(out.data(), &size, compressed.data(), compressed.size()) != Z_OK) std::abort();
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, compressed.size());
}

BENCHMARK(BM_HuffmanCompress)->Name("Ours/Compress")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZlibCompressLevel1)->Name("zlib/Compress")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HuffmanDecompress)->Name("Ours/Decompress")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZlibInflate)->Name("zlib/Decompress")->Unit(benchmark::kMillisecond)->UseRealTime();

void PrintSizeRatios() {
    std::printf("  size ratio on %zu MB: Huffman %.3f, zlib level 1 %.3f\n", Plain().size() >> 20,
                static_cast<double>(HuffmanCompressed().size()) / static_cast<double>(Plain().size()),
                static_cast<double>(ZlibCompressed().size()) / static_cast<double>(Plain().size()));
}

}  // namespace

int main(int argc, char** argv) {
    return juvbench::RunWithRatios(argc, argv, {"Huffman (compress: zlib level 1, decompress: inflate)", "zlib"},
                                   [](const juvbench::RatioReporter&) { PrintSizeRatios(); });
}
