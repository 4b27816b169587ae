/*
 * Drives the add-account dialog, which also changes an existing account. The first page's OK
 * checks names, address and password, then looks the servers up under the wait row; complete
 * settings are tested at once, while missing or partial ones open the second page, whose OK tests
 * what the user typed. After a passing test, Finish either updates the listed account or creates
 * one. Creation archives any leftover certificate, generates and signs or imports one, adds the
 * contact and saves the accounts, reporting each step to the observer, and TakeBack undoes a
 * failure after the certificate.
 */
#include "ui/presenters/AddAccountPresenter.h"

#include <charconv>
#include <memory>

#include "pki/InfoCert.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "services/ErrorManagement.h"
#include "services/Language.h"
#include "services/OperationTrace.h"
#include "ui/presenters/LogAndRaise.h"

namespace juv {

namespace {

constexpr int kTraceCreateAccount = 25;
constexpr int kTraceUpdateAccount = 26;
constexpr uint8_t kNotSelfSigned = 0;
constexpr size_t kSettingsLines = 5;
constexpr int32_t kMaxPort = 65535;

const std::string& Language(Text id) { return CurrentLanguage().Get(id); }

// Accounts made here are always IMAP ones, stamped with the current time.
std::unique_ptr<Account> NewAccount(const AccountSettings& s) {
    return std::make_unique<Account>(s.address, s.password, kServerTypeImap, s.imapServer, s.imapPort, s.smtpServer,
                                     s.smtpPort, DateTime::Now(), 0);
}

// The list's settings when it gives all four: both hosts and two ports.
std::optional<AccountSettings> SettingsOf(const ServerSettings& list, const std::string& address,
                                          const std::string& password) {
    if (list.size() < kSettingsLines || list[1].empty() || list[3].empty()) return std::nullopt;
    const std::optional<int32_t> imapPort = PortNumber(list[2]);
    const std::optional<int32_t> smtpPort = PortNumber(list[4]);
    if (!imapPort || !smtpPort) return std::nullopt;
    return AccountSettings{address, password, list[1], *imapPort, list[3], *smtpPort};
}

}  // namespace

// Leading spaces are skipped, but anything after the digits refuses the text; for example " 993"
// gives 993, while "993 ", "+5", "-1", "0", "70000" and an empty or all-space text give nullopt.
std::optional<int32_t> PortNumber(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::nullopt;
    int32_t port = 0;
    const char* end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data() + first, end, port);
    // The explicit '-' test refuses a sign that from_chars accepts for a signed type.
    if (error != std::errc() || last != end || text[first] == '-' || port < 1 || port > kMaxPort) return std::nullopt;
    return port;
}

void AddAccountPresenter::FormShow() {
    ApplyTexts();
    // What an earlier modify left must not become the new account's.
    if (addMode == kAddMode && view_.IsEmailReadOnly()) {
        // Empties every field, names included, since LoadAccount kept the names the view held.
        view_.SetFields({});
        view_.SetEmailReadOnly(false);
    }
    // Each showing starts on the first page with generation chosen and the first OK enabled, which
    // ContinueOnSecondPage may have disabled.
    view_.ShowSecondPage(false);
    view_.SelectGenerate();
    view_.EnableFirstPageOK(true);
}

void AddAccountPresenter::ApplyTexts() {
    view_.ShowTexts({Language(Text::menuAddAccount), Language(Text::lastNameLabel), Language(Text::firstNameLabel),
                     Language(Text::emailAddressLabel), Language(Text::accountPasswordLabel),
                     Language(Text::imapHostLabel), Language(Text::imapPortLabel), Language(Text::smtpHostLabel),
                     Language(Text::smtpPortLabel), Language(Text::generateNewCertificate),
                     Language(Text::importMyCertificate), Language(Text::notInDefaultMailApp),
                     Language(Text::giveAccountDetails)});
}

void AddAccountPresenter::LoadAccount(const Account& account) {
    addMode = kModifyMode;
    const bool imap = account.GetServerType() == kServerTypeImap;
    // Starts from the view's fields, so the name fields keep what they held.
    AccountFields fields = view_.Fields();
    fields.email = account.GetAddress();
    fields.password.clear();
    // For a non-IMAP account the incoming server shown is the Type1 one.
    fields.imapServer = imap ? account.GetIMAPServer() : account.GetType1Server();
    fields.imapPort = std::to_string(imap ? account.GetIMAPPort() : account.GetType1Port());
    fields.smtpServer = account.GetSMTPServer();
    fields.smtpPort = std::to_string(account.GetSMTPPort());
    view_.SetFields(fields);
    view_.SetEmailReadOnly(true);
}

