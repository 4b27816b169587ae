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

// Runs the operation; its added peak in bytes.
template <class Operation>
double PeakAdded(Operation&& operation) {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const double before = StatusBytes("VmRSS");
    operation();
    return StatusBytes("VmHWM") - before;
}

}  // namespace juvbench
