// The waiting of a window without a display: the work runs on its own thread while the caller waits,
// and Cancel, from any other thread, ends it as the dialog's Cancel would.
#pragma once

#include "ui/presenters/ServerJob.h"
#include "ui/presenters/ServerWait.h"

namespace juv {

class ThreadServerWait : public ServerWait {
public:
    WaitOutcome Run(const ServerWork& work) override {
        job_.Start(work, {});
        return job_.Finish();
    }
    void Cancel() { job_.Cancel(); }

private:
    ServerJob job_;
};

}  // namespace juv
