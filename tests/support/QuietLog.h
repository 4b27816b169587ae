// A log that drops every line, for the programs that read none: fuzz targets and benchmarks.
#pragma once

#include <string>

#include "services/LogSink.h"

namespace juvtest {

class QuietLog : public juv::LogSink {
public:
    void Log(const std::string&) override {}
};

}  // namespace juvtest
