// A request, from any thread, that a wait on a server end now. Its descriptor becomes readable once
// cancelled, so a connection polls it beside its socket and wakes at once; a transfer that cannot poll
// it asks IsCancelled as it goes.
#pragma once

#include "platform/FileDescriptor.h"

namespace juv {

class CancelToken {
public:
    CancelToken();
    CancelToken(const CancelToken&) = delete;
    CancelToken& operator=(const CancelToken&) = delete;

    void Cancel();
    bool IsCancelled() const;
    // Uncancels, for the next wait.
    void Reset();
    // Readable while cancelled.
    int Fd() const { return fd_.get(); }

private:
    FileDescriptor fd_;
};

}  // namespace juv
