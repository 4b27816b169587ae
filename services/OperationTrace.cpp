#include "services/OperationTrace.h"

namespace juv {

std::string TraceLine(std::string_view word, int number) { return std::string(word) + " " + std::to_string(number); }

OperationTrace::OperationTrace(LogSink& log, int number) : log_(log), number_(number) {
    log_.Log(TraceLine("Start", number_));
}

void OperationTrace::End() { log_.Log(TraceLine("End", number_)); }

}  // namespace juv
