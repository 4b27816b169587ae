// Where a run's log lines go: the settings object's daily log in the program, a recording in tests. The
// layers that write trace and error lines take one at construction instead of reaching a global.
#pragma once

#include <string>
#include <string_view>

namespace juv {

class LogSink {
public:
    virtual ~LogSink() = default;

    // Appends one line.
    virtual void Log(const std::string& line) = 0;
};

// The trace line of a chief operation, "Start N" or "End N".
inline std::string TraceLine(std::string_view word, int number) {
    return std::string(word) + " " + std::to_string(number);
}

inline void Trace(LogSink& log, std::string_view word, int number) { log.Log(TraceLine(word, number)); }

}  // namespace juv
