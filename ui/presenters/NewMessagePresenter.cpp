#include "ui/presenters/NewMessagePresenter.h"

#include <algorithm>
#include <filesystem>

#include "mail/AccountManagement.h"
#include "mail/AddressBook.h"
#include "mail/DraftAttachments.h"
#include "mail/Email.h"
#include "mail/LaterQueue.h"
#include "mail/MailFiles.h"
#include "mail/SendAndFile.h"
#include "mail/SendLater.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/PrivateTemp.h"
#include "platform/TransportError.h"
#include "services/Language.h"
#include "services/OperationTrace.h"
#include "services/Parameters.h"
#include "ui/presenters/AddressListPresenter.h"
#include "ui/presenters/ListedCurrentAccount.h"
#include "ui/presenters/LogAndRaise.h"
#include "ui/presenters/PlainAttachments.h"

namespace juv {

namespace {

constexpr int kTraceBuild = 140;
constexpr int kTraceSend = 141;
constexpr int kStep = 10;
constexpr int kEncryptedStep = 50;
constexpr int kDraftStep = 40;
constexpr int kProgressMax = 100;

// The addresses of an edit: its ";"-ended items without the blanks a joined list puts between them.
std::vector<std::string> EditAddresses(TParameters& settings, const std::string& text) {
    std::vector<std::string> addresses;
    for (const std::string& item : settings.SplitAddresses(text)) {
        const size_t first = item.find_first_not_of(' ');
        if (first != std::string::npos) addresses.push_back(item.substr(first, item.find_last_not_of(' ') - first + 1));
    }
    return addresses;
}

std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

std::string Names(const std::vector<FailedDraftFile>& files) {
    std::string names;
    for (const FailedDraftFile& file : files) names += (names.empty() ? "" : ", ") + file.name;
    return names;
}

}  // namespace

NewMessagePresenter::NewMessagePresenter(NewMessageView& view, ComposeServices services, UserDialogs& dialogs)
    : view_(view), services_(std::move(services)), dialogs_(dialogs) {}

NewMessagePresenter::~NewMessagePresenter() {
    DiscardBuild();
    RemoveDraftCopies();
}

void NewMessagePresenter::Raise(const std::string& text) { LogAndRaise(services_.context.settings, text); }

void NewMessagePresenter::Step(int amount) {
    progress_ = std::min(progress_ + amount, kProgressMax);
    view_.SetProgress(progress_);
}

void NewMessagePresenter::Prepare(const ComposeRequest& request) {
    // Without an account there is no sender: the dialog is not shown.
    if (services_.context.accounts.GetCount() < 1) throw InterfaceError(Say(Text::noAccountSetUp));
    composeMode = request.mode;
    if (request.labels) {
        departmentIndex = request.labels->department;
        domainIndex = request.labels->domain;
        classificationIndex = request.labels->classification;
    }
    fields.to = request.to;
    fields.cc = request.cc;
    fields.bcc = request.bcc;
    fields.subject = request.subject;
    fields.body = request.body;
    draft_ = request.draft;
}

void NewMessagePresenter::FormShow() {
    mailSent_ = false;
    progress_ = 0;
    view_.SetProgress(0);
    DiscardBuild();
    RemoveDraftCopies();
    fields.labels = {departmentIndex, domainIndex, classificationIndex};
    TParameters& settings = services_.context.settings;
    email_ = std::make_unique<TEmail>(settings, settings);
    fields.from = KeepCurrentAccountListed(services_.context.accounts);
    email_->SetFrom(fields.from);
    // What the mode keeps of the caller's recipients stays in the fields, whose lists are taken at the build.
    const bool keepsTo = composeMode == kComposeReply || composeMode == kComposeReplyAll ||
                         composeMode == kComposeModify;
    const bool keepsCc = composeMode == kComposeReplyAll || composeMode == kComposeModify;
    if (!keepsTo) fields.to.clear();
    if (!keepsCc) fields.cc.clear();
    if (composeMode != kComposeModify) fields.bcc.clear();
    toPick_ = ccPick_ = bccPick_ = {};
    if (composeMode == kComposeNew) {
        fields.subject.clear();
        fields.body.clear();
    }
    attachments_.clear();
    fields.attachments.clear();
    keptFiles_.clear();
    if (composeMode != kComposeModify) draft_.reset();
    if (draft_) email_->SetDate(draft_->GetDate());
    view_.ShowFields(fields);
    if (draft_) TakeDraftAttachments();
}

std::vector<std::string> NewMessagePresenter::Pick(int32_t mode) {
    AddressListPresenter& list = services_.addressList;
    list.checkedAddresses.clear();
    list.pickMode = mode;
    services_.host.ShowModal(Dialog::AddressList);
    list.pickMode = kBrowseMode;
    return list.checkedAddresses;
}

void NewMessagePresenter::edFromClick() {
    const std::vector<std::string> picked = Pick(kPickSenderMode);
    if (picked.empty()) return;
    email_->SetFrom(picked.front());
    fields.from = email_->GetFrom();
    view_.ShowFields(fields);
}

void NewMessagePresenter::PickRecipients(RecipientPick& pick, std::string& edit) {
    pick.addresses = Pick(kPickRecipientsMode);
    pick.shown = edit = services_.context.settings.JoinAddresses(pick.addresses);
    view_.ShowFields(fields);
}

void NewMessagePresenter::edToClick() { PickRecipients(toPick_, fields.to); }
void NewMessagePresenter::edCCClick() { PickRecipients(ccPick_, fields.cc); }
void NewMessagePresenter::edBCClick() { PickRecipients(bccPick_, fields.bcc); }

void NewMessagePresenter::btBrowseClick() {
    const std::optional<std::string> path = dialogs_.PickOpenFile();
    if (!path) return;
    attachments_.push_back(*path);
    fields.attachments.push_back(FileName(*path));
    view_.ShowFields(fields);
}

void NewMessagePresenter::lvAttachmentsKeyDown(int key, const std::vector<size_t>& selected) {
    if (key != kDeleteKey) return;
    std::vector<size_t> rows = selected;
    std::sort(rows.rbegin(), rows.rend());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const size_t row : rows) {
        if (row >= attachments_.size()) continue;
        attachments_.erase(attachments_.begin() + static_cast<std::ptrdiff_t>(row));
        fields.attachments.erase(fields.attachments.begin() + static_cast<std::ptrdiff_t>(row));
    }
    view_.ShowFields(fields);
}

