/*
 * Builds and reads program mails. Encrypt picks a free second for each sender through a table
 * shared by the whole process, names the parts from the sender's UID and that second, and seals
 * the in-memory body and each attached file into containers; if any part fails, it removes them
 * again. Receiving runs the other way: FromIdMessage keeps the parts whose names match the
 * program's forms and saves the body's container. Decrypt then opens it into memory, takes subject
 * and body from its lines and drops it from the attachments. The name checks and SubjectTag fix
 * the wire forms the rest relies on.
 */
#include "mail/Email.h"

#include <locale.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <utility>

#include "crypto/FileIO.h"
#include "mail/MailFiles.h"
#include "pki/ContainerHeader.h"
#include "pki/Encrypt.h"
#include "platform/AsciiText.h"
#include "platform/Exception.h"
#include "platform/LineFile.h"
#include "platform/MimeMessage.h"
#include "platform/Text.h"
#include "services/ErrorManagement.h"
#include "services/OperationTrace.h"

namespace juv {

namespace {

// The identifiers the operation traces of Encrypt and Decrypt are logged under.
constexpr int kTraceEncrypt = 92;
constexpr int kTraceDecrypt = 93;

constexpr std::string_view kBodyPrefix = "__juv__";
constexpr std::string_view kAttachmentPrefix = "PJ_";
constexpr std::string_view kPlainSuffix = ".txt";
constexpr std::string_view kContainerSuffix = ".jvf";
constexpr std::string_view kContainerNameEnd = ".txt.jvf";
// The fixed parts of a name: 24 hexadecimal digits of UID, 14 digits of compact date, and at most
// 3 digits of file index, so indexes run from 0 to 999.
constexpr size_t kUidChars = 24;
constexpr size_t kStampChars = 14;
constexpr size_t kMaxIndexDigits = 3;

bool IsHexDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    });
}

bool IsDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// UID + T at the front of the text, after the prefix and before ".txt.jvf" were taken off.
bool StartsWithTag(std::string_view text) {
    // Example: 24 hexadecimal then 14 decimal characters pass; a "G" among the first 24, or a
    // letter among the next 14, fails. Longer text passes too, leaving the rest to the caller.
    return text.size() >= kUidChars + kStampChars && IsHexDigits(text.substr(0, kUidChars)) &&
           IsDigits(text.substr(kUidChars, kStampChars));
}

// The name inside its prefix and ".txt.jvf", or nothing.
bool Inner(std::string_view name, std::string_view prefix, std::string_view& inner) {
    // Example: "PJ_" + the 38 tag characters + "7.txt.jvf" gives inner = the 38 characters + "7".
    if (!name.starts_with(prefix) || !name.ends_with(kContainerNameEnd)) return false;
    inner = name.substr(prefix.size(), name.size() - prefix.size() - kContainerNameEnd.size());
    return true;
}

std::string ShortName(const std::string& path) {
    // Only "/" separates: the text after the last slash, or the whole path when there is none.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::span<const uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

DateTime WholeSecond(const DateTime& date) {
    // Drops the milliseconds; when the parts do not form a date again, the date is kept whole.
    DateParts p = date.Parts();
    p.millisecond = 0;
    return DateTime::FromParts(p).value_or(date);
}

// The last second each sender's mails took in this run: two mails of a sender never share a name,
// in the folder or later in a store's folder.
class SecondsTaken {
public:
    // The first second from `second` on that the sender's mails have not taken and that names no file.
    DateTime Take(const std::string& uid, DateTime second, const std::function<bool(const DateTime&)>& named) {
        std::lock_guard lock(mutex_);
        // Example: a mail at 10:00:03 whose sender last took 10:00:05 in this run gets 10:00:06,
        // or 10:00:07 when a file for :06 already lies in the folder.
        if (const auto last = last_.find(uid); last != last_.end() && second <= last->second)
            second = last->second.AddSeconds(1);
        while (named(second)) second = second.AddSeconds(1);
        last_[uid] = second;
        return second;
    }

private:
    std::mutex mutex_;
    std::map<std::string, DateTime> last_;
};

// One table for the whole process, made on first use; the mutex in Take lets callers on several
// threads share it.
SecondsTaken& TakenSeconds() {
    static SecondsTaken taken;
    return taken;
}

// Files removed when the object goes, unless they were released to the caller.
class FilesOnExit {
public:
    FilesOnExit() = default;
    // Removes every path still held, so an early return from Encrypt leaves none of its containers
    // behind.
    ~FilesOnExit() {
        for (const std::string& path : paths_) RemoveEntry(path);
    }
    FilesOnExit(const FilesOnExit&) = delete;
    FilesOnExit& operator=(const FilesOnExit&) = delete;
    void Add(const std::string& path) { paths_.push_back(path); }
    // Hands the paths over and leaves the list empty, so the destructor removes nothing.
    std::vector<std::string> Release() { return std::exchange(paths_, {}); }

private:
    std::vector<std::string> paths_;
};

std::vector<std::string> AddressesOf(const std::vector<MimeAddress>& list) {
    std::vector<std::string> addresses;
    for (const MimeAddress& a : list) addresses.push_back(a.address);
    return addresses;
}

std::vector<MimeAddress> MimeAddresses(const std::vector<std::string>& addresses) {
    std::vector<MimeAddress> list;
    // Addresses go out with an empty display name.
    for (const std::string& a : addresses) list.push_back({"", a});
    return list;
}

}  // namespace

