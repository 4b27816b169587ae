// Shared by the benchmark programs, each of which runs one of our operations beside its peer's in the
// same run: the usual console table, then a heading and one ratio line per case of ours.
// Pairing is by name: "Ours/<case>[/<args>]" is set against "<Peer>/<case>[/<args>]", and a variant
// of ours, "Ours/<case>.<variant>" (for example "Encrypt.portable"), against the same peer case.
// A case of ours without a peer gets a line of its own.
// With JUV_BENCH_SMOKE set (CTest runs every program so in the test build) each program runs once at
// its smallest sizes, each case once: a benchmark that no longer builds or runs is seen, not measured.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace juvbench {

// The test build's programs are unoptimised and sanitized: they only smoke-run.
#ifdef JUV_BENCH_SMOKE_ONLY
constexpr bool kSmokeOnly = true;
#else
constexpr bool kSmokeOnly = false;
#endif

inline bool Smoke() {
    const char* value = std::getenv("JUV_BENCH_SMOKE");
    return value != nullptr && *value != '\0';
}

// n repetitions (or iterations), one in a smoke run.
inline int Repeats(int n) { return Smoke() ? 1 : n; }

// The size measured, or the small one of a smoke run.
inline size_t Size(size_t measured, size_t smoke) { return Smoke() ? smoke : measured; }

// The sizes measured, smallest first; a smoke run keeps the first.
inline std::vector<int64_t> Sizes(std::initializer_list<int64_t> sizes) {
    return Smoke() ? std::vector<int64_t>{*sizes.begin()} : std::vector<int64_t>(sizes);
}

// Each of those sizes as a case's argument.
inline void Args(benchmark::internal::Benchmark* b, std::initializer_list<int64_t> sizes) {
    for (const int64_t size : Sizes(sizes)) b->Arg(size);
}

// Bytes per second (SetBytesProcessed), or real time per operation.
enum class Measure { Throughput, Time };

// The figure of a repeated case: its best repetition, or the median Google Benchmark reports.
enum class Statistic { Best, Median };

struct Comparison {
    std::string title;  // what is measured, heading the ratio lines
    std::string peer;   // the peer's name, in its benchmark names and in the lines
    Measure measure = Measure::Throughput;
    Statistic statistic = Statistic::Best;
    bool speedRatio = false;  // for times: the ratio is the peer's time over ours (above 1: ours faster)
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(Comparison comparison) : ConsoleReporter(OO_Tabular), comparison_(std::move(comparison)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) Keep(run);
    }

    // Each repetition's figure of a case (bytes per second, or seconds per operation), in run order.
    std::vector<double> Repetitions(const std::string& name) const {
        const auto it = figures_.find(name);
        return it == figures_.end() ? std::vector<double>{} : it->second.runs;
    }
    // The median Google Benchmark reported for a repeated case, if it did.
    std::optional<double> Median(const std::string& name) const {
        const auto it = figures_.find(name);
        return it == figures_.end() ? std::nullopt : it->second.median;
    }

    void PrintRatios() const {
        std::printf("\n%s\n%s:\n", comparison_.title.c_str(), Heading().c_str());
        for (const std::string& name : order_) {
            if (name.rfind("Ours/", 0) == 0) PrintLine(name.substr(5));
        }
    }

