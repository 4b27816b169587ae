#include "services/OperationTrace.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace JUV_TEST_FILE {

using namespace juv;
using Lines = std::vector<std::string>;

class RecordingLog : public LogSink {
public:
    void Log(const std::string& line) override { lines.push_back(line); }
    Lines lines;
};

// An operation whose steps are quiet is traced, and nothing it runs on its thread is, however deep;
// once it is over, whether it ended normally or not, traces are written again.
TEST(OperationTrace, AQuietOperationsStepsWriteNoLines) {
    RecordingLog log;
    {
        OperationTrace chief(log, 1);
        OperationTrace mail(log, 2, OperationTrace::Steps::Quiet);
        {
            OperationTrace step(log, 3);
            OperationTrace inner(log, 4, OperationTrace::Steps::Quiet);
            { OperationTrace deeper(log, 5); }
        }
        OperationTrace after(log, 6);
        after.End();
        mail.End();
        chief.End();
    }
    EXPECT_EQ(log.lines, (Lines{"Start 1", "Start 2", "End 2", "End 1"}));

    log.lines.clear();
    try {
        OperationTrace mail(log, 2, OperationTrace::Steps::Quiet);
        throw std::runtime_error("failed");
    } catch (const std::runtime_error&) {
    }
    OperationTrace(log, 7).End();
    EXPECT_EQ(log.lines, (Lines{"Start 2", "Start 7", "End 7"}));
}

// Another thread's operations are not steps of this one's.
TEST(OperationTrace, QuietStepsAreThoseOfTheOperationsThread) {
    RecordingLog mine, theirs;
    OperationTrace mail(mine, 2, OperationTrace::Steps::Quiet);
    std::thread([&] { OperationTrace(theirs, 3).End(); }).join();
    EXPECT_EQ(theirs.lines, (Lines{"Start 3", "End 3"}));
}

}  // namespace JUV_TEST_FILE
