// How many bytes of a mail the program takes from a server, counted as they arrive: a mail above the
// budget is known by its envelope alone, whatever size its server or its sender declares.
#pragma once

#include <cstdint>

namespace juv {

// A mail above the budget, which is listed from its envelope and never opened.
constexpr int32_t kMailTooLarge = -11272;

struct MailLimits {
    uint64_t mailBytes = 64u << 20;            // a whole mail
    uint64_t answerRoom = 64u << 10;           // the lines of a fetch's answers around its mails
    uint64_t certificateMailBytes = 1u << 20;  // a certificate mail is one line of text

    // What one fetch of whole mails may keep.
    uint64_t FetchBudget() const { return mailBytes + answerRoom; }
};

}  // namespace juv
