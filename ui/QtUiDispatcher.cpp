#include "ui/QtUiDispatcher.h"

#include <QMetaObject>

#include <mutex>

namespace juv {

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
        &context_,
        [state = state_, job = std::move(job)] {
            if (!state->IsOpen()) return;
            try {
                job();
            } catch (...) {
                // A worker drops the failure of a pass; it must not reach the event loop.
            }
        },
        Qt::QueuedConnection);
}

void QtUiDispatcher::Close() {
    std::lock_guard lock(state_->mutex);
    state_->open = false;
}

}  // namespace juv
