// The one exception type of the program: every exception it throws is a juv::Exception and says what
// kind of failure it reports. An operation that logs a failure and raises it throws one carrying the
// same text, and one guard at the user-interface boundary shows it. Kinds with more to say have a
// class of their own (TransportError, HttpException, SqliteError); the others are ExceptionOf<kind>.
#pragma once

#include <stdexcept>
#include <string>

namespace juv {

enum class FailureKind {
    Argument,     // a caller passed a value the operation refuses (a line break in a header, UID 0)
    Settings,     // the settings object and its files: data folders, settings, salt, log, password session
    System,       // the system or a system library refused a request (the adapter list, a libcurl option)
    Transport,    // a TLS connection, IMAP or SMTP: TransportError
    Http,         // the HTTPS client: HttpException
    Database,     // SQLite: SqliteError
    Certificate,  // certificates, key files, the certificate stores and the recovery files
    Message,      // bytes that are not a mail message
    Mail,         // the mail layer: accounts, mail files, server-settings lookups, contact lists
    Interface,    // a window's action that cannot go on (a missing attachment file, a window not made)
    Archive,      // a ZIP archive that cannot be read or holds what it must not
};

class Exception : public std::runtime_error {
public:
    Exception(FailureKind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
    FailureKind failureKind() const { return kind_; }

private:
    FailureKind kind_;
};

// A failure of one kind with nothing to say beyond its text; catch it by its name below.
template <FailureKind Kind>
class ExceptionOf : public Exception {
public:
    explicit ExceptionOf(const std::string& text) : Exception(Kind, text) {}
};

using ArgumentError = ExceptionOf<FailureKind::Argument>;
using SettingsError = ExceptionOf<FailureKind::Settings>;
using SystemError = ExceptionOf<FailureKind::System>;
using CertificateError = ExceptionOf<FailureKind::Certificate>;
using MessageError = ExceptionOf<FailureKind::Message>;
using MailError = ExceptionOf<FailureKind::Mail>;
using InterfaceError = ExceptionOf<FailureKind::Interface>;
using ArchiveError = ExceptionOf<FailureKind::Archive>;

}  // namespace juv
