/*
 * Builds the compose window's request for a reply, reply-all, forward or draft edit. AnswerRequest
 * sets the recipients by mode, prefixes the subject once, and puts two empty lines before the
 * quoted or forwarded text. DraftRequest copies every field of the draft and keeps the draft
 * itself in the request.
 */
#include "ui/presenters/ComposeRequest.h"

#include <algorithm>

#include "platform/AsciiText.h"
#include "services/Language.h"
#include "services/Parameters.h"

namespace juv {

namespace {

std::vector<std::string> CopiedRecipients(TEmail& mail, const std::string& account) {
    std::vector<std::string> copied;
    // Every To address except the account's own, compared ignoring ASCII case, and then all Cc
    // addresses as they are.
    for (const std::string& address : mail.GetTo())
        if (!EqualsIgnoringAsciiCase(address, account)) copied.push_back(address);
    const std::vector<std::string>& cc = mail.GetCc();
    copied.insert(copied.end(), cc.begin(), cc.end());
    return copied;
}

std::vector<std::string> QuotedBody(TEmail& mail) {
    std::vector<std::string> lines;
    // Every line gets "> ", so an empty line becomes "> ".
    for (const std::string& line : mail.GetBody()) lines.push_back("> " + line);
    return lines;
}

std::vector<std::string> ForwardedBody(TEmail& mail, TParameters& settings) {
    // Labelled header lines give the subject, the date in the mail-list form, the sender and the
    // recipients. The body follows unquoted. The Cc line is added only when the mail has copies.
    std::vector<std::string> lines{Say(Text::originalMessageLine), Say(Text::objectLabel) + mail.GetSubject(),
                                   Say(Text::sentOnLabel) + mail.GetDate().Format(kMailListForm),
                                   Say(Text::fromLabel) + mail.GetFrom(),
                                   Say(Text::toLabel) + settings.JoinAddresses(mail.GetTo())};
    if (!mail.GetCc().empty()) lines.push_back(Say(Text::ccLabel) + settings.JoinAddresses(mail.GetCc()));
    const std::vector<std::string>& body = mail.GetBody();
    lines.insert(lines.end(), body.begin(), body.end());
    return lines;
}

}  // namespace

std::string PrefixedSubject(const std::string& prefix, const std::string& subject) {
    // With a prefix "Re: ", "Re: Hello" stays as it is and "Hello" becomes "Re: Hello". The test
    // is case-sensitive, so "RE: Hello" gets a second prefix.
    return subject.starts_with(prefix) ? subject : prefix + subject;
}

ComposeRequest AnswerRequest(TEmail& mail, int32_t mode, const ComposeLabels& labels, const std::string& account,
                             TParameters& settings) {
    ComposeRequest request;
    request.mode = mode;
    request.labels = labels;
    // Reply goes to the sender alone, while reply-all adds the copies as Cc. Forward and any other
    // mode leave To and Cc empty.
    if (mode == kComposeReply) request.to = mail.GetFrom() + ";";
    if (mode == kComposeReplyAll) {
        request.to = mail.GetFrom() + "; ";
        request.cc = settings.JoinAddresses(CopiedRecipients(mail, account));
    }
    const bool forward = mode == kComposeForward;
    request.subject = PrefixedSubject(Say(forward ? Text::forwardPrefix : Text::replyPrefix), mail.GetSubject());
    // Two empty lines come first, then the quoted or forwarded text.
    request.body = {"", ""};
    const std::vector<std::string> text = forward ? ForwardedBody(mail, settings) : QuotedBody(mail);
    request.body.insert(request.body.end(), text.begin(), text.end());
    return request;
}

ComposeRequest DraftRequest(TEmail& draft, TParameters& settings) {
    ComposeRequest request;
    request.mode = kComposeModify;
    request.labels = ComposeLabels{draft.GetDepartment(), draft.GetDomain(), draft.GetClassification()};
    request.to = settings.JoinAddresses(draft.GetTo());
    request.cc = settings.JoinAddresses(draft.GetCc());
    request.bcc = settings.JoinAddresses(draft.GetCci());
    request.subject = draft.GetSubject();
    request.body = draft.GetBody();
    request.draft = draft;
    return request;
}

}  // namespace juv
