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

private:
    bool WaitLocked(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds timeout) {
        return posted_.wait_for(lock, timeout, [this] { return !jobs_.empty(); });
    }

    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> jobs_;
};

}  // namespace juvtest
