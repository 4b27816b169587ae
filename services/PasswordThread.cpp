#include "services/PasswordThread.h"

#include "platform/Exception.h"

namespace juv {

PasswordThread::PasswordThread(TParameters& parameters, PasswordPrompt& prompt, UiDispatcher& dispatcher,
                               bool createSuspended, std::chrono::milliseconds interval)
    : parameters_(parameters),
      prompt_(prompt),
      thread_(dispatcher, interval, [this, interval] {
          CheckSession();
          return interval;
      }) {
    if (!createSuspended) Start();
}

void PasswordThread::CheckSession() {
    try {
        if (parameters_.EndSessionIfExpired()) ShowPasswordPrompt();
    } catch (const Exception&) {
        // A failed pass is dropped; the next one comes after the interval.
    }
}

void PasswordThread::ShowPasswordPrompt() {
    // Once stopped, the prompt may be gone (the main window stops its workers before it deletes it): the
    // job then does not run.
    thread_.RunOnUiThread([&prompt = prompt_] {
        prompt.ShowPasswordPrompt();
        return true;
    });
}

}  // namespace juv
