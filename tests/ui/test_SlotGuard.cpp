// No exception leaves a handler: its text is shown, and a type that carries none shows the general error.
#include "ui/presenters/SlotGuard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "UiFakes.h"
#include "platform/Exception.h"

namespace JUV_TEST_FILE {

using namespace juv;

namespace {

// RunGuarded returns false when the handler throws and shows one message: the exception's text, or
// the general error for a thrown int.
TEST(SlotGuard, ShowsTheTextOfWhatTheHandlerThrows) {
    const struct {
        const char* name;
        std::function<void()> handler;
        std::string shown;
    } cases[] = {
        {"our exception", [] { throw MailError("error: A file doesn't exist!\n"); }, "error: A file doesn't exist!\n"},
        {"a library's", [] { throw std::out_of_range("vector index"); }, "vector index"},
        {"a type foreign to both", [] { throw 42; }, "Erreur générale"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        juvtest::ScriptedDialogs dialogs;
        EXPECT_FALSE(RunGuarded(dialogs, c.handler));
        EXPECT_EQ(dialogs.messages, std::vector<std::string>{c.shown});
    }
}

TEST(SlotGuard, TheFailureStepRunsBeforeTheMessageAndOnlyOnFailure) {
    juvtest::ScriptedDialogs dialogs;
    std::vector<std::string> order;
    // Records how many messages had been shown when it ran.
    const auto resetProgress = [&] { order.push_back("progress 0 with " + std::to_string(dialogs.messages.size())); };
    // On success neither the step runs nor a message appears.
    EXPECT_TRUE(RunGuarded(
        dialogs, [] {}, resetProgress));
    EXPECT_TRUE(order.empty());
    EXPECT_TRUE(dialogs.messages.empty());

    EXPECT_FALSE(RunGuarded(
        dialogs, [] { throw MailError("failed"); }, resetProgress));
    EXPECT_EQ(order, std::vector<std::string>{"progress 0 with 0"});
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{"failed"});
}

TEST(SlotGuard, AGuardedSlotTakesTheArgumentsItsHandlerWants) {
    juvtest::ScriptedDialogs dialogs;
    std::string got;
    // Guarded wraps a handler into a slot that takes the same arguments and hands them through.
    auto withText = Guarded(dialogs, [&](const std::string& text) { got = text; });
    withText(std::string("picked"));
    EXPECT_EQ(got, "picked");
    auto failing = Guarded(dialogs, [] { throw MailError("no"); });
    // Called like any slot, the throwing one returns normally and shows its text.
    failing();
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{"no"});
}

}  // namespace

}  // namespace JUV_TEST_FILE
