// A wait whose cancel comes only once its work has ended: the work runs whole and the wait says it
// finished though cancelled, as a user's Cancel that reached the window too late would.
#pragma once

#include "ui/presenters/ServerWait.h"

namespace juvtest {

class LateCancelWait : public juv::ServerWait {
public:
    juv::WaitOutcome Run(const juv::ServerWork& work) override {
        work();
        return juv::WaitOutcome::FinishedThoughCancelled;
    }
};

}  // namespace juvtest
