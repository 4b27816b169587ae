// How the program's mails are told apart on a server: the mailbox that keeps them and the tag that
// opens their subject ("[JUV_" then the two-digit number of attached files).
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace juv {

inline const std::string kInbox = "INBOX";
inline const std::string kProgramMailbox = "JUV";

// subject: the decoded subject of the envelope.
inline bool IsProgramSubject(std::string_view subject) { return subject.starts_with("[JUV_"); }

// The tag's attachment count, characters 6 and 7, is other than "00".
inline bool TagCountsAttachments(std::string_view subject) {
    constexpr size_t kCountAt = 5;
    return subject.substr(std::min(kCountAt, subject.size()), 2) != "00";
}

}  // namespace juv
