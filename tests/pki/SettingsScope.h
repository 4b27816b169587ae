// The settings object of a run, made over a temporary data root for one test; the code under test is
// handed it as its log (and session and machine identifier), so that the lines it writes can be read
// back from the daily log.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "services/Parameters.h"
#include "support/TestSupport.h"

namespace pkitest {

class SettingsScope {
public:
    SettingsScope() {
        setenv("XDG_DATA_HOME", dir_.file("data").c_str(), 1);
        parameters_ = std::make_unique<juv::TParameters>();
        first_ = parameters_->GetLogLines().size();
    }
    ~SettingsScope() { unsetenv("XDG_DATA_HOME"); }
    SettingsScope(const SettingsScope&) = delete;
    SettingsScope& operator=(const SettingsScope&) = delete;

    juv::TParameters& Parameters() { return *parameters_; }

    // The lines logged since the last call (or since the scope began).
    std::vector<std::string> TakeLines() {
        const std::vector<std::string> all = parameters_->GetLogLines();
        std::vector<std::string> lines(all.begin() + static_cast<std::ptrdiff_t>(first_), all.end());
        first_ = all.size();
        return lines;
    }

private:
    juvtest::TempDir dir_;
    std::unique_ptr<juv::TParameters> parameters_;
    size_t first_ = 0;
};

}  // namespace pkitest
