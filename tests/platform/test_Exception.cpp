/*
 * Checks that each specialised error type is thrown and caught as juv::Exception, reporting the
 * failure kind of its own class and its message through what(). A table of throwing lambdas drives
 * one loop, so each new error class needs only one more row.
 */
#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/HttpClient.h"
#include "platform/SqliteDatabase.h"
#include "platform/TransportError.h"

namespace JUV_TEST_FILE {

using namespace juv;

// The classes with more to say than their text are juv::Exception too, caught as one and of their kind.
TEST(Exception, EveryClassIsOneExceptionOfItsKind) {
    // The expected text for TransportError joins the context and the server's answer with ": ",
    // e.g. "IMAP LOGIN refused" and "NO [AUTH] no" give "IMAP LOGIN refused: NO [AUTH] no".
    const struct {
        std::function<void()> raise;
        FailureKind kind;
        const char* text;
    } cases[] = {
        {[] { throw TransportError(TransportError::Kind::Refused, "IMAP LOGIN refused", "NO [AUTH] no"); },
         FailureKind::Transport, "IMAP LOGIN refused: NO [AUTH] no"},
        {[] { throw HttpException(HttpFailure::Timeout, "Timeout was reached"); }, FailureKind::Http,
         "Timeout was reached"},
        {[] { throw SqliteError(5, "database is locked"); }, FailureKind::Database, "database is locked"},
        {[] { throw ArgumentError("an empty UID set"); }, FailureKind::Argument, "an empty UID set"},
    };
    for (const auto& c : cases) {
        try {
            c.raise();
            // Reached only if raise returned normally; a throw of a type not derived from
            // Exception is not caught here and fails the test.
            ADD_FAILURE() << "nothing thrown: " << c.text;
        } catch (const Exception& e) {
            EXPECT_EQ(e.failureKind(), c.kind) << c.text;
            EXPECT_STREQ(e.what(), c.text);
        }
    }
}

}  // namespace JUV_TEST_FILE
