// How a listing runs its exchanges with the server: each one through a runner, which may run it away
// from the calling thread, while the stores are read and written on the calling thread between them.
#pragma once

#include <functional>

namespace juv {

using ServerStep = std::function<void()>;
// Runs the step and returns once it has ended; throws ListingCancelled when the user cancelled it.
using ServerStepRunner = std::function<void(const ServerStep&)>;

// Not a std::exception: no listing's handling of a failing account holds it back.
struct ListingCancelled {};

inline void RunHere(const ServerStep& step) { step(); }

}  // namespace juv
