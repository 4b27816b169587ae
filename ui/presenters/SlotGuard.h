// The one guard every handler of a window runs in, so that no exception crosses the toolkit's event
// loop: a failure is shown in a message box with its text, as the toolkit's default handler would.
#pragma once

#include <concepts>
#include <functional>
#include <string_view>
#include <utility>

#include "ui/presenters/UserDialogs.h"

namespace juv {

// What an exception of a type that carries no text shows.
constexpr std::string_view kGeneralError = "Erreur générale";

// Runs the handler. When it throws, onFailure runs first (the progress bar back to 0, for instance),
// then the exception's text, or kGeneralError, is shown. Returns whether the handler ended normally.
bool RunGuarded(UserDialogs& dialogs, const std::function<void()>& handler,
                const std::function<void()>& onFailure = {});

// A slot that runs the handler inside the guard, with as many of the signal's arguments as it takes.
template <class Handler>
auto Guarded(UserDialogs& dialogs, Handler handler) {
    return [&dialogs, handler = std::move(handler) ](
        auto&&... arguments) requires std::invocable<const Handler&, decltype(arguments)...> {
        RunGuarded(dialogs, [&] { handler(arguments...); });
    };
}

}  // namespace juv