void NewMessagePresenter::TakeFieldLists() {
    TParameters& settings = services_.context.settings;
    const auto take = [&](const RecipientPick& pick, const std::string& edit) {
        return edit == pick.shown ? pick.addresses : EditAddresses(settings, edit);
    };
    email_->SetTo(take(toPick_, fields.to));
    email_->SetCc(take(ccPick_, fields.cc));
    email_->SetCci(take(bccPick_, fields.bcc));
}

// On the lists the build will use, so that a typed address is checked as a picked one is.
void NewMessagePresenter::CheckRecipients() {
    TakeFieldLists();
    if (email_->GetTo().empty() && email_->GetCci().empty()) Raise(Say(Text::noRecipient));
    for (const std::vector<std::string>* list : {&email_->GetTo(), &email_->GetCci()})
        for (const std::string& address : *list)
            if (!services_.context.addressBook.ContactExists(address)) {
                services_.context.settings.Log(Say(Text::notInAddressBook));
                throw InterfaceError(address + Say(Text::notInAddressBook));
            }
}

void NewMessagePresenter::BuildEmail(const std::vector<std::string>& carried) {
    TParameters& settings = services_.context.settings;
    OperationTrace trace(settings, kTraceBuild);
    TakeFieldLists();
    DiscardBuild();
    auto mail = std::make_unique<TEmail>(*email_);
    mail->SetAttachments(attachments_);
    const DateTime now = DateTime::Now();
    mail->SetDate(now);
    const std::string tag = SubjectTag(attachments_.size() + carried.size(), now);
    mail->SetSubject(tag);
    std::vector<std::string> body{tag + fields.subject};
    body.insert(body.end(), fields.body.begin(), fields.body.end());
    mail->SetBody(body);
    Step(kStep);
    mail->SetDomain(fields.labels.domain);
    mail->SetDepartment(fields.labels.department);
    mail->SetClassification(fields.labels.classification);
    if (mail->Encrypt(services_.context.mailsStore, settings.GetParametersDir()) != 0) Raise(mail->GetErrorMessage());
    built_ = std::move(mail);
    Step(kEncryptedStep);
    // Only in the message: the build's own containers are deleted with it, the stored ones never.
    TEmail carrying = *built_;
    for (const std::string& container : carried) carrying.AddAttachment(container);
    outgoing_.emplace(carrying);
    trace.End();
}

void NewMessagePresenter::DiscardBuild() {
    outgoing_.reset();
    if (!built_) return;
    for (const std::string& container : built_->GetAttachments()) RemoveEntry(container);
    built_.reset();
}

void NewMessagePresenter::btMsgClick() {
    try {
        Send();
    } catch (...) {
        // A failed step leaves the bar empty, as in the other windows.
        progress_ = 0;
        view_.SetProgress(0);
        throw;
    }
}

void NewMessagePresenter::Send() {
    OperationTrace trace(services_.context.settings, kTraceSend);
    // Sent, the mail would go without them; their containers' key slots are for the draft's recipients.
    if (!keptFiles_.empty()) Raise(Say(Text::draftFilesNotSent) + Names(keptFiles_));
    CheckRecipients();
    BuildEmail();
    Step(kStep);
    const bool online = services_.online();
    if (online) {
        if (!SendOnline()) {
            progress_ = 0;
            view_.SetProgress(0);
            return;
        }
    } else {
        Queue();
    }
    mailSent_ = true;
    DiscardBuild();
    if (composeMode == kComposeModify && draft_) {
        TDraftsEmailMan& drafts = services_.context.drafts;
        drafts.Delete(*draft_);
        if (drafts.GetError() != 0) services_.context.settings.Log(drafts.GetErrorMessage());
        draft_.reset();
    }
    Step(kStep);
    if (!online) dialogs_.ShowMessage(Say(Text::sendLaterNotice));
    trace.End();
    view_.CloseWindow();
}