private:
    struct Figures {
        std::vector<double> runs;
        std::optional<double> median;
    };

    void Keep(const Run& run) {
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if (run.error_occurred || (run.run_type == Run::RT_Aggregate && !median)) return;
        double value = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        if (comparison_.measure == Measure::Throughput) {
            const auto it = run.counters.find("bytes_per_second");
            if (it == run.counters.end()) return;
            value = it->second.value;
        }
        const benchmark::BenchmarkName& id = run.run_name;
        const std::string name = id.function_name + (id.args.empty() ? "" : "/" + id.args);
        auto [it, fresh] = figures_.try_emplace(name);
        if (fresh) order_.push_back(name);
        if (median) {
            it->second.median = value;
        } else {
            it->second.runs.push_back(value);
        }
    }

    // What the lines compare, for example "throughput (medians), ratio ours / OpenSSL".
    std::string Heading() const {
        const Comparison& c = comparison_;
        std::string text = c.measure == Measure::Throughput ? "throughput" : "time per operation";
        if (Repeated()) text += c.statistic == Statistic::Median ? " (medians)" : " (best of the repetitions)";
        return text + (c.speedRatio ? ", speed ratio " + c.peer + " / ours (above 1 when ours is faster)"
                                    : ", ratio ours / " + c.peer);
    }

    void PrintLine(const std::string& ours) const {
        const Comparison& c = comparison_;
        const auto a = Figure("Ours/" + ours), b = Figure(c.peer + "/" + WithoutVariant(ours));
        if (!a) return;
        if (!b) {
            std::printf("  %-28s ours %s\n", ours.c_str(), Format(*a).c_str());
            return;
        }
        std::printf("  %-28s ours %s, %s %s, %s %.2f\n", ours.c_str(), Format(*a).c_str(), c.peer.c_str(),
                    Format(*b).c_str(), c.speedRatio ? "speed ratio" : "ratio", c.speedRatio ? *b / *a : *a / *b);
    }

    std::optional<double> Figure(const std::string& name) const {
        const auto it = figures_.find(name);
        if (it == figures_.end()) return std::nullopt;
        const Figures& f = it->second;
        if (comparison_.statistic == Statistic::Median && f.median) return f.median;
        if (f.runs.empty()) return std::nullopt;
        return comparison_.measure == Measure::Throughput ? *std::max_element(f.runs.begin(), f.runs.end())
                                                          : *std::min_element(f.runs.begin(), f.runs.end());
    }

    bool Repeated() const {
        return std::any_of(figures_.begin(), figures_.end(),
                           [](const auto& f) { return f.second.median || f.second.runs.size() > 1; });
    }

    // "Encrypt.portable/16384" -> "Encrypt/16384".
    static std::string WithoutVariant(std::string name) {
        const size_t dot = name.find('.'), slash = name.find('/');
        if (dot < slash) name.erase(dot, slash == std::string::npos ? std::string::npos : slash - dot);
        return name;
    }

    std::string Format(double value) const {
        char text[32];
        if (comparison_.measure == Measure::Throughput) {
            std::snprintf(text, sizeof text, "%8.1f MB/s", value / 1e6);
        } else if (value < 1e-3) {
            std::snprintf(text, sizeof text, "%8.1f us", value * 1e6);
        } else {
            std::snprintf(text, sizeof text, "%8.3f ms", value * 1e3);
        }
        return text;
    }

    Comparison comparison_;
    std::vector<std::string> order_;
    std::map<std::string, Figures> figures_;
};

// n bytes of a fixed pattern, made once for each size and kept for the rest of the run.
inline const std::vector<uint8_t>& Pattern(size_t n) {
    static std::map<size_t, std::vector<uint8_t>> made;
    std::vector<uint8_t>& data = made[n];
    if (data.size() != n) {
        data.resize(n);
        for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i * 131 + 7);
    }
    return data;
}

// n bytes of mixed content, the same in every run: a third text (words picked with a falling
// frequency, lines of about 70 characters), a third structured binary records (a small counter, a flag
// byte and a 16-bit value with a narrow spread), a third random bytes.
inline std::vector<uint8_t> MixedContent(size_t n) {
    std::mt19937_64 gen(2024);
    std::vector<uint8_t> out;
    out.reserve(n);
    static const char* const kWords[] = {"the",       "of",      "and",     "to",  "a",           "in",
                                         "mail",      "is",      "that",    "for", "certificate", "encrypted",
                                         "recipient", "message", "account", "key"};
    std::geometric_distribution<int> word(0.25);
    size_t line = 0;
    while (out.size() < n / 3) {
        const std::string w = std::string(kWords[std::min(word(gen), 15)]) + (++line % 12 == 0 ? ".\r\n" : " ");
        out.insert(out.end(), w.begin(), w.end());
    }
    std::normal_distribution<double> value(1000, 40);
    for (uint32_t i = 0; out.size() < 2 * n / 3; ++i) {
        const auto v = static_cast<uint16_t>(value(gen));
        const uint8_t record[8] = {
            static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 0, 0, static_cast<uint8_t>(i % 3),
            static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), 0};
        out.insert(out.end(), record, record + 8);
    }
    while (out.size() < n) out.push_back(static_cast<uint8_t>(gen()));
    return out;
}

// The body of main: runs the registered benchmarks, prints the ratios, then what `after` adds.
// A smoke run asks for no minimum time, so each case runs one iteration; arguments given still win.
inline int RunWithRatios(int argc, char** argv, Comparison comparison,
                         const std::function<void(const RatioReporter&)>& after = nullptr) {
    if (kSmokeOnly && !Smoke()) {
        std::fprintf(stderr,
                     "This build only smoke-runs the benchmarks (JUV_BENCH_SMOKE=1); measure with scripts/bench.sh.\n");
        return 2;
    }
    char noMinimum[] = "--benchmark_min_time=0";
    std::vector<char*> args(argv, argv + argc);
    if (Smoke()) args.insert(args.begin() + 1, noMinimum);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    RatioReporter reporter(std::move(comparison));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.PrintRatios();
    if (after) after(reporter);
    return 0;
}

}  // namespace juvbench
