// A log that keeps its lines in memory, for the code under test to write its trace and error lines to.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "services/LogSink.h"

namespace juvtest {

class RecordingLog : public juv::LogSink {
public:
    void Log(const std::string& line) override { lines_.push_back(line); }

    // The lines logged since the last call (or since the log was made).
    std::vector<std::string> TakeLines() { return std::exchange(lines_, {}); }

private:
    std::vector<std::string> lines_;
};

}  // namespace juvtest