void AddAccountPresenter::ButtonOK2Click() {
    const AccountFields fields = view_.Fields();
    CheckFirstPage(fields);
    // Read before the lookup, so a modify-mode address no longer listed raises before any wait.
    const std::string password = AccountPassword(fields);
    std::optional<ServerSettings> list;
    // A cancelled lookup leaves the dialog as it is, with no message.
    if (view_.Waiting().Run([&] { list = AutomaticSettings(fields.email); }) != WaitOutcome::Finished) return;
    if (!list) {
        // No settings found: the second page opens with whatever server fields the view already
        // held.
        view_.ShowSecondPage(true);
        return;
    }
    const std::optional<AccountSettings> settings = SettingsOf(*list, fields.email, password);
    if (!settings) {
        OpenSecondPage(*list);
        return;
    }
    const std::optional<ServerTest> tested = TestServers(*settings);
    // Nullopt means the test's wait did not finish; the dialog then stays as it is.
    if (!tested) return;
    switch (*tested) {
        case ServerTest::Passed:
            break;
        case ServerTest::ImapFailed:
            ContinueOnSecondPage(*list, Text::imapConnectFailed);
        case ServerTest::ImapBrowserLogin:
            Raise(Language(Text::allowLessSecureApps));
        case ServerTest::SmtpFailed:
            ContinueOnSecondPage(*list, Text::smtpConnectFailed);
    }
    Finish(*settings, fields);
}

void AddAccountPresenter::ButtonOK1Click() {
    const AccountFields fields = view_.Fields();
    CheckSecondPage(fields);
    // CheckSecondPage has refused any port PortNumber cannot read, so both dereferences hold a
    // value.
    const AccountSettings settings{fields.email,      AccountPassword(fields),
                                   fields.imapServer, *PortNumber(fields.imapPort),
                                   fields.smtpServer, *PortNumber(fields.smtpPort)};
    const std::optional<ServerTest> tested = TestServers(settings);
    if (!tested) return;
    switch (*tested) {
        case ServerTest::Passed:
            break;
        case ServerTest::ImapFailed:
            // On the second page a failed test only shows its message and keeps the fields as
            // typed.
            dialogs_.ShowMessage(Language(Text::imapConnectFailed));
            return;
        case ServerTest::ImapBrowserLogin:
            dialogs_.ShowMessage(std::string(EnglishText(Text::allowLessSecureApps)));
            return;
        case ServerTest::SmtpFailed:
            dialogs_.ShowMessage(Language(Text::smtpConnectFailed));
            return;
    }
    Finish(settings, fields);
}

void AddAccountPresenter::CheckFirstPage(const AccountFields& fields) {
    // Changing an account uses neither name.
    if (addMode == kAddMode) {
        if (fields.lastName.empty()) Raise(Language(Text::enterLastName));
        if (fields.firstName.empty()) Raise(Language(Text::enterFirstName));
    }
    if (fields.email.empty()) Raise(Language(Text::enterEmailAddress));
    // A modify may leave the password empty; AccountPassword then uses the stored one.
    if (addMode == kAddMode && fields.password.empty()) Raise(Language(Text::enterAccountPassword));
}

void AddAccountPresenter::CheckSecondPage(const AccountFields& fields) {
    if (fields.imapServer.empty() || fields.imapPort.empty()) Raise(Language(Text::enterImapServer));
    if (fields.smtpServer.empty() || fields.smtpPort.empty()) Raise(Language(Text::enterSmtpServer));
    // Comes after both emptiness checks, so a missing port gets the server message rather than the
    // number one.
    if (!PortNumber(fields.smtpPort) || !PortNumber(fields.imapPort)) Raise(Language(Text::enterPortNumber));
}

std::string AddAccountPresenter::AccountPassword(const AccountFields& fields) {
    // For example, a modify with an empty password field returns the listed account's password,
    // while a typed password is always returned as is.
    if (addMode == kAddMode || !fields.password.empty()) return fields.password;
    AccountManagement& accounts = services_.accounts;
    const Account* account = accounts.GetAccount(accounts.FindAccount(fields.email));
    // An address not in the list gives no account and raises the manager's error text.
    if (account == nullptr) Raise(accounts.GetErrorMessage());
    return account->GetPassword();
}