bool NewMessagePresenter::SendOnline() {
    MailContext& context = services_.context;
    Step(kStep);
    std::string unfiled;
    WaitOutcome waited = WaitOutcome::Finished;
    // Only the SMTP transfer waits away from the window, the queue's row committed meanwhile on a
    // thread of its own (QueueInsertion); the rest of the queue and the stores stay on this thread. A
    // cancel fails the sending as a transfer that ends early does: before the mail's last line, it is
    // not sent; after it, the server may have it, and the mail stays queued (MailStaysQueued). One
    // that comes once the server took the mail is too late: the mail is sent, and filed.
    const TransferRunner run = [this, &waited](const std::function<void()>& transfer) {
        waited = view_.Waiting().Run(transfer);
        if (waited == WaitOutcome::CancelledBeforeTheEnd)
            throw TransportError(TransportError::Kind::Cancelled, "Sending cancelled");
    };
    try {
        // Through the queue, so that a run killed on the way leaves the mail to the queue's worker. An
        // account that is not listed is logged and thrown by the set-up. A mail that was not sent, the
        // cancelled one included, leaves the queue again.
        unfiled = SendNow(
            context, services_.later, outgoing_->Message(),
            [this](QueueStage reached) {
                if (reached == QueueStage::Sent) Step(kStep);
            },
            run);
    } catch (const MailStaysQueued& e) {
        // The queue's worker finishes it: sending it again from here would send it twice.
        dialogs_.ShowMessage(e.what());
        return true;
    } catch (const SendError&) {
        if (waited == WaitOutcome::CancelledBeforeTheEnd) return false;
        Raise(Say(Text::sendFailed));
    }
    // The mail left: sending it again would send it twice. The queue's worker files it later.
    if (!unfiled.empty()) dialogs_.ShowMessage(unfiled);
    return true;
}

void NewMessagePresenter::Queue() {
    services_.later.Insert(outgoing_->Message());
    if (services_.later.GetError() != 0) Raise(services_.later.GetErrorMessage());
}

bool NewMessagePresenter::FormClose() {
    if (!mailSent_) {
        switch (dialogs_.Ask(Say(Text::saveDraftQuestion), true)) {
            case Answer::Yes:
                SaveDraft();
                break;
            case Answer::No:
                break;
            case Answer::Cancel:
                return false;
        }
    }
    DiscardBuild();
    RemoveDraftCopies();
    return true;
}

void NewMessagePresenter::SaveDraft() {
    BuildEmail(KeptContainers());
    TDraftsEmailMan& drafts = services_.context.drafts;
    if (composeMode == kComposeModify && draft_)
        drafts.Update(outgoing_->Message(), *draft_);
    else
        drafts.Insert(outgoing_->Message());
    Step(kDraftStep);
    if (drafts.GetError() != 0) Raise(drafts.GetErrorMessage());
}

// Read where they lie when the draft is saved, so that they go into its new folder before the old one goes.
std::vector<std::string> NewMessagePresenter::KeptContainers() {
    if (keptFiles_.empty()) return {};
    MailContext& context = services_.context;
    const std::string folder = context.drafts.GetFolder(*draft_);
    std::vector<std::string> containers;
    std::vector<FailedDraftFile> lost;
    for (const FailedDraftFile& file : keptFiles_) {
        containers.push_back(folder + file.container);
        if (!OpensAsSender(containers.back(), email_->GetFrom(), context.mailsStore)) lost.push_back(file);
    }
    if (!lost.empty()) Raise(Say(Text::draftNotSavedWithoutFiles) + Names(lost));
    return containers;
}

// The draft's files, decrypted each into a private folder of its own, shown before the files that failed
// are told, each with its reason.
void NewMessagePresenter::TakeDraftAttachments() {
    MailContext& context = services_.context;
    const DraftFiles taken = DecryptDraftFiles(context.drafts, *draft_, context.mailsStore, context.settings, [this] {
        draftCopies_.push_back(NewDraftCopiesFolder());
        return draftCopies_.back();
    });
    for (const std::string& file : taken.files) {
        attachments_.push_back(file);
        fields.attachments.push_back(FileName(file));
    }
    std::string failures;
    for (const FailedDraftFile& file : taken.failed) {
        if (file.stored) keptFiles_.push_back(file);
        failures += Say(Text::draftFileNotOpened) + file.name + "\n" + file.failure;
    }
    view_.ShowFields(fields);
    if (!failures.empty()) Raise(failures);
}

void NewMessagePresenter::RemoveDraftCopies() {
    for (const std::string& folder : draftCopies_) RemovePrivateTempFolder(folder);
    draftCopies_.clear();
}

}  // namespace juv
