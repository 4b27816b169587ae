#include "services/PasswordThread.h"

#include <atomic>

#include "platform/AutoResetEvent.h"
#include "platform/Exception.h"

namespace juv {

struct PasswordThread::Shared {
    AutoResetEvent event;  // Stop, and the end of a prompt
    std::atomic<bool> terminated{false};
};

PasswordThread::PasswordThread(TParameters& parameters, PasswordPrompt& prompt, UiDispatcher& dispatcher,
                               bool createSuspended, std::chrono::milliseconds interval)
    : parameters_(parameters),
      prompt_(prompt),
      dispatcher_(dispatcher),
      interval_(interval),
      shared_(std::make_shared<Shared>()) {
    if (!createSuspended) Start();
}

PasswordThread::~PasswordThread() {
    Stop();
    WaitFor();
}

void PasswordThread::Start() {
    if (thread_.joinable() || shared_->terminated) return;
    thread_ = std::thread([this] { Execute(); });
}

void PasswordThread::Stop() {
    shared_->terminated = true;
    shared_->event.Set();
}

void PasswordThread::WaitFor() {
    if (thread_.joinable()) thread_.join();
}

void PasswordThread::Execute() {
    while (!shared_->terminated) {
        if (shared_->event.WaitFor(interval_)) continue;  // signalled: stopped
        try {
            CheckSession();
        } catch (const Exception&) {
            // A failed pass is dropped; the next one comes after the interval.
        }
    }
}

void PasswordThread::CheckSession() {
    if (parameters_.EndSessionIfExpired()) ShowPasswordPrompt();
}

void PasswordThread::ShowPasswordPrompt() {
    dispatcher_.Post([shared = shared_, &prompt = prompt_] {
        // Once stopped, the prompt may be gone (the main window stops its workers before it deletes it).
        if (!shared->terminated) prompt.ShowPasswordPrompt();
        shared->event.Set();
    });
    shared_->event.Wait();
}

}  // namespace juv
