// A built mail leaves here: sent through its sender's SMTP server as the account sets it up (verified
// TLS, the account's log-in, an explicit envelope) and filed among the sent mails. The compose dialog,
// the queue of mails composed offline and the certificate mailer all send this way.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "mail/EmailStores.h"
#include "mail/MailTimeouts.h"
#include "platform/Exception.h"

namespace juv {

class AccountManagement;
class LogSink;
class MimeMessage;
struct MailContext;

// A sending that failed once the account was set up, as opposed to an account that is not listed: its
// text is "Could not send message" in the current language.
class SendError : public MailError {
public:
    using MailError::MailError;
};

// A sending whose mail the server had whole, the end of its data included, and whose answer never came
// (the connection lost, the wait over, or the user's cancel): the server may have taken it. Its text is
// that of SendError; the queue's sending keeps the mail for another attempt with its Message-ID.
class SendOutcomeUnknown : public SendError {
public:
    using SendError::SendError;
};

// Where the SMTP transfer of a sending runs: the caller's thread when none is given. The transfer it is
// handed reads only its own copies of the account's settings and the message, so a runner may move it
// to another thread; a runner that ends it early throws, which fails the sending as the transfer would.
using TransferRunner = std::function<void(const std::function<void()>& transfer)>;

// Runs on the transfer's thread once the server took the envelope, just before the mail's first byte
// goes: it may wait there, and what it throws ends the sending before the server has any of the mail.
using HandOver = std::function<void()>;

// Sends the message from its sender's account to every recipient of its envelope, the transfer run by
// run, the mail handed over once handOver has returned. An address no account has throws as
// SetupSmtpClient; any failure after that throws SendError, not logged: SendOutcomeUnknown once the
// whole mail was handed to the server, unless the server refused it.
void SendMail(LogSink& log, AccountManagement& accounts, const MimeMessage& message, const MailTimeouts& timeouts,
              const TransferRunner& run = {}, const HandOver& handOver = {});

// The sent store's outcome of a filing: 0, or its error and its text; -12344, a copy made for sending
// that stays behind, is filed all the same.
struct Filing {
    int32_t error = 0;
    std::string text;
};

// SendMail, then the message filed in the sent store. from tells how far an earlier attempt went: a
// mail sent already is only filed, one filed already is left alone. reached hears each stage the mail
// reaches, on the caller's thread; run and handOver are SendMail's. The accounts, the texts and the sent
// store are used through the context's store steps, the transfer where the caller runs, or through run.
Filing SendAndFile(MailContext& context, const MimeMessage& message, QueueStage from = QueueStage::Queued,
                   const std::function<void(QueueStage)>& reached = {}, const TransferRunner& run = {},
                   const HandOver& handOver = {});

}  // namespace juv
