// How a sending uses the stores, the accounts and the texts, which belong to the user-interface thread:
// each use is a step handed to a runner, while the SMTP transfer between the steps stays where the
// sending runs. The compose window's sending runs on that thread and runs its steps in place; the
// queued-mail worker's pass, on a thread of its own, has each one run there.
#pragma once

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace juv {

using StoreStep = std::function<void()>;
// Runs the step where the stores live and returns once it has run, throwing again what it threw; or
// throws what ends the sending instead (WorkerStopped), the step then not run or run as the end came.
using StoreStepRunner = std::function<void(const StoreStep&)>;

// The step's value, the step run by the runner, or in place when there is none.
template <class Step>
std::invoke_result_t<Step&> OnStores(const StoreStepRunner& runner, Step&& step) {
    using Value = std::invoke_result_t<Step&>;
    if (!runner) return step();
    if constexpr (std::is_void_v<Value>) {
        runner(step);
    } else {
        std::optional<Value> value;
        runner([&] { value.emplace(step()); });
        return std::move(*value);
    }
}

}  // namespace juv
