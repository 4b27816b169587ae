// Program mails as the compose dialog makes them, for the suites and programs that fill the stores or
// the servers with them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "mail/Email.h"
#include "pki/CertManagement.h"
#include "platform/MimeMessage.h"

namespace juvtest {

// What the user gives the compose dialog: the sender, the recipients, the typed subject, and the number
// of files attached.
struct ComposedMail {
    std::string from;
    std::vector<std::string> to;
    std::string subject;
    size_t files = 0;
};

// Makes the mail (its labels may be set before) the composed program mail of now, encrypted for its
// people through the store. Its body is the subject tag with the typed subject, then "The text of " +
// subject; its files, file0.txt ... each "attached " + index + " of " + subject, are written into
// fileFolder, and the containers into containerFolder. The subject becomes the tag of the date the
// encryption settled on (a sender's mails get a second each). Returns the message as it travels; the
// containers are removed once it holds them. Throws std::runtime_error with the mail's error when the
// encryption fails.
juv::MimeMessage EncryptProgramMail(juv::TEmail& mail, const ComposedMail& composed, juv::TCertManager& store,
                                    const std::string& containerFolder, const std::string& fileFolder);

}  // namespace juvtest