std::optional<ServerSettings> AddAccountPresenter::AutomaticSettings(const std::string& address) {
    TEmailBoxManager& mailClient = services_.mailClient;
    // A database that knew the domain a moment ago and gives nothing now leaves the servers to the user.
    if (mailClient.HasProviderSettings(address)) return mailClient.LookupProviderServers(address);
    // Second source: the system's default mail application, read only when it has this address
    // configured.
    if (mailClient.DetectDefaultClient() != kNoMailClient && mailClient.IsAddressConfigured(address))
        return mailClient.ReadServerSettings(address);
    return std::nullopt;
}

void AddAccountPresenter::OpenSecondPage(const ServerSettings& list) {
    AccountFields fields = view_.Fields();
    std::string* edits[] = {&fields.imapServer, &fields.imapPort, &fields.smtpServer, &fields.smtpPort};
    for (size_t i = 1; i < list.size() && i < kSettingsLines; ++i) *edits[i - 1] = list[i];
    view_.SetFields(fields);
    view_.ShowSecondPage(true);
}

void AddAccountPresenter::ContinueOnSecondPage(const ServerSettings& list, Text failure) {
    OpenSecondPage(list);
    // With the first page's OK disabled, only the second page's OK goes on from here.
    view_.EnableFirstPageOK(false);
    Raise(Language(failure));
}

std::optional<ServerTest> AddAccountPresenter::TestServers(const AccountSettings& s) {
    ServerTest result = ServerTest::ImapFailed;
    // The casts lose nothing: both ports passed PortNumber, which keeps them within 1 to 65535.
    const WaitOutcome waited = view_.Waiting().Run([&] {
        result = TestAccountServers(services_.parameters, s.address, s.password, s.imapServer,
                                    static_cast<uint16_t>(s.imapPort), s.smtpServer, static_cast<uint16_t>(s.smtpPort),
                                    services_.timeouts);
    });
    if (waited != WaitOutcome::Finished) return std::nullopt;
    return result;
}

void AddAccountPresenter::Finish(const AccountSettings& settings, const AccountFields& fields) {
    if (addMode == kAddMode)
        CreateAccount(settings, view_.IsGenerateSelected(), fields.lastName, fields.firstName);
    else
        UpdateAccount(settings);
    // After a successful add or update the form is emptied and the address made editable again, so
    // the next showing starts blank.
    view_.SetFields({});
    view_.SetEmailReadOnly(false);
    view_.CloseForm();
}

void AddAccountPresenter::CreateAccount(const AccountSettings& settings, bool generate, const std::string& lastName,
                                        const std::string& firstName) {
    // trace.End is called only after every step below has run.
    OperationTrace trace(services_.parameters, kTraceCreateAccount);
    std::unique_ptr<Account> account = NewAccount(settings);
    RefuseUnusable(*account);
    // No account holds the address: an own certificate of it is what an addition cut short left.
    if (ArchiveOwnCertificate(services_, settings.address) != 0) Raise(services_.accountStore.GetErrorMessage());
    Done(AddAccountStep::LeftoverArchived);
    // With the import option chosen, an import that returns false adds no account.
    if (generate) {
        CreateCertificate(settings.address, lastName, firstName);
        // The contact's name is the first name then the last name, joined by one space.
        const TContact contact(settings.address, firstName + " " + lastName, true);
        Complete(std::move(account), &contact);
    } else if (import_.ImportOwnCertificate(settings.address)) {
        Complete(std::move(account), nullptr);
    }
    trace.End();
}

void AddAccountPresenter::RefuseUnusable(const Account& account) {
    AccountManagement& accounts = services_.accounts;
    // Before any certificate: a new one would replace the existing account's.
    if (accounts.IndexOf(account.GetAddress()) >= 0) Raise(GetErrorText(kAccountExists));
    if (!account.IsStorable()) Raise(GetErrorText(kAccountInvalid));
    // The limit counts the accounts already listed, so with kMaxAccounts of them no more is added.
    if (static_cast<size_t>(accounts.GetCount()) >= kMaxAccounts) Raise(GetErrorText(kAccountsFull));
}

void AddAccountPresenter::Done(AddAccountStep step) const {
    // Steps reach only an observer that has been set; without one they are dropped.
    if (observer_) observer_(step);
}

void AddAccountPresenter::CreateCertificate(const std::string& address, const std::string& lastName,
                                            const std::string& firstName) {
    TParameters& parameters = services_.parameters;
    TCertManager& store = services_.accountStore;
    // Created under the session password and salt, like the saved accounts file.
    if (store.CreateOwnCertificate(lastName, firstName, address, kHuman, kRightsBoth, kAlgoEd25519, kNotSelfSigned,
                                   parameters.GetSessionPassword().get(), parameters.GetSalt()) != 0)
        Raise(store.GetErrorMessage());
}

