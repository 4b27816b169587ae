/*
 * Builds test mails the way the compose dialog would and can encrypt them into a self-contained
 * MIME message. EncryptProgramMail first runs ComposeProgramMail, then encrypts and retags the
 * subject. It then converts the mail and pulls each container file's bytes into its part before
 * deleting the containers.
 */
#include "ProgramMail.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "mail/MailFiles.h"
#include "platform/DateTime.h"
#include "platform/MimeMessage.h"

namespace juvtest {

namespace {

std::string AttachedFile(const std::string& folder, size_t index, const std::string& subject) {
    const std::string path = (std::filesystem::path(folder) / ("file" + std::to_string(index) + ".txt")).string();
    // Truncates any earlier file with the same index; with subject "Hi" and index 0, the file
    // holds "attached 0 of Hi".
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "attached " << index << " of " << subject;
    return path;
}

}  // namespace

void ComposeProgramMail(juv::TEmail& mail, const ComposedMail& composed, const std::string& fileFolder) {
    mail.SetFrom(composed.from);
    mail.SetTo(composed.to);
    mail.SetCc(composed.cc);
    mail.SetDate(juv::DateTime::Now());
    // The tag counts every attachment: 2 made files plus 1 caller file gives 3.
    std::vector<std::string> body = {juv::SubjectTag(composed.files + composed.attached.size(), mail.GetDate()) +
                                     composed.subject};
    if (composed.text.empty()) {
        body.push_back("The text of " + composed.subject);
    } else {
        body.insert(body.end(), composed.text.begin(), composed.text.end());
    }
    mail.SetBody(body);
    for (size_t i = 0; i < composed.files; ++i) mail.AddAttachment(AttachedFile(fileFolder, i, composed.subject));
    for (const std::string& file : composed.attached) mail.AddAttachment(file);
}

juv::MimeMessage EncryptProgramMail(juv::TEmail& mail, const ComposedMail& composed, juv::TCertManager& store,
                                    const std::string& containerFolder, const std::string& fileFolder) {
    ComposeProgramMail(mail, composed, fileFolder);
    // Any nonzero result is taken as failure.
    if (mail.Encrypt(store, containerFolder) != 0)
        throw std::runtime_error("the mail " + composed.subject + " was not encrypted: " + mail.GetErrorMessage());
    mail.SetSubject(juv::SubjectTag(composed.files + composed.attached.size(), mail.GetDate()));
    juv::MimeMessage message;
    mail.ToIdMessage(message);
    // The message outlives the containers: it holds their bytes.
    for (juv::MimePart& part : message.parts) {
        // A true result from ReadWholeFile is treated as a read failure. Clearing the path
        // afterwards leaves the part carried by its bytes alone.
        if (juv::ReadWholeFile(part.file, part.data)) throw std::runtime_error("cannot read " + part.file);
        part.file.clear();
    }
    // The attachments listed now are the containers, removed only after every part holds their
    // bytes.
    for (const std::string& container : mail.GetAttachments()) std::filesystem::remove(container);
    return message;
}

}  // namespace juvtest
