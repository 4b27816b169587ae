#include "services/OperationTrace.h"

namespace juv {

namespace {

// How many operations with quiet steps are open on this thread.
thread_local int quietOperations = 0;

}  // namespace

std::string TraceLine(std::string_view word, int number) { return std::string(word) + " " + std::to_string(number); }

OperationTrace::OperationTrace(LogSink& log, int number, Steps steps)
    : log_(log), number_(number), written_(quietOperations == 0), quiets_(steps == Steps::Quiet) {
    if (written_) log_.Log(TraceLine("Start", number_));
    if (quiets_) ++quietOperations;
}

OperationTrace::~OperationTrace() {
    if (quiets_) --quietOperations;
}

void OperationTrace::End() {
    if (written_) log_.Log(TraceLine("End", number_));
}

}  // namespace juv