std::string TEmail::GetErrorMessage() const { return GetErrorText(error_); }

std::vector<std::string> TEmail::AllRecipients() const {
    std::vector<std::string> all = to_;
    all.insert(all.end(), cc_.begin(), cc_.end());
    all.insert(all.end(), cci_.begin(), cci_.end());
    return all;
}

int32_t TEmail::SenderUid(TCertManager& mailsStore, std::string& uid) {
    const int32_t index = mailsStore.GetIndexByEmail(from_);
    if (index >= 0) uid = mailsStore.GetUID(index);
    // No row, or a row without UID, is an error only when the store reports one; otherwise uid
    // stays "" and the names are built without it.
    if ((index < 0 || uid.empty()) && mailsStore.GetError() != 0) return Fail(mailsStore.GetError());
    return 0;
}

int32_t TEmail::PartResult(int32_t code, int32_t aesFailure) {
    // Only the AES failure is renamed, kContainerPayloadEncrypt becoming aesFailure (-22006 or
    // -22007); any other code passes as it is.
    return Fail(code == kContainerPayloadEncrypt ? aesFailure : code);
}

int32_t TEmail::Encrypt(TCertManager& mailsStore, const std::string& folder) {
    error_ = 0;
    OperationTrace trace(*log_, kTraceEncrypt);
    std::string uid;
    if (SenderUid(mailsStore, uid) != 0) return error_;
    const auto bodyPathAt = [&](const DateTime& second) {
        return folder + std::string(kBodyPrefix) + uid + second.Format(kCompactDateForm) + std::string(kPlainSuffix);
    };
    const DateTime second = TakenSeconds().Take(uid, WholeSecond(date_), [&](const DateTime& s) {
        std::error_code ignored;
        const std::string path = bodyPathAt(s);
        return std::filesystem::exists(path, ignored) ||
               std::filesystem::exists(path + std::string(kContainerSuffix), ignored);
    });
    // The date follows the chosen second but keeps its milliseconds: 10:00:03.250 moved on becomes
    // 10:00:06.250, the same second the names carry.
    date_ = second.AddMilliseconds(date_.Parts().millisecond);
    // Shared by every attached file's name, so the body and the files carry the same UID and
    // second.
    const std::string tag = uid + second.Format(kCompactDateForm);

    TEncrypt encrypt(mailsStore, *session_, *log_);
    const ContainerLabels labels{domain_, department_, classification_};
    const std::vector<std::string> recipients = AllRecipients();
    FilesOnExit containers;  // kept only when the whole mail is made
    // The body is encrypted from memory, under the name its plain file would have: it is never
    // written out, not even for an instant.
    const std::string bodyPath = bodyPathAt(second);
    const Wiped<std::string> body = LineFileBytes(body_.get());
    if (PartResult(
            encrypt.EncryptBytesAs(recipients, Bytes(body.get()), bodyPath, from_, labels, Bytes(ShortName(bodyPath))),
            kEmailEncryptBody) != 0)
        return error_;
    // Added before any file's container, so the attachments begin with the body's.
    containers.Add(bodyPath + std::string(kContainerSuffix));
    // Example: index 2 with tag T gives folder + "PJ_" + T + "2.txt"; its container is that name +
    // ".jvf".
    for (size_t i = 0; i < attachments_.size(); ++i) {
        // Made from the user's file, as it would be from a copy under the program's name.
        const std::string plainName = folder + std::string(kAttachmentPrefix) + tag + std::to_string(i) +
                                      std::string(kPlainSuffix);
        std::error_code ignored;
        // Checked before encrypting, so a missing or non-regular file gives -23004 rather than a
        // container code.
        if (!std::filesystem::is_regular_file(attachments_[i], ignored)) return Fail(kEmailFileMissing);
        // The container's comment holds the user's file name, which DecryptAttachmentCopy later
        // reads back as the attached name.
        if (PartResult(encrypt.EncryptFileAs(recipients, attachments_[i], plainName, from_, labels,
                                             Bytes(ShortName(attachments_[i]))),
                       kEmailEncryptAttachment) != 0)
            return error_ == kContainerPlainOpen ? Fail(kEmailFileMissing) : error_;
        containers.Add(plainName + std::string(kContainerSuffix));
    }
    // Reached only on success: the container paths replace the user's paths and escape removal;
    // every earlier return kept the old attachments and removed what was written.
    attachments_ = containers.Release();
    trace.End();
    return 0;
}

