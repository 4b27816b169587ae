// How the main window's toolbar prepares the compose dialog: a new mail, an answer (reply, reply to
// all, forward) to the mail shown, or the rework of a draft. Only the texts are made here; the dialog
// builds and sends the mail.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mail/Email.h"

namespace juv {

class TParameters;

enum ComposeMode : int32_t {
    kComposeNew = 0,
    kComposeReply = 1,
    kComposeReplyAll = 2,
    kComposeForward = 3,
    kComposeModify = 4
};

// The three label indexes, as the mail stores them.
struct ComposeLabels {
    int32_t department = 0;
    int32_t domain = 0;
    int32_t classification = 0;
};

struct ComposeRequest {
    int32_t mode = kComposeNew;
    // Nothing keeps the dialog's indexes of its last use.
    std::optional<ComposeLabels> labels;
    std::string to, cc, bcc, subject;
    std::vector<std::string> body;
    // The draft reworked in mode 4, with its row id and attachment containers.
    std::optional<TEmail> draft;
};

// The subject with the prefix in front, unless it already starts with it exactly.
std::string PrefixedSubject(const std::string& prefix, const std::string& subject);

// Reply, reply to all or forward of the mail, read by the account; the labels are the reading pane's.
// Reply to all copies the mail's To recipients, less the account, into CC before the mail's CC.
ComposeRequest AnswerRequest(TEmail& mail, int32_t mode, const ComposeLabels& labels, const std::string& account,
                             TParameters& settings);

// The rework of the draft: its recipients, subject, body and labels.
ComposeRequest DraftRequest(TEmail& draft, TParameters& settings);

}  // namespace juv
