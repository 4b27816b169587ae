// Workers' user-interface jobs as Qt queued calls: a job posted from any thread runs later on the
// thread that built the dispatcher. Closing it drops every job not yet run and every later post, so
// the main window closes it before it deletes the objects the jobs use.
#pragma once

#include <QObject>

#include <memory>

#include "platform/UiDispatcher.h"

namespace juv {

class QtUiDispatcher : public UiDispatcher {
public:
    // Built on the user-interface thread.
    QtUiDispatcher();
    // Closes.
    ~QtUiDispatcher() override;
    QtUiDispatcher(const QtUiDispatcher&) = delete;
    QtUiDispatcher& operator=(const QtUiDispatcher&) = delete;

    void Post(std::function<void()> job) override;
    void Close();

private:
    struct State;

    std::shared_ptr<State> state_;
    QObject context_;  // lives on the user-interface thread; its queued calls run there
};

}  // namespace juv
