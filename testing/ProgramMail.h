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

// What the user gives the compose dialog: the sender, the recipients, the typed subject and text, and
// the files attached.
struct ComposedMail {
    std::string from;
    std::vector<std::string> to;
    std::string subject;
    size_t files = 0;  // small files made for the mail: file0.txt ... each "attached " + index + " of " + subject
    std::vector<std::string> text{};      // the body under the subject; none: "The text of " + subject
    std::vector<std::string> cc{};        // the copies' recipients
    std::vector<std::string> attached{};  // files of the caller's, attached after the made ones
};

// Fills the mail (its labels may be set before) as the compose dialog does for the composed mail of now:
// its people, its date, its body (the subject tag with the typed subject, then the text) and its files,
// the made ones written into fileFolder.
void ComposeProgramMail(juv::TEmail& mail, const ComposedMail& composed, const std::string& fileFolder);

// The composed program mail, encrypted for its people through the store, its containers made in
// containerFolder. The subject becomes the tag of the date the encryption settled on (a sender's mails
// get a second each). Returns the message as it travels; the containers are removed once it holds them.
// Throws std::runtime_error with the mail's error when the encryption fails.
juv::MimeMessage EncryptProgramMail(juv::TEmail& mail, const ComposedMail& composed, juv::TCertManager& store,
                                    const std::string& containerFolder, const std::string& fileFolder);

}  // namespace juvtest
