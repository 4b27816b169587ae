// A request, from any thread, that a wait on a server end now. Its descriptor becomes readable once
// cancelled, so a connection polls it beside its socket and wakes at once; a transfer that cannot poll
// it asks IsCancelled as it goes. A connection given no token takes its thread's (CancelScope), so work
// run away from the user interface can be cancelled through every layer it calls.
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

    // The token of this thread's CancelScope, or none.
    static const CancelToken* OfThisThread();

private:
    FileDescriptor fd_;
};

// Makes a token this thread's while it lives.
class CancelScope {
public:
    explicit CancelScope(const CancelToken& token);
    ~CancelScope();
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

private:
    const CancelToken* outer_;
};

}  // namespace juv
