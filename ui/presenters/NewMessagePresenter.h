// The compose dialog's handlers: the sender and recipients picked in the address list or typed, the
// attached files, the three labels, and the mail built (its tag, body and labels, encrypted for every
// recipient and the sender) to be sent through the sender's verified SMTP server and filed among the
// sent mails, queued while offline, or kept as a draft when the window closes.
//
// Every build starts again from the user's plain files on a fresh mail and deletes the containers of
// the build before, so a retry never encrypts containers again; the containers of a mail are deleted
// once it is stored, sent or queued. A reworked draft keeps its attached files: they are decrypted
// into the private folder while the window is open. A file that does not open is never left out: the
// draft saved again keeps its stored container (or is not saved, where that container would no longer
// open), and the mail is not sent. Drafts are rewritten and deleted by row id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mail/DraftAttachments.h"
#include "mail/EmailStores.h"
#include "mail/OutgoingMail.h"
#include "ui/presenters/ComposeRequest.h"
#include "ui/presenters/DialogHost.h"
#include "ui/presenters/ServerWait.h"
#include "ui/presenters/UserDialogs.h"

namespace juv {

class AddressListPresenter;
struct MailContext;

// The key that removes the selected attachment rows.
constexpr int kDeleteKey = 46;

// What the dialog's controls hold.
struct ComposeFields {
    std::string from, to, cc, bcc, subject;  // edFrom, edTo, edCC, edBC, edSubject
    std::vector<std::string> body;           // MemoMessage
    std::vector<std::string> attachments;    // lvAttachments: the files' names
    ComposeLabels labels;                    // the three combo boxes' items
};

class NewMessageView {
public:
    virtual ~NewMessageView() = default;
    virtual void ShowFields(const ComposeFields& fields) = 0;
    // The progress bar's position, the window repainted at once.
    virtual void SetProgress(int position) = 0;
    // Closes the window, which asks FormClose.
    virtual void CloseWindow() = 0;
    // Where the SMTP transfer runs, so that the window stays responsive and the sending can be cancelled.
    virtual ServerWait& Waiting() = 0;
};

// What the dialog works on; each outlives the presenter.
struct ComposeServices {
    MailContext& context;
    TLaterEmailMan& later;
    DialogHost& host;                   // shows the address list
    AddressListPresenter& addressList;  // its mode and its picks
    std::function<bool()> online;
};

class NewMessagePresenter {
public:
    NewMessagePresenter(NewMessageView& view, ComposeServices services, UserDialogs& dialogs);
    // Deletes what a build left and the plain copies of a draft's files.
    ~NewMessagePresenter();
    NewMessagePresenter(const NewMessagePresenter&) = delete;
    NewMessagePresenter& operator=(const NewMessagePresenter&) = delete;

    // Set by the caller before the show; the label indexes are kept from one show to the next.
    int32_t composeMode = kComposeNew;
    int32_t classificationIndex = 0;
    int32_t departmentIndex = 0;
    int32_t domainIndex = 0;
    // What the controls hold; the window writes the user's typing here before each handler.
    ComposeFields fields;

    // The caller's part before the show: the mode, the labels when given, the texts, the draft. Refused
    // while there is no account.
    void Prepare(const ComposeRequest& request);

    // The sender is the current account, the first one when the current one has gone.
    void FormShow();
    void edFromClick();
    void edToClick();
    void edCCClick();
    void edBCClick();
    void btBrowseClick();
    // The rows selected when the key was pressed.
    void lvAttachmentsKeyDown(int key, const std::vector<size_t>& selected);
    // Sends, or queues while offline; a failure leaves the progress bar at 0. A sending the user cancels
    // before the server took the mail leaves it unsent, the window open and the bar at 0, and says nothing.
    // Refused while a draft's file did not open.
    void btMsgClick();
    // Whether the window may close; a failed draft save throws and keeps it open.
    bool FormClose();

    bool MailSent() const { return mailSent_; }
    // The user's plain files, in the rows' order.
    const std::vector<std::string>& Attachments() const { return attachments_; }

private:
    // What a recipients picker put in its edit: the addresses picked and the edit's text for them.
    struct RecipientPick {
        std::vector<std::string> addresses;
        std::string shown;
    };

    std::vector<std::string> Pick(int32_t mode);
    void PickRecipients(RecipientPick& pick, std::string& edit);
    // The recipient lists of the edits as they read now, so that no address the user took out goes: an
    // edit that still shows its pick keeps the list picked, any other gives the addresses typed in it.
    void TakeFieldLists();
    void CheckRecipients();
    void Send();
    // The message also carries the stored containers given.
    void BuildEmail(const std::vector<std::string>& carried = {});
    // False when the user cancelled the transfer before the server took the mail.
    bool SendOnline();
    void Queue();
    void SaveDraft();
    // The stored containers of the draft's files that did not open, for the draft saved again; refused
    // when one would no longer open there.
    std::vector<std::string> KeptContainers();
    // The containers of the last build, deleted.
    void DiscardBuild();
    void TakeDraftAttachments();
    void RemoveDraftCopies();
    void Step(int amount);
    [[noreturn]] void Raise(const std::string& text);

    NewMessageView& view_;
    ComposeServices services_;
    UserDialogs& dialogs_;
    std::unique_ptr<TEmail> email_;  // the sender picked; its recipients are taken from the edits at each Send and save
    RecipientPick toPick_, ccPick_, bccPick_;
    std::vector<std::string> attachments_;
    std::optional<TEmail> draft_;
    std::unique_ptr<TEmail> built_;           // the last build, whose attachments are its containers
    std::optional<OutgoingMail> outgoing_;    // the last build's message
    std::vector<std::string> draftCopies_;    // the private folders of a draft's decrypted files
    std::vector<FailedDraftFile> keptFiles_;  // the draft's files that did not open, whose containers are stored
    bool mailSent_ = false;
    int progress_ = 0;
};

}  // namespace juv
