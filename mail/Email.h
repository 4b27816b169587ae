// One mail in memory, and the program mail on the wire: an ordinary mail whose subject is only a tag
// and whose attachments are ".jvf" containers, first the body's ("__juv__" + UID + T + ".txt.jvf",
// its plain line 0 the tag followed by the real subject), then one per attached file ("PJ_" + UID + T +
// i + ".txt.jvf"). UID is the sender's certificate identifier, T the mail's date as "DDMMYYYYhhmmss".
// The containers are made for every recipient and the sender, so the sender reads its sent mail too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/SecureMemory.h"
#include "platform/DateTime.h"
#include "services/LogSink.h"
#include "services/SessionPasswordSource.h"

namespace juv {

class MimeMessage;
class TCertManager;

constexpr int32_t kEmailEncryptBody = -22006;
constexpr int32_t kEmailEncryptAttachment = -22007;
constexpr int32_t kEmailDecryptBody = -22008;
constexpr int32_t kEmailFileMissing = -23004;
constexpr int32_t kEmailCannotDelete = -12344;

// A received mail holds at most this many parts: the body and the three-digit count of attached files.
constexpr size_t kMaxMailParts = 1000;

class TEmail {
public:
    // The log receives the trace lines and the parts left out; the session's password opens the key pair
    // that reads a received mail. Both must outlive the mail and its copies.
    TEmail(LogSink& log, SessionPasswordSource& session) : log_(&log), session_(&session) {}

    const std::string& GetFrom() const { return from_; }
    void SetFrom(const std::string& from) { from_ = from; }
    std::vector<std::string>& GetTo() { return to_; }
    void SetTo(const std::vector<std::string>& to) { to_ = to; }
    std::vector<std::string>& GetCc() { return cc_; }
    void SetCc(const std::vector<std::string>& cc) { cc_ = cc; }
    std::vector<std::string>& GetCci() { return cci_; }
    void SetCci(const std::vector<std::string>& cci) { cci_ = cci; }
    // Full paths while composing, container paths after Encrypt, bare names for a received mail.
    std::vector<std::string>& GetAttachments() { return attachments_; }
    void SetAttachments(const std::vector<std::string>& attachments) { attachments_ = attachments; }
    const std::string& GetSubject() const { return subject_.get(); }
    void SetSubject(const std::string& subject) { subject_ = subject; }
    std::vector<std::string>& GetBody() { return body_.get(); }
    void SetBody(const std::vector<std::string>& body) { body_ = body; }
    const DateTime& GetDate() const { return date_; }
    void SetDate(const DateTime& date) { date_ = date; }
    int32_t GetDepartment() const { return department_; }
    void SetDepartment(int32_t department) { department_ = department; }
    int32_t GetDomain() const { return domain_; }
    void SetDomain(int32_t domain) { domain_ = domain; }
    int32_t GetClassification() const { return classification_; }
    void SetClassification(int32_t classification) { classification_ = classification; }
    bool GetSeen() const { return seen_; }
    void SetSeen(bool seen) { seen_ = seen; }
    int32_t GetError() const { return error_; }
    std::string GetErrorMessage() const;
    // The row of the local store the mail was loaded from, which deleting or rewriting it acts on;
    // none for a mail that no store gave.
    const std::optional<int64_t>& GetRowId() const { return rowId_; }
    void SetRowId(int64_t rowId) { rowId_ = rowId; }

    size_t RecipientCount() const { return to_.size() + cc_.size() + cci_.size(); }
    // To, then Cc, then Bcc.
    std::vector<std::string> AllRecipients() const;
    void AddAttachment(const std::string& path) { attachments_.push_back(path); }

    // Writes the body's container and one per attached file into the folder (ending with "/"), for
    // every recipient and the sender, and makes the attachments those containers' paths, the body's
    // first. The sender's certificate identifier comes from the store ("MailsCert"). When the sender
    // already has a mail of this second, the date moves on to the sender's next free second. The body
    // is encrypted from memory and attached files are read where they are: no plain part is ever
    // written. On a failure nothing this call wrote stays and the attachments are as they were.
    // Returns the error: the store's or the container's code (the container's AES failure as -22006
    // for the body, -22007 for a file), -23004 for an attached file that cannot be read.
    int32_t Encrypt(TCertManager& mailsStore, const std::string& folder);
    // Opens the body's container found among the attachments in the folder with the account's key pair
    // valid at the mail's date: subject, body and labels come from it, and it leaves the attachments.
    // Items other than the program's names are left alone; an item that names a body but not in the
    // program's form is dropped and logged. Returns the error: -23004 for a missing file, the
    // container's codes (its AES failure as -22008); a deletion that fails leaves -12344 and goes on.
    int32_t Decrypt(TCertManager& mailsStore, const std::string& folder, bool deleteContainers, const std::string& salt,
                    const std::string& account);

    // The message for sending: sender, To, Cc, Bcc (the envelope only), subject, date, and each
    // attachment as a part named by its file name, its content read from the file only as the message
    // is written or stored; no text. Throws MailError when an attachment is not there.
    void ToIdMessage(MimeMessage& message) const;
    // Fills the mail from a received message and its IMAP flags: addresses, subject, date, seen, and the
    // names of its parts in the program's forms, the body's container saved into the folder. Any other
    // part, and any part beyond kMaxMailParts, is left out and logged.
    void FromIdMessage(const MimeMessage& message, const std::vector<std::string>& flags, const std::string& folder);

private:
    int32_t Fail(int32_t code) { return error_ = code; }
    // The sender's certificate identifier, "" when the store has no row of the address.
    int32_t SenderUid(TCertManager& mailsStore, std::string& uid);
    // The code of a part's container, its AES failure told as aesFailure.
    int32_t PartResult(int32_t code, int32_t aesFailure);
    int32_t DecryptBody(TCertManager& mailsStore, const std::string& path, bool deleteContainer,
                        const std::string& salt, const std::string& account);
    // Subject and body from the plain body's bytes.
    int32_t TakeBody(std::string_view plain);
    void TakePart(const std::string& name, const std::vector<uint8_t>& data, const std::string& folder);

    std::string from_;
    std::vector<std::string> to_, cc_, cci_;
    std::vector<std::string> attachments_;
    // The real subject and the body are plain text: wiped when they are replaced and when the mail goes.
    Wiped<std::string> subject_;
    Wiped<std::vector<std::string>> body_;
    DateTime date_;
    int32_t department_ = 0;
    int32_t domain_ = 0;
    int32_t classification_ = 0;
    bool seen_ = false;
    int32_t error_ = 0;
    std::optional<int64_t> rowId_;
    LogSink* log_;  // pointers, so that a mail can be copied and assigned
    SessionPasswordSource* session_;
};

// The subject of a program mail: "[JUV_" + the number of attached files ("00" to "09", then "10",
// "123") + "_" + the date in the user's date and time format + "]".
std::string SubjectTag(size_t attachmentCount, const DateTime& date);

// The text after the first "]" of the line, the whole line when it has none.
std::string StripSubjectTag(std::string_view line);

// The names of the program's containers: "__juv__" + 24 hexadecimal digits + 14 digits + ".txt.jvf",
// and "PJ_" + the same + an index without leading zeros + ".txt.jvf".
bool IsBodyContainerName(std::string_view name);
bool IsAttachmentContainerName(std::string_view name);

}  // namespace juv
