/*
 * Builds one demo user's program over a private data root and drives it through the presenters
 * that the dialogs use, with recording views and unattended dialogs in place of a display. The
 * constructor points the XDG folders at the user's folder and takes the root's run lock. It then
 * opens the settings, both certificate stores and the mail objects in member order, so each one
 * reads the root only while the lock is held. A fresh folder runs Install and a later start runs
 * Login, before the account and mail steps.
 */
#include "DemoUser.h"

#include <cstdlib>
#include <filesystem>

#include "mail/Email.h"
#include "mail/OutgoingMail.h"
#include "mail/SendAndFile.h"
#include "mail/SmtpCertificateMailer.h"
#include "platform/DataRoot.h"
#include "platform/Exception.h"
#include "platform/PrivateTemp.h"
#include "platform/SafeFileName.h"
#include "testing/NoCertificateImport.h"
#include "testing/RecordingAddAccountView.h"
#include "testing/RecordingMailView.h"
#include "ui/presenters/AccountServices.h"
#include "ui/presenters/PasswordServices.h"
#include "ui/presenters/SaveOrOpenPresenter.h"
#include "ui/presenters/SharedObjects.h"

namespace juvdemo {

namespace {

// Returns the path itself so that calls can nest inside expressions. Whether the folder was newly
// made is ignored, and any error becomes a SystemError naming the path.
std::string PrivateFolder(const std::string& path) {
    bool created = false;
    if (const std::error_code error = juv::CreatePrivateFolder(path, created))
        throw juv::SystemError("cannot make " + path + ": " + error.message());
    return path;
}

// A certificate store in the data folder, as the main window opens it.
std::unique_ptr<juv::TCertManager> OpenStore(const std::string& dataFolder, const std::string& table,
                                             const std::string& archive, const juv::HttpClient& client,
                                             juv::TParameters& parameters) {
    // The store keeps its table in dataFolder/TABLE/ and its archives in dataFolder/ARCHIVE/, both
    // with a trailing slash. The settings object fills both of the last two parameters.
    auto store = std::make_unique<juv::TCertManager>(table, client, dataFolder + "/" + table + "/",
                                                     dataFolder + "/" + archive + "/", parameters, parameters);
    // A store that failed to open reports a nonzero GetError instead of throwing, so the failure
    // becomes a CertificateError here and the user is not built any further.
    if (store->GetError() != 0) throw juv::CertificateError(store->GetErrorMessage());
    return store;
}

// The settings object as the program's start leaves it: its log open and the salt made.
std::unique_ptr<juv::TParameters> StartParameters() {
    auto parameters = std::make_unique<juv::TParameters>();
    // The steps follow the program's start: the log is opened and marked opened, then the salt is
    // ensured; Login later reads that salt through GetSalt.
    parameters->OpenLog();
    parameters->LogOpened();
    parameters->EnsureSalt();
    return parameters;
}

// Turns a nonzero return code from the mail layer into a MailError with the given text; zero means
// success.
void Check(int32_t code, const std::string& text) {
    if (code != 0) throw juv::MailError(text);
}

}  // namespace

std::string PointDataRootAt(const std::string& userFolder) {
    // Each variable is overwritten (setenv's last argument is 1) with a private subfolder of the
    // user's folder. For example, /d/alice gives /d/alice/data, /d/alice/cache and /d/alice/run,
    // all set before GetAppDataRoot is read below.
    for (const auto& [variable, name] : {std::pair{"XDG_DATA_HOME", "data"}, std::pair{"XDG_CACHE_HOME", "cache"},
                                         std::pair{"XDG_RUNTIME_DIR", "run"}})
        setenv(variable, PrivateFolder(userFolder + "/" + name).c_str(), 1);
    return PrivateFolder(juv::GetAppDataRoot() + "/JUV");
}

// Members are initialised in declaration order, not in the order of this list. dataFolder_ sets
// the environment first and run_ then takes the lock, so the settings and stores read the root
// only after that. context_ holds references to the objects before it, so it has to stay declared
// after them.
DemoUser::DemoUser(const std::string& userFolder, DemoMailbox mailbox, juv::MailTimeouts timeouts)
    : dataFolder_(PointDataRootAt(userFolder)),
      run_(juv::TakeRunLock()),
      mailbox_(std::move(mailbox)),
      timeouts_(timeouts),
      parameters_(StartParameters()),
      master_(OpenStore(dataFolder_, "JUVCert", "JUVArchives", client_, *parameters_)),
      store_(OpenStore(dataFolder_, "MailsCert", "MailsArchives", client_, *parameters_)),
      signer_(*master_, *parameters_),
      accounts_(parameters_->GetParametersDir(), *master_, *parameters_),
      accountsFile_(accounts_, *parameters_),
      addressBook_(*parameters_),
      mailClient_(*parameters_),
      inbox_(*parameters_, *store_),
      sent_(*parameters_, *store_),
      drafts_(*parameters_, *store_),
      context_{*parameters_, accounts_, *store_, addressBook_, inbox_, sent_, drafts_, timeouts, {}} {
    // The process-wide AppParameters points at this user's settings until the destructor clears it
    // again.
    juv::AppParameters = parameters_.get();
    // The settings keep only a pointer to signer_, which is built over the master store and lives
    // as long as this object.
    parameters_->SetSessionSigner(&signer_);
    // Plain files an earlier program over the data root left, killed before its end.
    juv::EmptyPrivateFolders(*run_);
}

// Empties the private folders while the lock is still held, then closes the log and clears the
// global pointer. run_ and the other members are destroyed only after this body.
DemoUser::~DemoUser() {
    juv::EmptyPrivateFolders(*run_);
    parameters_->CloseLog();
    juv::AppParameters = nullptr;
}

// Plays the installation dialog in its order: FormCreate, FormShow, then OK. The view types the
// same password twice along with the mailbox address, and success is read from InstallFinished,
// not from a return value.
void DemoUser::Install(const std::string& password) {
    TypedInstallView view(password, mailbox_.address);
    juv::InstallPresenter presenter(
        view, juv::PasswordServices{*parameters_, *master_, *store_, client_, accountsFile_}, dialogs_);
    presenter.FormCreate();
    presenter.FormShow();
    presenter.ButtonOKClick();
    if (!presenter.InstallFinished()) throw juv::InterfaceError("the installation did not finish");
    parameters_->SetAgreementAnswer(true);
}

// CreateSession reports failure through GetError instead of throwing. The accounts are then loaded
// with the same password and the salt made at start.
void DemoUser::Login(const std::string& password) {
    parameters_->CreateSession(password, 0);
    if (parameters_->GetError() != 0) throw juv::SettingsError(parameters_->GetErrorMessage());
    Check(accounts_.LoadAccounts(true, "", password, parameters_->GetSalt()), accounts_.GetErrorMessage());
}

juv::AccountServices DemoUser::AccountServices() {
    return {*parameters_, accounts_, addressBook_, *store_, mailClient_, client_, timeouts_};
}

// Opens the add-account dialog in add mode and, after FormShow, types the eight fields in the
// view's order: last name, first name, address, password, IMAP host and port, SMTP host and
// submission port. The dialog closing is the only sign of success that is checked.
void DemoUser::AddAccount(const DemoPeers& peers) {
    juvtest::RecordingAddAccountView view;
    juvtest::NoCertificateImport import;
    juv::AddAccountPresenter presenter(view, AccountServices(), dialogs_, import);
    presenter.addMode = juv::kAddMode;
    presenter.FormShow();
    view.fields = {mailbox_.lastName, mailbox_.firstName,
                   mailbox_.address,  mailbox_.password,
                   peers.host,        std::to_string(peers.imapPort),
                   peers.host,        std::to_string(peers.submissionPort)};
    presenter.ButtonOK1Click();
    if (!view.closed) throw juv::InterfaceError("the account of " + mailbox_.address + " was not added");
}

void DemoUser::FollowPeers(const DemoPeers& peers) {
    const juv::Account* account = accounts_.GetAccount(accounts_.IndexOf(mailbox_.address));
    if (account == nullptr) throw juv::MailError(accounts_.GetErrorMessage());
    // Nothing is done when both servers already match the host and ports of the peers.
    if (account->GetIMAPServer() == peers.host && account->GetIMAPPort() == peers.imapPort &&
        account->GetSMTPServer() == peers.host && account->GetSMTPPort() == peers.submissionPort)
        return;
    juvtest::RecordingAddAccountView view;
    juvtest::NoCertificateImport import;
    juv::AddAccountPresenter presenter(view, AccountServices(), dialogs_, import);
    // The dialog is loaded from the saved account, and then only the four server fields are
    // overwritten, so the names, address and password stay as saved.
    presenter.LoadAccount(*account);
    view.fields.imapServer = peers.host;
    view.fields.imapPort = std::to_string(peers.imapPort);
    view.fields.smtpServer = peers.host;
    view.fields.smtpPort = std::to_string(peers.submissionPort);
    presenter.ButtonOK1Click();
    if (!view.closed) throw juv::InterfaceError("the account of " + mailbox_.address + " was not changed");
}

// Mails the user's own certificate over SMTP with this account's settings; a nonzero result
// becomes a CertificateError.
void DemoUser::MailCertificateTo(const std::string& address) {
    juv::SmtpCertificateMailer mailer(accounts_, *parameters_, *parameters_, timeouts_);
    if (store_->SendOwnCertificate(mailbox_.address, mailer, {address}) != 0)
        throw juv::CertificateError(store_->GetErrorMessage());
}

void DemoUser::ClickInbox(juv::MailViewPresenter& presenter) {
    presenter.FillAccountsTree();
    presenter.TreeViewAccountsClick(juv::TreeNode{mailbox_.address, juv::MailFolder::Inbox});
}

size_t DemoUser::Synchronise() {
    juvtest::RecordingMailView view;
    // Each call makes a fresh presenter over a new recording view, and the presenter's callback
    // always answers true. The count is the number of rows listed after the click, for example 0
    // until the first mail arrives.
    juv::MailViewPresenter presenter(view, context_, dialogs_, [] { return true; });
    ClickInbox(presenter);
    return presenter.Rows().rows.size();
}

// A certificate is held when the mail store finds an index for the address; a negative index means
// there is none.
bool DemoUser::HoldsCertificateOf(const std::string& address) { return store_->GetIndexByEmail(address) >= 0; }

void DemoUser::Send(const std::string& to, const std::string& subject, const std::vector<std::string>& lines,
                    const std::vector<std::string>& files) {
    juv::TEmail mail(*parameters_, *parameters_);
    mail.SetFrom(mailbox_.address);
    mail.SetTo({to});
    mail.SetDate(juv::DateTime::Now());
    // The body opens with the subject tag (the number of files and the date) followed by the
    // readable subject. After encryption the Subject header is set to the tag alone, so the
    // readable subject travels only inside the encrypted body.
    std::vector<std::string> body{juv::SubjectTag(files.size(), mail.GetDate()) + subject};
    body.insert(body.end(), lines.begin(), lines.end());
    mail.SetBody(body);
    for (const std::string& file : files) mail.AddAttachment(file);
    if (mail.Encrypt(*store_, parameters_->GetParametersDir()) != 0) throw juv::MailError(mail.GetErrorMessage());
    mail.SetSubject(juv::SubjectTag(files.size(), mail.GetDate()));
    const juv::Filing filed = juv::SendAndFile(context_, juv::OutgoingMail(mail).Message());
    // The files that GetAttachments lists after encryption are removed before the filing result is
    // checked, so they go even when sending failed.
    for (const std::string& container : mail.GetAttachments()) std::filesystem::remove(container);
    if (filed.error != 0) throw juv::MailError(filed.text);
}

ReadMail DemoUser::ReadNewest(const std::string& saveFolder) {
    juvtest::RecordingMailView view;
    juv::MailViewPresenter presenter(view, context_, dialogs_, [] { return true; });
    ClickInbox(presenter);
    if (presenter.Rows().rows.empty()) throw juv::MailError("no mail in the INBOX of " + mailbox_.address);
    // Row 0 is clicked as the newest mail. From, subject and body are then read from the reading
    // pane before any attachment is clicked.
    presenter.ListViewEmailClick(0);
    ReadMail read{view.Label(juv::PaneLabel::From), view.Label(juv::PaneLabel::Object), view.body, {}};
    SavingDialogs saving(PrivateFolder(saveFolder));
    NoDesktop desktop;
    juv::SaveOrOpenPresenter saveOrOpen(saving, desktop, *parameters_);
    for (size_t i = 0; i < view.attachments.size(); ++i) {
        presenter.ListViewAttachmentsClick(i);
        // Each click must add exactly one entry to view.opened. That entry is saved through
        // SavingDialogs, which names it saveFolder/suggested name, and only its safe base name is
        // recorded.
        if (view.opened.size() != i + 1) throw juv::MailError("an attached file of the newest mail did not open");
        saveOrOpen.ButtonOKClick(view.opened.back(), false);
        read.saved.push_back(juv::SafeBaseName(view.opened.back().fileName));
    }
    return read;
}

}  // namespace juvdemo
