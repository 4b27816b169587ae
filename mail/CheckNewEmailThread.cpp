/*
 * Runs the new-mail check as a UiJobWorker job repeated at a fixed interval: each pass asks the
 * online check first, then walks the accounts of the shared context, counts new messages per
 * account and turns each non-zero count into one notification titled in the current language.
 */
#include "mail/CheckNewEmailThread.h"

#include <exception>

#include "mail/AccountManagement.h"
#include "platform/ConnectivityProbe.h"
#include "platform/Text.h"
#include "services/Language.h"
#include "services/Parameters.h"

namespace juv {

namespace {

constexpr const char* kNotificationName = "NewEmail";

std::string Title(int32_t count) {
    const TLanguage& texts = CurrentLanguage();
    // Example: a count of 1 gives the singular text; a count of 3 gives the start text + "3" + the
    // end text.
    if (count == 1) return texts.Get(Text::newEmailNotice);
    return texts.Get(Text::newEmailsNoticeStart) + std::to_string(count) + texts.Get(Text::newEmailsNoticeEnd);
}

}  // namespace

CheckNewEmail::CheckNewEmail(MailContext& context, NewMailNotifier& notifier, UiDispatcher& dispatcher,
                             bool createSuspended, std::chrono::milliseconds interval, OnlineCheck online)
    : context_(context),
      notifier_(notifier),
      online_(online ? std::move(online) : OnlineCheck(CheckInternetConnection)),
      worker_(
          dispatcher, interval,
          [this] {
              CheckAccounts();
              return true;
          },
          [interval](bool) { return interval; }) {
    if (!createSuspended) Start();
}

void CheckNewEmail::CheckAccounts() {
    if (!online_()) return;
    AccountManagement& accounts = context_.accounts;
    // The count is read again for each account: the user may add or delete one meanwhile.
    for (int32_t i = 0; i < accounts.GetCount(); ++i) {
        Account& account = *accounts.GetAccount(i);
        int32_t count = 0;
        try {
            count = account.CheckNewMessages(context_);
        } catch (const std::exception& e) {
            context_.settings.Log("New-mail check of " + PrintableText(account.GetAddress()) + ": " +
                                  PrintableText(e.what()));
            // An account whose check throws is logged with its address and skipped; the accounts
            // after it are still checked.
            continue;
        }
        if (count == 0) continue;
        const TLanguage& texts = CurrentLanguage();
        notifier_.Notify(kNotificationName, Title(count), texts.Get(Text::inMailbox) + account.GetAddress());
        notifier_.SetCurrentFolder(texts.Get(Text::inboxFolder));
    }
}

}  // namespace juv
