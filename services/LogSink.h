// Where a run's log lines go: the settings object's daily log in the program, a recording in tests. The
// layers that write trace and error lines take one at construction instead of reaching a global.
#pragma once

#include <string>

namespace juv {

class LogSink {
public:
    virtual ~LogSink() = default;

    // Appends one line.
    virtual void Log(const std::string& line) = 0;
};

}  // namespace juv
