// The memory an operation adds at its peak: the process's resident high-water mark (VmHWM) after it,
// reset to the resident size just before it (writing "5" to /proc/self/clear_refs), less that size.
// The heap's free pages are handed back first, so that the operation cannot hide in them.
#pragma once

#include <malloc.h>

#include <fstream>
#include <stdexcept>
#include <string>

namespace juvbench {

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
inline double StatusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) * 1024;
    throw std::runtime_error("no " + field + " in /proc/self/status");
}

// Made just before the operation, asked just after it: its added peak in bytes.
class PeakMeter {
public:
    PeakMeter() {
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        before_ = StatusBytes("VmRSS");
    }
    double Added() const { return StatusBytes("VmHWM") - before_; }

private:
    double before_ = 0;
};

}  // namespace juvbench