void AddAccountPresenter::Complete(std::unique_ptr<Account> account, const TContact* generatedContact) {
    const std::string address = account->GetAddress();
    bool contactAdded = false;
    // A failure from the signature on is undone, and TakeBack archives the certificate just
    // created.
    try {
        if (generatedContact != nullptr) {
            Done(AddAccountStep::CertificateCreated);
            SignCertificate(address);
            Done(AddAccountStep::CertificateSigned);
            // contactAdded is true only when this call created the contact, so TakeBack never
            // removes one that existed before.
            contactAdded = AddContact(*generatedContact);
            Done(AddAccountStep::ContactAdded);
        }
        SaveAccount(std::move(account));
    } catch (...) {
        TakeBack(address, contactAdded);
        throw;
    }
    Done(AddAccountStep::AccountsSaved);
    // Becomes the current account only once it is saved.
    services_.accounts.SetCurrentAccount(address);
}

void AddAccountPresenter::SignCertificate(const std::string& address) {
    TParameters& parameters = services_.parameters;
    TCertManager& store = services_.accountStore;
    const std::unique_ptr<TCertificate> certificate = store.GetCertificate(store.GetOwnIndexByEmail(address));
    // A null certificate with no store error still raises, with the not-found text.
    if (!certificate) Raise(store.GetError() != 0 ? store.GetErrorMessage() : GetErrorText(kStoreNotFound));
    // The request names this machine by its id after a fixed prefix, and goes through the shared
    // HTTP client.
    if (store.RequestSignature(*certificate, "SIGMAI" + parameters.GetMachineId(), services_.client) != 0)
        Raise(store.GetErrorMessage());
}

bool AddAccountPresenter::AddContact(const TContact& contact) {
    TAddressBook& book = services_.addressBook;
    // Lookup and addition share the book's last error: the addition is tried only if the lookup
    // left none, and either one's error raises.
    const bool held = book.ContactExists(contact.GetEmailAddress());
    if (book.GetLastError() == 0) book.AddContact(contact);
    if (book.GetLastError() != 0) Raise(book.GetErrorMessage());
    return !held;
}

void AddAccountPresenter::SaveAccount(std::unique_ptr<Account> account) {
    AccountManagement& accounts = services_.accounts;
    if (accounts.AddAccount(std::move(account)) != 0) Raise(accounts.GetErrorMessage());
    // The account is listed in memory first, then the whole list is written encrypted under the
    // session password and salt.
    if (accounts.SaveAccounts(services_.parameters.GetSessionPassword().get(), services_.parameters.GetSalt()) != 0)
        Raise(accounts.GetErrorMessage());
}

void AddAccountPresenter::TakeBack(const std::string& address, bool contactAdded) noexcept {
    try {
        // Undoes in reverse order: the account, the contact only if this addition made it, then
        // the own certificate.
        services_.accounts.DeleteAccount(address);
        if (contactAdded) services_.addressBook.DeleteContact(address);
        ArchiveOwnCertificate(services_, address);
    } catch (...) {  // what could not be taken back, the next addition of the address takes over
    }
}

void AddAccountPresenter::UpdateAccount(const AccountSettings& settings) {
    TParameters& parameters = services_.parameters;
    AccountManagement& accounts = services_.accounts;
    OperationTrace trace(parameters, kTraceUpdateAccount);
    const int32_t index = accounts.FindAccount(settings.address);
    const Account* listed = accounts.GetAccount(index);
    if (listed == nullptr) Raise(accounts.GetErrorMessage());
    // Copied before the change so it can be put back.
    const Account before = *listed;
    if (accounts.ModifyAccount(*NewAccount(settings), index) != 0) Raise(accounts.GetErrorMessage());
    if (accounts.SaveAccounts(parameters.GetSessionPassword().get(), parameters.GetSalt()) != 0) {
        // The error text is taken before the restoring ModifyAccount, which could set another.
        const std::string text = accounts.GetErrorMessage();
        accounts.ModifyAccount(before, index);  // the list keeps matching the file
        Raise(text);
    }
    // The current account is set only after the file is written.
    accounts.SetCurrentAccount(settings.address);
    trace.End();
}

// Each failure text goes through LogAndRaise with the shared parameters.
void AddAccountPresenter::Raise(const std::string& text) { LogAndRaise(services_.parameters, text); }

}  // namespace juv
