// The exception of the mail transport layer (TLS connections, IMAP, SMTP), of kind Transport. It carries
// what went wrong and, when the server refused, the server's own text, which callers may show or
// examine (a provider's "log in via your web browser" answer, for instance).
#pragma once

#include <string>

#include "platform/Exception.h"

namespace juv {

class TransportError : public Exception {
public:
    enum class Kind {
        Connect,    // no TCP connection (refused, unreachable, name not found)
        Timeout,    // connect or read time-out
        Tls,        // handshake, certificate, host name, or STARTTLS not available
        Closed,     // the server closed the connection or said BYE
        Protocol,   // an answer that breaks the protocol or our limits
        Refused,    // the server answered NO, BAD or an SMTP error code
        Cancelled,  // the caller's CancelToken ended the wait
    };

    TransportError(Kind kind, const std::string& message, std::string serverText = {})
        : Exception(FailureKind::Transport, serverText.empty() ? message : message + ": " + serverText),
          kind_(kind),
          serverText_(std::move(serverText)) {}

    Kind kind() const { return kind_; }
    const std::string& serverText() const { return serverText_; }

private:
    Kind kind_;
    std::string serverText_;
};

}  // namespace juv
