// Shared by the benchmark programs that set our throughput against a peer's: the usual console
// table, then one line per "Ours/<case>" beside "<peer>/<case>" with the ratio. A case named with
// "Portable" (our portable path) is set against the peer's case without that word.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace juvbench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto it = run.counters.find("bytes_per_second");
            if (!run.error_occurred && it != run.counters.end()) throughput[run.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> throughput;
};

inline void PrintRatios(const std::map<std::string, double>& throughput, const char* title, const char* peerName) {
    std::printf("\n%s: ours / %s throughput\n", title, peerName);
    for (const auto& [name, ours] : throughput) {
        if (name.rfind("Ours/", 0) != 0) continue;
        std::string peer = std::string(peerName) + "/" + name.substr(5);
        if (const auto at = peer.find("Portable"); at != std::string::npos) peer.erase(at, 8);
        const auto it = throughput.find(peer);
        if (it == throughput.end()) continue;
        std::printf("  %-32s ours %8.1f MB/s  %s %8.1f MB/s  ratio %.2f\n", name.c_str(), ours / 1e6, peerName,
                    it->second / 1e6, ours / it->second);
    }
}

// The body of main: runs the registered benchmarks and prints the ratios.
inline int RunWithRatios(int argc, char** argv, const char* title, const char* peerName) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintRatios(reporter.throughput, title, peerName);
    return 0;
}

}  // namespace juvbench
