// That one thread at a time uses an object, checked in the test builds (JUV_CHECK_THREADS, which the
// asan and tsan presets set): each use of the object lives in an Entry, and a thread that enters while
// another thread's entry lives ends the program, naming the object. A thread may enter again within
// its own entry, and threads may use the object one after another. Elsewhere the check costs nothing.
#pragma once

#include <string>

#ifdef JUV_CHECK_THREADS
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#endif

namespace juv {

class OneThreadAtATime {
public:
    // The calling thread uses the object while it lives.
    class Entry {
    public:
        explicit Entry(OneThreadAtATime& uses) : uses_(uses) { uses_.Enter(); }
        ~Entry() { uses_.Leave(); }
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

    private:
        OneThreadAtATime& uses_;
    };

#ifdef JUV_CHECK_THREADS
    // name: the object, as the failure names it.
    explicit OneThreadAtATime(std::string name) : name_(std::move(name)) {}
#else
    explicit OneThreadAtATime(const std::string&) {}
#endif
    OneThreadAtATime(const OneThreadAtATime&) = delete;
    OneThreadAtATime& operator=(const OneThreadAtATime&) = delete;

private:
#ifdef JUV_CHECK_THREADS
    void Enter() {
        const std::thread::id self = std::this_thread::get_id();
        std::thread::id user;
        if (user_.compare_exchange_strong(user, self, std::memory_order_acquire) || user == self) {
            ++depth_;
            return;
        }
        // Not an exception: a catch on the way would hide it.
        std::fprintf(stderr, "%s used by two threads at once\n", name_.c_str());
        std::abort();
    }
    void Leave() {
        if (--depth_ == 0) user_.store(std::thread::id(), std::memory_order_release);
    }

    const std::string name_;
    std::atomic<std::thread::id> user_;
    int depth_ = 0;  // the user's entries: only the user touches it
#else
    void Enter() {}
    void Leave() {}
#endif
};

}  // namespace juv
