#include "ui/QtUiDispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <mutex>
#include <utility>
#include <vector>

namespace juv {

namespace {

// On the user-interface thread only.
int holds = 0;
std::vector<std::function<void()>> held;

}  // namespace

QtUiDispatcher::Hold::Hold() { ++holds; }

QtUiDispatcher::Hold::~Hold() {
    if (--holds > 0) return;
    // Back to the queue rather than run here: the holder is still on the stack.
    for (std::function<void()>& job : std::exchange(held, {}))
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(job), Qt::QueuedConnection);
}

struct QtUiDispatcher::State {
    std::mutex mutex;
    bool open = true;

    bool IsOpen() {
        std::lock_guard lock(mutex);
        return open;
    }
};

QtUiDispatcher::QtUiDispatcher() : state_(std::make_shared<State>()) {}

QtUiDispatcher::~QtUiDispatcher() { Close(); }

void QtUiDispatcher::Post(std::function<void()> job) {
    // Held while posting, so that once Close returns no new call reaches the queue.
    std::lock_guard lock(state_->mutex);
    if (!state_->open) return;
    QMetaObject::invokeMethod(
        &context_, [state = state_, job = std::move(job)]() mutable { Run(std::move(state), std::move(job)); },
        Qt::QueuedConnection);
}

void QtUiDispatcher::Run(std::shared_ptr<State> state, std::function<void()> job) {
    if (!state->IsOpen()) return;
    if (holds > 0) {
        held.push_back(
            [state = std::move(state), job = std::move(job)]() mutable { Run(std::move(state), std::move(job)); });
        return;
    }
    try {
        job();
    } catch (...) {
        // A worker drops the failure of a pass; it must not reach the event loop.
    }
}

void QtUiDispatcher::Close() {
    std::lock_guard lock(state_->mutex);
    state_->open = false;
}

}  // namespace juv
