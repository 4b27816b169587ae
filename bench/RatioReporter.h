// Shared by the benchmark programs that set our figures against a peer's. RatioReporter: the usual
// console table, then one line per "Ours/<case>" beside "<peer>/<case>" with the throughput ratio; a
// case named with "Portable" (our portable path) is set against the peer's case without that word.
// TimeRatioReporter: time per operation, ours beside the peer's.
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

// Keeps the best time per operation of each benchmark over its repetitions, for the lines printed
// after the table.
class TimeRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
            const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            auto [it, fresh] = best_.emplace(run.run_name.function_name, seconds);
            if (!fresh && seconds < it->second) it->second = seconds;
        }
    }

    void PrintRatio(const std::string& ours, const std::string& peer, const char* peerName) const {
        const auto a = best_.find(ours), b = best_.find(peer);
        if (a == best_.end() || b == best_.end() || b->second <= 0) return;
        std::printf("%-24s ours %9.1f us, %s %9.1f us, ratio %.2f\n", ours.c_str(), a->second * 1e6, peerName,
                    b->second * 1e6, a->second / b->second);
    }

    void PrintAlone(const std::string& ours) const {
        const auto a = best_.find(ours);
        if (a != best_.end()) std::printf("%-24s ours %9.1f us\n", ours.c_str(), a->second * 1e6);
    }

private:
    std::map<std::string, double> best_;
};

}  // namespace juvbench
