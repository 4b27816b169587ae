#include "ProgramMail.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/DateTime.h"

namespace juvtest {

namespace {

std::string AttachedFile(const std::string& folder, size_t index, const std::string& subject) {
    const std::string path = (std::filesystem::path(folder) / ("file" + std::to_string(index) + ".txt")).string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "attached " << index << " of " << subject;
    return path;
}

}  // namespace

juv::MimeMessage EncryptProgramMail(juv::TEmail& mail, const ComposedMail& composed, juv::TCertManager& store,
                                    const std::string& containerFolder, const std::string& fileFolder) {
    mail.SetFrom(composed.from);
    mail.SetTo(composed.to);
    mail.SetDate(juv::DateTime::Now());
    mail.SetBody({juv::SubjectTag(composed.files, mail.GetDate()) + composed.subject,
                  "The text of " + composed.subject});
    for (size_t i = 0; i < composed.files; ++i) mail.AddAttachment(AttachedFile(fileFolder, i, composed.subject));
    if (mail.Encrypt(store, containerFolder) != 0)
        throw std::runtime_error("the mail " + composed.subject + " was not encrypted: " + mail.GetErrorMessage());
    mail.SetSubject(juv::SubjectTag(composed.files, mail.GetDate()));
    juv::MimeMessage message;
    mail.ToIdMessage(message);
    for (const std::string& container : mail.GetAttachments()) std::filesystem::remove(container);
    return message;
}

}  // namespace juvtest
