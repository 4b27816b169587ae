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

    // While one lives, the jobs that reach the user-interface thread wait, in order, and run once the
    // last is gone. A window waiting on a server keeps the loop running, and a worker's job could
    // otherwise use the objects the server work is using. Made and deleted on the user-interface thread.
    class Hold {
    public:
        Hold();
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
    };

private:
    struct State;

    // On the user-interface thread: the job, unless the dispatcher closed since, or later when held.
    static void Run(std::shared_ptr<State> state, std::function<void()> job);

    std::shared_ptr<State> state_;
    QObject context_;  // lives on the user-interface thread; its queued calls run there
};

}  // namespace juv