int32_t TEmail::DecryptBody(TCertManager& mailsStore, const std::string& path, bool deleteContainer,
                            const std::string& salt, const std::string& account) {
    // The plain body is read at once from memory: it never lies in a folder, not even a private one.
    MemorySink body;
    // The plain body goes into an in-memory file; failing to make one is told as
    // kContainerDecompress.
    CFile plain = MemoryFile(body);
    if (!plain) return Fail(kContainerDecompress);
    TEncrypt decrypt(mailsStore, *session_, *log_);
    ContainerLabels labels;
    ContainerComment comment{};
    uint32_t commentLength = 0;
    const int32_t code = decrypt.DecryptFileTo(path, plain, account, labels, date_, comment, commentLength, salt);
    // A missing container is told as such whatever failed first; looked for only then.
    std::error_code ignored;
    if (code != 0 && !std::filesystem::exists(path, ignored)) return Fail(kEmailFileMissing);
    // Only the AES failure is renamed, to -22008; other container codes pass as they are.
    if (code != 0) return Fail(code == kContainerPayloadDecrypt ? kEmailDecryptBody : code);
    // The labels reach the mail only once decryption succeeded.
    domain_ = labels.domain;
    department_ = labels.department;
    classification_ = labels.classification;
    // A failed deletion leaves -12344 in error_ without stopping: subject and body are still
    // taken, and Decrypt returns -12344 at its end.
    if (deleteContainer && !RemoveEntry(path)) error_ = kEmailCannotDelete;
    // The bytes are read only after the file closed without error.
    if (!plain.Close()) return Fail(kContainerDecompress);
    return TakeBody(body.bytes());
}

int32_t TEmail::TakeBody(std::string_view plain) {
    Wiped<std::vector<std::string>> lines;
    try {
        lines = LineFileLines(plain);
    } catch (const std::bad_alloc&) {
        return Fail(kEmailFileMissing);
    }
    // Moved, not copied: the lines left behind are wiped with the list.
    std::vector<std::string>& all = lines.get();
    // Example: lines "[JUV_01_d t]Hello", "a", "b" give subject "Hello" and body "a", "b"; no
    // lines give an empty subject and body.
    subject_ = all.empty() ? std::string() : StripSubjectTag(all.front());
    body_ = std::vector<std::string>(std::make_move_iterator(all.begin() + (all.empty() ? 0 : 1)),
                                     std::make_move_iterator(all.end()));
    return 0;
}

int32_t TEmail::Decrypt(TCertManager& mailsStore, const std::string& folder, bool deleteContainers,
                        const std::string& salt, const std::string& account) {
    error_ = 0;
    OperationTrace trace(*log_, kTraceDecrypt, OperationTrace::Steps::Quiet);
    std::vector<std::string> kept;
    for (const std::string& item : attachments_) {
        // Items without "__juv__" anywhere are kept as they are, the attached files' containers
        // included.
        if (item.find(kBodyPrefix) == std::string::npos) {
            kept.push_back(item);
        } else if (!IsBodyContainerName(item)) {
            log_->Log("Mail part not in the program's form, skipped: " + PrintableText(item));
        } else if (DecryptBody(mailsStore, folder + item, deleteContainers, salt, account) != 0) {
            return error_;
        }
    }
    // The body's container and the malformed items leave the list; the other items keep their
    // order.
    attachments_ = std::move(kept);
    trace.End();
    return error_;
}

void TEmail::ToIdMessage(MimeMessage& message) const {
    // The message starts empty each time, so nothing of an earlier fill stays.
    message = MimeMessage();
    message.from.address = from_;
    message.to = MimeAddresses(to_);
    message.cc = MimeAddresses(cc_);
    message.bcc = MimeAddresses(cci_);
    message.subject = subject_.get();
    for (const std::string& path : attachments_) {
        std::error_code ignored;
        if (!std::filesystem::is_regular_file(path, ignored)) {
            log_->Log(GetErrorText(kEmailFileMissing) + path);
            // The path is logged with the text; the exception carries the text only.
            throw MailError(GetErrorText(kEmailFileMissing));
        }
        MimePart part;
        part.fileName = ShortName(path);
        part.file = path;
        message.parts.push_back(std::move(part));
    }
    message.date = date_.ToTimePoint();
}

