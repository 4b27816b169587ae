// The user-interface thread of a test, for the workers: posted jobs wait in a queue until the test's
// own thread runs them (or never runs them, standing for a user-interface thread that is busy).
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/UiDispatcher.h"

namespace juvtest {

class TestUi : public juv::UiDispatcher {
public:
    void Post(std::function<void()> job) override {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        posted_.notify_all();
    }
    // Waits until a job is queued, without running it; false when none came in time.
    bool WaitForJob(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return WaitLocked(lock, timeout);
    }
    // Waits for a job and runs it on the calling thread; false when none came in time.
    bool RunNext(std::chrono::milliseconds timeout) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            if (!WaitLocked(lock, timeout)) return false;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
        return true;
    }
    // Runs the jobs as they come until done holds, which it looks at meanwhile and before each job: a
    // job that comes once it holds stays queued. False when it does not hold and no job came in time.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        using Clock = std::chrono::steady_clock;
        constexpr std::chrono::milliseconds kLook{10};
        for (auto lastJob = Clock::now(); !done();) {
            if (!WaitForJob(kLook)) {
                if (Clock::now() - lastJob > timeout) return false;
            } else if (!done()) {
                RunNext(kLook);
                lastJob = Clock::now();
            }
        }
        return true;
    }

private:
    bool WaitLocked(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds timeout) {
        return posted_.wait_for(lock, timeout, [this] { return !jobs_.empty(); });
    }

    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> jobs_;
};

}  // namespace juvtest
