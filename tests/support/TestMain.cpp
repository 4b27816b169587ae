// The main of the suites' test programs. A folder's test files are compiled together into one program
// (compiling them one by one was most of the test build), and CTest still runs one test per file:
// --test_file=test_AES.cpp runs the tests written in that file only, among those that --gtest_filter
// or GTEST_FILTER choose.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kFileFlag = "--test_file=";

// Whether one of GoogleTest's ':'-separated wildcard patterns matches the test's full name.
bool AnyMatches(const std::string& patterns, const std::string& name) {
    size_t start = 0;
    while (start <= patterns.size()) {
        const size_t end = std::min(patterns.find(':', start), patterns.size());
        const std::string pattern = patterns.substr(start, end - start);
        if (!pattern.empty() && fnmatch(pattern.c_str(), name.c_str(), 0) == 0) return true;
        start = end + 1;
    }
    return false;
}

// GoogleTest's filter: the positive patterns ("*" when none), then after '-' the negative ones.
bool FilterChooses(const std::string& filter, const std::string& name) {
    const size_t dash = filter.find('-');
    std::string positive = filter.substr(0, dash);
    if (positive.empty()) positive = "*";
    const std::string negative = dash == std::string::npos ? std::string() : filter.substr(dash + 1);
    return AnyMatches(positive, name) && !AnyMatches(negative, name);
}

// Narrows the filter to the chosen tests of one file; false when the program holds no test of it.
bool ChooseFile(const std::string& file) {
    const std::string filter = GTEST_FLAG_GET(filter);
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    bool written = false;
    std::string chosen;
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const testing::TestInfo& test = *suite.GetTestInfo(t);
            if (std::filesystem::path(test.file()).filename() != file) continue;
            written = true;
            const std::string name = std::string(test.test_suite_name()) + "." + test.name();
            if (FilterChooses(filter, name)) chosen += (chosen.empty() ? "" : ":") + name;
        }
    }
    GTEST_FLAG_SET(filter, chosen.empty() ? "-*" : chosen);
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    std::optional<std::string> file;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.substr(0, kFileFlag.size()) != kFileFlag) {
            std::cerr << "unknown argument: " << argument << "\n";
            return 2;
        }
        file = std::string(argument.substr(kFileFlag.size()));
    }
    if (file && !ChooseFile(*file)) {
        std::cerr << "this program holds no test written in " << *file << "\n";
        return 2;
    }
    return RUN_ALL_TESTS();
}