void TEmail::TakePart(const std::string& name, const std::vector<uint8_t>& data, const std::string& folder) {
    // Only names in a program form are kept; a body also has its bytes written to the folder,
    // while an attached file's container is only named.
    const bool body = IsBodyContainerName(name);
    if (!body && !IsAttachmentContainerName(name)) {
        log_->Log("Mail part not in the program's form, skipped: " + PrintableText(name));
        return;
    }
    attachments_.push_back(name);
    if (!body) return;
    // An earlier copy of the same mail gives way; the new one is created afresh.
    const std::string path = folder + name;
    // A failure to remove the earlier file or to write the new one is only logged; the name stays
    // among the attachments.
    if (!RemoveEntry(path) ||
        WriteNewFile(path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size())))
        log_->Log("Cannot save the mail part " + path);
}

void TEmail::FromIdMessage(const MimeMessage& message, const std::vector<std::string>& flags,
                           const std::string& folder) {
    from_ = message.from.address;
    to_ = AddressesOf(message.to);
    cc_ = AddressesOf(message.cc);
    cci_ = AddressesOf(message.bcc);
    subject_ = message.subject;
    size_t taken = 0;
    for (const MimePart& part : message.parts) {
        if (!part.attachment) continue;
        // Only parts marked as attachments count: the first 1000 are taken, and the 1001st finds
        // taken equal to 1000 and ends the loop.
        if (taken++ == kMaxMailParts) {
            log_->Log("Mail of more than " + std::to_string(kMaxMailParts) + " parts: the rest is skipped");
            break;
        }
        TakePart(part.fileName, part.data, folder);
    }
    // A message without a date leaves a default DateTime.
    date_ = message.date ? DateTime::FromTimePoint(*message.date) : DateTime();
    // The mail is seen when any flag is "\Seen" in any ASCII letter case.
    seen_ = std::any_of(flags.begin(), flags.end(),
                        [](const std::string& flag) { return EqualsIgnoringAsciiCase(flag, "\\Seen"); });
}

std::string SubjectTag(size_t attachmentCount, const DateTime& date) {
    std::string count = std::to_string(attachmentCount);
    // Pads to two digits: 3 gives "03", 12 stays "12", 123 stays "123".
    if (count.size() < 2) count.insert(count.begin(), '0');
    const DateParts p = date.Parts();
    std::tm parts{};
    parts.tm_year = p.year - 1900;
    parts.tm_mon = p.month - 1;
    parts.tm_mday = p.day;
    parts.tm_hour = p.hour;
    parts.tm_min = p.minute;
    parts.tm_sec = p.second;
    // The user's short date and long time, as the user's locale writes them.
    char text[128] = {};
    // The empty locale name takes the time locale from the environment; when it cannot be made,
    // std::strftime uses the global locale instead.
    const locale_t userLocale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
    if (userLocale != static_cast<locale_t>(nullptr)) {
        strftime_l(text, sizeof text, "%x %X", &parts, userLocale);
        freelocale(userLocale);
    } else {
        std::strftime(text, sizeof text, "%x %X", &parts);
    }
    return "[JUV_" + count + "_" + text + "]";
}

std::string StripSubjectTag(std::string_view line) {
    // Only the first "]" counts: "[JUV_01_d t]Re: [x] y" gives "Re: [x] y".
    const size_t bracket = line.find(']');
    return std::string(bracket == std::string_view::npos ? line : line.substr(bracket + 1));
}

bool IsBodyContainerName(std::string_view name) {
    std::string_view inner;
    // The body's inner text is exactly the 38-character tag, with no index after it.
    return Inner(name, kBodyPrefix, inner) && inner.size() == kUidChars + kStampChars && StartsWithTag(inner);
}

bool IsAttachmentContainerName(std::string_view name) {
    std::string_view inner;
    if (!Inner(name, kAttachmentPrefix, inner) || !StartsWithTag(inner)) return false;
    const std::string_view index = inner.substr(kUidChars + kStampChars);
    // Example: "0", "7" and "123" pass; "", "07" and "1000" fail.
    return !index.empty() && index.size() <= kMaxIndexDigits && IsDigits(index) && (index == "0" || index[0] != '0');
}

}  // namespace juv
