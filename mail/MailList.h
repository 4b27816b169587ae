// The main window's mail list as the listings of an account fill it: the caption of the correspondent's
// column and one row per mail of the page shown. Plain data, which the user interface copies into its
// own list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace juv {

// The paper clip (U+1F4CE) of a mail with attached files.
inline constexpr std::string_view kAttachmentMark = "\xF0\x9F\x93\x8E";

// Where a row's mail lies: in "JUV" on the account's server, or in one of the local stores.
enum class MailSource { Server, InboxStore, SentStore, DraftsStore };

struct MailListRow {
    std::string attachmentMark;  // kAttachmentMark or ""
    // The sender (INBOX online), or the To addresses each followed by "; " (the store listings).
    std::string correspondent;
    std::string subject;       // the decrypted subject; the tag of a mail that does not decrypt
    std::string date;          // in kMailListForm
    bool read = false;         // unread rows are drawn in bold
    std::string storeSubject;  // the store listings: the subject once more
    // What finds the mail again. On the server: its UID in "JUV" with that mailbox's UIDVALIDITY (a
    // sequence number changes with every expunge, so it could name another mail by the time of a
    // click). In a store: its row id.
    uint32_t uid = 0;
    uint32_t uidValidity = 0;
    int64_t rowId = 0;
    // Whose mail it is and where it lies: opening the row follows these, never the folder open since
    // nor whether the network is reached.
    std::string account;
    MailSource source = MailSource::InboxStore;
};

struct MailList {
    std::string correspondentCaption;  // "From: " or "To: " in the current language
    std::vector<MailListRow> rows;

    // Empties the list and gives the correspondent's column its caption.
    void Reset(std::string caption) {
        correspondentCaption = std::move(caption);
        rows.clear();
    }
};

}  // namespace juv
