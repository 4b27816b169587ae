// The run's start and end headless, over real shared objects in a data root of their own and the local
// authority server: the first start (installation, then the agreement), a later start (the prompt,
// always), the failures the start goes past, the certificate upkeep, the workers started once each and
// stopped before the shared objects go, the log lines of the run's first and last moments, and a
// certificate renewed offline mailed at the next online start.
#include "ui/presenters/MainFormStartUp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CertificateFixture.h"
#include "UiFakes.h"
#include "mail/AccountManagement.h"
#include "mail/ClosedPort.h"
#include "pki/InfoCert.h"
#include "pki/KeyPairCert.h"
#include "platform/ConnectivityProbe.h"
#include "platform/DateTime.h"
#include "platform/LineFile.h"
#include "platform/PrivateTemp.h"
#include "services/Language.h"
#include "support/AuthorityServerSuite.h"
#include "support/SessionFakes.h"
#include "support/TestSupport.h"
#include "testing/RecordingMailView.h"
#include "ui/presenters/LicencePresenter.h"

namespace JUV_TEST_FILE {

using namespace juv;

namespace {

const std::string kPassword = "mot de passe";
const std::string kEmail = "jeanne@example.org";

// The window as the start-up sees it, with a mail view over the run's shared objects once attached.
class FakeView : public StartUpView, public juvtest::RecordingMailView {
public:
    void Attach(MailContext& context, UserDialogs& dialogs) {
        mailView = std::make_unique<MailViewPresenter>(*this, context, dialogs,
                                                       [] { return CheckInternetConnection(); });
    }

    void TerminateApplication() override { terminated = true; }
    void CloseWindow() override { closed = true; }
    // The start-up's progress and the mail view's are one bar.
    void SetProgress(int position) override { RecordingMailView::SetProgress(position); }
    void ShowLicenceChoices(bool visible) override { licenceChoices.push_back(visible); }
    void ShowAddAccount() override { ++addAccountShown; }
    MailViewPresenter* MailViewHandlers() override { return mailView.get(); }

    bool terminated = false;
    bool closed = false;
    int addAccountShown = 0;
    std::vector<bool> licenceChoices;
    std::unique_ptr<MailViewPresenter> mailView;
};

// Records its life in the run's journal; at its stop it notes whether the shared objects still exist.
class RecordingWorker : public BackgroundWorker {
public:
    RecordingWorker(std::string name, std::vector<std::string>& journal) : name_(std::move(name)), journal_(journal) {}
    void Start() override { journal_.push_back("start " + name_); }
    void Stop() override { journal_.push_back("stop " + name_ + (AppParameters != nullptr ? " (objects kept)" : "")); }
    void WaitFor() override { journal_.push_back("wait " + name_); }

private:
    std::string name_;
    std::vector<std::string>& journal_;
};

// What the installation dialog leaves when it succeeds: the master identity, not yet signed, the empty
// accounts file, the settings file (last) and a session.
void Install(SharedObjects& objects) {
    TParameters& parameters = objects.Parameters();
    const std::string salt = parameters.GetSalt();
    ASSERT_EQ(objects.MasterStore().CreateOwnCertificate(parameters.GetMachineId(), "", kEmail, kMachine, kRightsBoth,
                                                         kAlgoEd25519, 0, kPassword, salt),
              0);
    ASSERT_EQ(objects.Accounts().SaveAccounts(kPassword, salt), 0);
    parameters.CreateSettingsFile(kPassword, kLanguageEnglish, kEmail, kEmail);
    parameters.CreateSession(kPassword, 0);
    ASSERT_EQ(parameters.GetError(), 0);
}

// What the password prompt leaves when the password is given.
void LogIn(TParameters& parameters) {
    parameters.CreateSession(kPassword, 0);
    parameters.SetLoggedIn(parameters.IsSessionValid());
}

class MainFormStartUpTest : public juvtest::AuthorityServerSuite {
protected:
    MainFormStartUpTest() : env_(Environment()) { CurrentLanguage().SetLanguage(kLanguageEnglish); }

    std::map<std::string, std::optional<std::string>> Environment() {
        auto values = ServerEnvironment();
        values["XDG_DATA_HOME"] = dir_.file("data");
        // Offline unless a test points the probe at the server.
        values["JUV_PROBE_HOST"] = "127.0.0.1";
        values["JUV_PROBE_PORT"] = std::to_string(closed_.port());
        return values;
    }

    // One run: the shared objects, the start-up with recording workers, and the end.
    struct Run {
        explicit Run(std::vector<std::string>& journal) : objects(ApplyStartLanguage) {
            objects.Parameters().SetAdapterLister([] {
                return std::vector<NetworkAdapter>{{"eth0", 2, {0x02, 0x42, 0xAC, 0x11, 0x00, 0x07}, {"10.0.0.2"}}};
            });
            for (const auto& named : {std::pair{Worker::PasswordThread, "PasswordThread"},
                                      {Worker::CheckNewEmail, "CheckNewEmail"},
                                      {Worker::ThreadUpdate, "ThreadUpdate"},
                                      {Worker::SendLaterMails, "SendLaterMails"}}) {
                const std::string name = named.second;
                workers.SetFactory(named.first,
                                   [&journal, name] { return std::make_unique<RecordingWorker>(name, journal); });
            }
            view.Attach(objects.Mail(), userDialogs);
        }
        void End(std::vector<std::string>& journal) {
            view.mailView.reset();
            startUp.FormDestroy([&journal] {
                journal.push_back(AppParameters != nullptr ? "jobs dropped (objects kept)" : "jobs dropped");
            });
        }

        SharedObjects objects;
        MainFormWorkers workers;
        FakeView view;
        juvtest::RecordingDialogHost dialogs;
        juvtest::ScriptedDialogs userDialogs;
        certdialogs::RecordingMailer mailer;
        MainFormStartUp startUp{objects, workers, view, dialogs, userDialogs, mailer};
    };

    // A first run that installs, accepts the agreement and adds the accounts (their IMAP server at the
    // port given), ended.
    void InstallInFirstRun(const std::vector<std::string>& addresses = {}, const std::string& imapPort = "993") {
        std::vector<std::string> journal;
        Run run(journal);
        run.dialogs.onShow[Dialog::Install] = [&run] { Install(run.objects); };
        run.dialogs.results[Dialog::Licence] = kLicenceAccepted;
        run.startUp.Run();
        AccountManagement& accounts = run.objects.Accounts();
        for (const std::string& address : addresses)
            ASSERT_EQ(
                accounts.AddAccount(std::make_unique<Account>(address, "secret", 0, "127.0.0.1", std::stoi(imapPort),
                                                              "127.0.0.1", 465, DateTime::Now(), 0)),
                0);
        ASSERT_EQ(accounts.SaveAccounts(kPassword, run.objects.Parameters().GetSalt()), 0);
        run.End(journal);
    }
    // The port of the authority server, where the probe finds the network.
    static std::string ServerPort() {
        const std::string url = server_->Url();  // https://127.0.0.1:PORT/...
        const size_t colon = url.rfind(':');
        return url.substr(colon + 1, url.find('/', colon) - colon - 1);
    }
    static std::vector<std::string> TreeAddresses(const FakeView& view) {
        std::vector<std::string> addresses;
        for (const AccountNode& node : view.tree.accounts) addresses.push_back(node.address);
        return addresses;
    }

    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        EXPECT_FALSE(ReadLineFile(LogFile(), lines));
        return lines;
    }
    std::string LogFile() const {
        std::filesystem::path folder = dir_.file("data") + "/JUV/Parameters/Log";
        for (const auto& entry : std::filesystem::directory_iterator(folder)) return entry.path().string();
        return "";
    }

    juvtest::TempDir dir_;
    mailtest::ClosedPort closed_;
    juvtest::ScopedEnvironment env_;
};

TEST_F(MainFormStartUpTest, FirstStartInstallsThenAsksForTheAgreementAndStartsEveryWorker) {
    std::vector<std::string> journal;
    Run run(journal);
    run.dialogs.onShow[Dialog::Install] = [&run] { Install(run.objects); };
    run.dialogs.results[Dialog::Licence] = kLicenceAccepted;
    run.startUp.Run();

    EXPECT_EQ(run.dialogs.shown, (std::vector<Dialog>{Dialog::Install, Dialog::Licence}));
    EXPECT_EQ(run.view.licenceChoices, (std::vector<bool>{true, false}));
    // After the agreement: the add-account dialog, then the tree of what it added.
    EXPECT_EQ(run.view.addAccountShown, 1);
    EXPECT_GT(run.view.trees, 0);
    EXPECT_FALSE(run.objects.Parameters().IsFirstRun());
    EXPECT_FALSE(run.view.terminated);
    EXPECT_FALSE(run.view.closed);
    EXPECT_EQ(journal, (std::vector<std::string>{"start PasswordThread", "start CheckNewEmail", "start SendLaterMails",
                                                 "start ThreadUpdate"}));

    // Once per run: a second call shows nothing and starts nothing.
    run.startUp.Run();
    EXPECT_EQ(run.dialogs.shown.size(), 2U);
    EXPECT_EQ(journal.size(), 4U);

    // The end: the workers in their order, each stopped while the objects exist, the pending jobs
    // dropped after them, then the objects and the log.
    journal.clear();
    run.End(journal);
    EXPECT_EQ(journal,
              (std::vector<std::string>{
                  "stop PasswordThread (objects kept)", "wait PasswordThread", "stop CheckNewEmail (objects kept)",
                  "wait CheckNewEmail", "stop ThreadUpdate (objects kept)", "wait ThreadUpdate",
                  "stop SendLaterMails (objects kept)", "wait SendLaterMails", "jobs dropped (objects kept)"}));
    EXPECT_EQ(AppParameters, nullptr);
    const std::vector<std::string> lines = LogLines();
    ASSERT_GE(lines.size(), 3U);
    EXPECT_TRUE(lines.front().starts_with("OPENED: ")) << lines.front();
    EXPECT_TRUE(lines[lines.size() - 2].starts_with("CLOSED: ")) << lines[lines.size() - 2];
    EXPECT_EQ(lines.back(), "********");
    // The agreement was accepted: no bare "CLOSED: " line.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "CLOSED: "), 0);
}

TEST_F(MainFormStartUpTest, InstallationClosedEndsTheProgramWithoutTheAgreement) {
    std::vector<std::string> journal;
    Run run(journal);
    run.startUp.Run();
    EXPECT_EQ(run.dialogs.shown, std::vector<Dialog>{Dialog::Install});
    EXPECT_TRUE(run.view.terminated);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "start PasswordThread"), 0);
    run.End(journal);
    // The run closed with the agreement unanswered: the bare line comes first.
    const std::vector<std::string> lines = LogLines();
    ASSERT_GE(lines.size(), 3U);
    EXPECT_EQ(lines[lines.size() - 3], "CLOSED: ");
}

TEST_F(MainFormStartUpTest, RefusedAgreementEndsTheProgramAndItsLog) {
    std::vector<std::string> journal;
    Run run(journal);
    run.dialogs.onShow[Dialog::Install] = [&run] { Install(run.objects); };
    run.dialogs.results[Dialog::Licence] = kLicenceRefused;
    run.startUp.Run();
    EXPECT_TRUE(run.view.closed);
    EXPECT_EQ(run.view.addAccountShown, 0);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "start PasswordThread"), 0);
    run.End(journal);
    EXPECT_EQ(LogFile(), "");
}

TEST_F(MainFormStartUpTest, LaterStartAsksForThePasswordEvenWithALeftoverSession) {
    InstallInFirstRun();
    std::vector<std::string> journal;
    Run run(journal);
    TParameters& parameters = run.objects.Parameters();
    EXPECT_FALSE(parameters.IsFirstRun());
    // The session file left by an earlier run is gone before the first show.
    EXPECT_FALSE(std::filesystem::exists(parameters.GetSessionFile()));
    run.dialogs.onShow[Dialog::EnterPassword] = [&parameters] { LogIn(parameters); };
    run.startUp.Run();
    EXPECT_EQ(run.dialogs.shown, std::vector<Dialog>{Dialog::EnterPassword});
    EXPECT_TRUE(run.userDialogs.messages.empty()) << run.userDialogs.messages.front();
    EXPECT_EQ(run.view.progress, std::vector<int>{0});
    EXPECT_EQ(journal, (std::vector<std::string>{"start CheckNewEmail", "start PasswordThread", "start SendLaterMails",
                                                 "start ThreadUpdate"}));
    run.End(journal);
}

TEST_F(MainFormStartUpTest, PromptClosedWithoutASessionLoadsNothing) {
    InstallInFirstRun();
    std::vector<std::string> journal;
    Run run(journal);
    run.startUp.Run();
    EXPECT_EQ(run.dialogs.shown, std::vector<Dialog>{Dialog::EnterPassword});
    EXPECT_EQ(run.objects.Accounts().GetCount(), 0);
    EXPECT_TRUE(run.view.progress.empty());
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "start PasswordThread"), 0);
    run.End(journal);
}

TEST_F(MainFormStartUpTest, DamagedAccountsFileIsShownAndTheStartGoesOn) {
    InstallInFirstRun();
    std::vector<std::string> journal;
    Run run(journal);
    TParameters& parameters = run.objects.Parameters();
    {
        std::ofstream damaged(parameters.GetParametersDir() + std::string(kAccountsFileName),
                              std::ios::binary | std::ios::trunc);
        damaged << "not an accounts file";
    }
    run.dialogs.onShow[Dialog::EnterPassword] = [&parameters] { LogIn(parameters); };
    run.startUp.Run();
    ASSERT_FALSE(run.userDialogs.messages.empty());
    const std::vector<std::string> lines = parameters.GetLogLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), run.userDialogs.messages.front()), lines.end());
    // The password session's worker runs all the same.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "start PasswordThread"), 1);
    run.End(journal);
}

TEST_F(MainFormStartUpTest, OnlineStartSendsTheUnsignedMasterCertificateForSignature) {
    InstallInFirstRun();
    juvtest::ScopedEnvironment online({{"JUV_PROBE_PORT", ServerPort()}});
    std::vector<std::string> journal;
    Run run(journal);
    TParameters& parameters = run.objects.Parameters();
    run.dialogs.onShow[Dialog::EnterPassword] = [&parameters] { LogIn(parameters); };
    run.startUp.Run();
    EXPECT_TRUE(run.userDialogs.messages.empty()) << run.userDialogs.messages.front();
    const auto certificate = run.objects.MasterStore().GetCertificateByEmail(kEmail);
    ASSERT_NE(certificate, nullptr);
    EXPECT_EQ(certificate->GetInfoCert().GetAuthorityType(), kSignedByRoot);
    run.End(journal);
}

TEST_F(MainFormStartUpTest, OfflineStartListsTheLocalInboxesAndFillsTheTree) {
    InstallInFirstRun({"ann@example.org", "bob@example.org"});
    std::vector<std::string> journal;
    Run run(journal);
    TParameters& parameters = run.objects.Parameters();
    run.dialogs.onShow[Dialog::EnterPassword] = [&parameters] { LogIn(parameters); };
    run.startUp.Run();
    EXPECT_TRUE(run.userDialogs.messages.empty()) << run.userDialogs.messages.front();
    EXPECT_EQ(run.objects.Accounts().GetCurrentAddress(), "ann@example.org");
    // One listing, of the stores, then the Date column clicked twice: newest first, as online.
    EXPECT_EQ(run.view.listings, 3);
    EXPECT_EQ(run.view.mailView->SortDirection(), -1);
    EXPECT_TRUE(run.view.list.rows.empty());
    EXPECT_EQ(TreeAddresses(run.view), (std::vector<std::string>{"ann@example.org", "bob@example.org"}));
    EXPECT_EQ(run.view.addAccountShown, 0);
    EXPECT_EQ(journal.size(), 4U);
    run.End(journal);
}

TEST_F(MainFormStartUpTest, AccountThatCannotLogInIsShownAndTheStartGoesOn) {
    // Its IMAP server is a port where no one listens; the probe finds the network.
    InstallInFirstRun({"ann@example.org"}, std::to_string(closed_.port()));
    juvtest::ScopedEnvironment online({{"JUV_PROBE_PORT", ServerPort()}});
    std::vector<std::string> journal;
    Run run(journal);
    TParameters& parameters = run.objects.Parameters();
    run.dialogs.onShow[Dialog::EnterPassword] = [&parameters] { LogIn(parameters); };
    run.startUp.Run();
    ASSERT_EQ(run.userDialogs.messages.size(), 1U);
    const std::vector<std::string> lines = parameters.GetLogLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), run.userDialogs.messages.front()), lines.end());
    EXPECT_GT(run.view.listings, 0);  // shown before the failure is raised
    EXPECT_EQ(TreeAddresses(run.view), std::vector<std::string>{"ann@example.org"});
    EXPECT_EQ(journal, (std::vector<std::string>{"start CheckNewEmail", "start PasswordThread", "start SendLaterMails",
                                                 "start ThreadUpdate"}));
    run.End(journal);
}

}  // namespace

// A renewed account certificate waits on disk for a start with the network, through a failed mailing,
// and is mailed once.
TEST_F(MainFormStartUpTest, CertificateRenewedOfflineIsMailedAtTheNextOnlineStart) {
    const std::string ann = "ann@example.org";
    InstallInFirstRun({ann});
    std::vector<std::string> journal;
    std::string expired;
    {
        // Ann's certificate has expired; she and Bob are in the address book.
        Run run(journal);
        TCertManager& store = run.objects.AccountStore();
        ASSERT_EQ(store.CreateOwnCertificate("Martin", "Ann", ann, kHuman, kRightsBoth, kAlgoEd25519, 0, kPassword,
                                             run.objects.Parameters().GetSalt()),
                  0);
        const std::string file = store.GetCertFolder() + store.GetUID(store.GetOwnIndexByEmail(ann)) + ".pub";
        TCertificate certificate(file);
        certificate.GetInfoCert().SetValidFrom(DateTime::Now().AddYears(-2));
        certificate.GetInfoCert().SetValidTo(DateTime::Now().AddYears(-1));
        ASSERT_EQ(certificate.SaveToFile(file), 0);
        expired = store.GetCertificateByEmail(ann)->ToString(true);
        for (const std::string& address : {ann, std::string("bob@example.org")})
            run.objects.AddressBook().AddContact(TContact(address, address, true));
        run.End(journal);
    }
    // One start past the password prompt, with the mailer failing or not; what it mailed.
    const auto start = [&journal, &ann](bool mailFails) {
        Run run(journal);
        TParameters& parameters = run.objects.Parameters();
        run.dialogs.onShow[Dialog::EnterPassword] = [&parameters] { LogIn(parameters); };
        run.mailer.failing = mailFails;
        run.startUp.Run();
        const auto certificate = run.objects.AccountStore().GetCertificateByEmail(ann);
        std::pair result{certificate->ToString(true), run.mailer.sent};
        run.End(journal);
        return result;
    };

    const auto [offline, offlineMails] = start(false);
    EXPECT_NE(offline, expired);
    EXPECT_TRUE(offlineMails.empty());
    juvtest::ScopedEnvironment online({{"JUV_PROBE_PORT", ServerPort()}});
    EXPECT_TRUE(start(true).second.empty());
    const auto [renewed, mails] = start(false);
    EXPECT_NE(renewed, offline);  // now signed by the authority
    EXPECT_EQ(mails, (std::vector<certdialogs::SentCertificate>{{ann, "bob@example.org", renewed}}));
    EXPECT_TRUE(start(false).second.empty());
}

// A master key file only the archive holds (a backup of the table put back, or a renewal an earlier
// version cut short) comes back as a copy for the log-in; files no record of a change names stay where
// they are.
TEST_F(MainFormStartUpTest, TheLogInFindsAMasterKeyOnlyTheArchiveHoldsAndNoFileIsRemoved) {
    InstallInFirstRun();
    std::vector<std::string> journal;
    std::string masterKey, archivedKey;
    std::vector<std::string> unnamed;
    {
        Run run(journal);
        TCertManager& master = run.objects.MasterStore();
        const std::string uid = master.GetUID(master.GetOwnIndexByEmail(kEmail));
        masterKey = master.GetCertFolder() + uid + ".priv";
        archivedKey = master.GetArchiveFolder() + uid + ".priv";
        for (const TCertManager* store : {&master, &run.objects.AccountStore()})
            unnamed.push_back(store->GetCertFolder() + "0123456789ABCDEF01234567.priv");
        run.End(journal);
    }
    std::filesystem::rename(masterKey, archivedKey);
    for (const std::string& path : unnamed) juvtest::WriteFile(path, juvtest::AsBytes("a key no row names"));

    Run run(journal);
    TParameters& parameters = run.objects.Parameters();
    run.dialogs.onShow[Dialog::EnterPassword] = [&parameters] { LogIn(parameters); };
    run.startUp.Run();
    EXPECT_TRUE(parameters.IsLoggedIn());
    EXPECT_TRUE(run.userDialogs.messages.empty()) << run.userDialogs.messages.front();
    EXPECT_EQ(juvtest::ReadFile(masterKey), juvtest::ReadFile(archivedKey));
    for (const std::string& path : unnamed) EXPECT_TRUE(std::filesystem::exists(path)) << path;
    run.End(journal);
}

// What a lost file or a backup put back does to a certificate table: no start deletes a certificate or
// key file for it, so after a whole start every private key (the master's and an account's, each renewed
// since the backup) and every certificate, the accounts file and the recovery file are still under the
// data root.
TEST_F(MainFormStartUpTest, ACertificateTableEmptiedMissingOrOlderCostsNoFile) {
    const std::string account = "ann@example.org";
    InstallInFirstRun({account});
    const std::string data = GetAppDataRoot() + "/JUV", saved = dir_.file("saved");
    {
        std::vector<std::string> journal;
        Run run(journal);
        TParameters& parameters = run.objects.Parameters();
        const std::string salt = parameters.GetSalt();
        TCertManager &master = run.objects.MasterStore(), &accounts = run.objects.AccountStore();
        ASSERT_EQ(
            accounts.CreateOwnCertificate("Ann", "", account, kHuman, kRightsBoth, kAlgoEd25519, 0, kPassword, salt),
            0);
        TInfoCert theirs;
        ASSERT_EQ(theirs.NewIdentity("Bob", "Martin", "bob@example.org", kHuman, kRightsBoth, kAlgoEd25519), 0);
        const auto bob = TKeyPairCert(theirs, true).MakeCertificate(true);
        ASSERT_EQ(accounts.ImportCertificateText(bob->ToString(true)), 0) << accounts.GetErrorMessage();
        ASSERT_FALSE(WriteLineFile(parameters.GetParametersDir() + "Recover.txt", {std::string(320, 'A')}));
        for (const TCertManager* store : {&master, &accounts})
            std::filesystem::copy_file(store->GetCertFolder() + "certificateslist.db",
                                       store->GetCertFolder() + "backup.db");
        ASSERT_EQ(master.RenewOwnCertificate(kPassword, kEmail, salt), 0);
        ASSERT_EQ(accounts.RenewOwnCertificate(kPassword, account, salt), 0);
        run.End(journal);
    }
    std::filesystem::copy(data, saved, std::filesystem::copy_options::recursive);
    // The bytes of every certificate and key file, and of the accounts and recovery files.
    const auto kept = [&data] {
        std::multiset<juvtest::Bytes> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(data)) {
            const std::string name = entry.path().filename();
            if (name.ends_with(".priv") || name.ends_with(".pub") || name == "juv_accounts.txt" ||
                name == "Recover.txt")
                files.insert(juvtest::ReadFile(entry.path()));
        }
        return files;
    };
    const std::multiset<juvtest::Bytes> before = kept();
    for (const std::string table : {"JUVCert", "MailsCert"}) {
        const std::string database = data + "/" + table + "/certificateslist.db";
        const struct {
            const char* what;
            std::function<void()> mishap;
        } cases[] = {
            {"emptied", [&] { juvtest::WriteFile(database, {}); }},
            {"missing", [&] { std::filesystem::remove(database); }},
            {"its rows deleted", [&] { juvtest::RunSqlite3(database, "DELETE FROM " + table + ";"); }},
            {"an older copy put back",
             [&] {
                 std::filesystem::copy_file(data + "/" + table + "/backup.db", database,
                                            std::filesystem::copy_options::overwrite_existing);
             }},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(table + " " + c.what);
            std::filesystem::remove_all(data);
            std::filesystem::copy(saved, data, std::filesystem::copy_options::recursive);
            c.mishap();
            std::vector<std::string> journal;
            Run run(journal);
            TParameters& parameters = run.objects.Parameters();
            run.dialogs.onShow[Dialog::EnterPassword] = [&parameters] { LogIn(parameters); };
            run.startUp.Run();
            run.End(journal);
            const std::multiset<juvtest::Bytes> after = kept();
            EXPECT_TRUE(std::includes(after.begin(), after.end(), before.begin(), before.end()));
        }
    }
}

// A certificate waiting for an account deleted since has no one to reach: it leaves the list quietly.
TEST_F(MainFormStartUpTest, WaitingCertificateOfADeletedAccountIsDropped) {
    InstallInFirstRun();
    juvtest::ScopedEnvironment online({{"JUV_PROBE_PORT", ServerPort()}});
    std::vector<std::string> journal;
    Run run(journal);
    TParameters& parameters = run.objects.Parameters();
    const std::string waiting = run.objects.AccountStore().GetCertFolder() + std::string(kPendingCertificateMailsFile);
    ASSERT_FALSE(WriteLineFile(waiting, {"gone@example.org"}));
    run.dialogs.onShow[Dialog::EnterPassword] = [&parameters] { LogIn(parameters); };
    run.startUp.Run();
    EXPECT_TRUE(run.userDialogs.messages.empty()) << run.userDialogs.messages.front();
    EXPECT_FALSE(std::filesystem::exists(waiting));
    run.End(journal);
}

TEST_F(MainFormStartUpTest, TheRunDropsTheKeysOpenedInAPasswordSessionWhenItEnds) {
    InstallInFirstRun();
    std::vector<std::string> journal;
    Run run(journal);
    TParameters& parameters = run.objects.Parameters();
    juvtest::ManualClock clock;
    parameters.SetSessionClock(clock.Function());
    // Key derivations (trace 119) while the master key pair is opened twice.
    const auto derivations = [&] {
        const size_t mark = parameters.GetLogLines().size();
        for (int i = 0; i < 2; ++i)
            EXPECT_TRUE(run.objects.MasterStore().OpenOwnKeyPair(kPassword, kEmail, parameters.GetSalt()));
        const auto lines = parameters.GetLogLines();
        return std::count(lines.begin() + static_cast<std::ptrdiff_t>(mark), lines.end(), "Start 119");
    };
    parameters.CreateSession(kPassword, 1);
    EXPECT_EQ(derivations(), 1);
    EXPECT_EQ(derivations(), 0);
    clock.Set(601);
    ASSERT_TRUE(parameters.EndSessionIfExpired());
    EXPECT_EQ(derivations(), 1);
    parameters.CreateSession(kPassword, 0);  // a new prompt, or a password change
    EXPECT_EQ(derivations(), 1);
    run.End(journal);
}

// The accounts' key pairs open with the password session, so that the first listing derives no key,
// and go with it: at its end, and when a share of its password is cleared.
TEST_F(MainFormStartUpTest, TheAccountsKeysOpenWithThePasswordSessionAndGoWithIt) {
    InstallInFirstRun();
    std::vector<std::string> journal;
    Run run(journal);
    TParameters& parameters = run.objects.Parameters();
    TCertManager& store = run.objects.AccountStore();
    const std::vector<std::string> accounts = {"ann@example.org", "bob@example.org"};
    for (const std::string& account : accounts)
        ASSERT_EQ(store.CreateOwnCertificate("Martin", "Ann", account, kHuman, kRightsBoth, kAlgoEd25519, 0, kPassword,
                                             parameters.GetSalt()),
                  0);
    juvtest::ManualClock clock;
    parameters.SetSessionClock(clock.Function());
    // Key derivations (trace 119) while each account's key pair is opened.
    const auto derivations = [&](const std::string& password = kPassword) {
        const size_t mark = parameters.GetLogLines().size();
        for (const std::string& account : accounts)
            EXPECT_TRUE(store.OpenOwnKeyPair(password, account, parameters.GetSalt()));
        const auto lines = parameters.GetLogLines();
        return std::count(lines.begin() + static_cast<std::ptrdiff_t>(mark), lines.end(), "Start 119");
    };
    parameters.CreateSession(kPassword, 1);
    EXPECT_EQ(derivations(), 0);
    clock.Set(601);
    ASSERT_TRUE(parameters.EndSessionIfExpired());
    EXPECT_EQ(derivations(), 2);
    parameters.CreateSession(kPassword, 0);  // a new prompt
    EXPECT_EQ(derivations(), 0);
    parameters.ClearSessionShare1();
    EXPECT_EQ(derivations(), 2);

    // The password changed: the key files open with the new one only, from the new session's start.
    const std::string salt = parameters.GetSalt(), changed = "nouveau mot de passe";
    const SecureText oldKey = run.objects.MasterStore().DeriveKey(kPassword, salt);
    const std::string key(oldKey.begin(), oldKey.end());
    ASSERT_EQ(run.objects.MasterStore().ChangeKeyPassword(key, changed, kEmail, salt), 0);
    for (const std::string& account : accounts) ASSERT_EQ(store.ChangeKeyPassword(key, changed, account, salt), 0);
    parameters.CreateSession(changed, 0);
    ASSERT_EQ(parameters.GetError(), 0);
    EXPECT_EQ(derivations(changed), 0);
    for (const std::string& account : accounts) EXPECT_FALSE(store.OpenOwnKeyPair(kPassword, account, salt));
    run.End(journal);
}

// Two runs over one data root would both send the queued mails and each empty the other's plain files:
// a second start says so in the user's language and ends before it reads or cleans anything; the lock
// goes with a killed run, so it never keeps the next start out.
TEST_F(MainFormStartUpTest, ASecondRunOverTheSameDataRootEndsUntouchedAndAKilledRunKeepsNoStartOut) {
    InstallInFirstRun();
    const juvtest::ScopedEnvironment runtime({{"XDG_RUNTIME_DIR", dir_.file("runtime")}});
    {
        std::vector<std::string> journal;
        Run run(journal);
        run.objects.Parameters().SetLanguage(kLanguageFrench);
        run.End(journal);
    }
    const std::string settingsBody = dir_.file("data") + "/JUV/Parameters/__juv__open.txt";
    const auto secondStart = [&] {
        const auto before = juvtest::Snapshot(dir_.file("data"));
        const auto privateBefore = juvtest::Snapshot(dir_.file("runtime"));
        CurrentLanguage().SetLanguage(kLanguageEnglish);
        try {
            SharedObjects second(ApplyStartLanguage);
            ADD_FAILURE() << "a second run started";
        } catch (const SettingsError& refused) {
            EXPECT_EQ(CurrentLanguage().GetCode(), kLanguageFrench);
            EXPECT_EQ(refused.what(), CurrentLanguage().Get(Text::alreadyRunning));
            EXPECT_NE(refused.what(), EnglishText(Text::alreadyRunning));
        }
        EXPECT_EQ(AppParameters, nullptr);
        EXPECT_EQ(juvtest::Snapshot(dir_.file("data")), before);
        EXPECT_EQ(juvtest::Snapshot(dir_.file("runtime")), privateBefore);
    };
    ASSERT_TRUE(juvtest::KillAtHalt(
        [&](const std::function<void()>& halt) {
            SharedObjects first(ApplyStartLanguage);
            // What the first run has open: a plain body, and a body file of the settings folder.
            juvtest::WriteFile(PrivateTempFolder("bodies") + "__juv__open.txt", juvtest::AsBytes("plain body"));
            juvtest::WriteFile(settingsBody, juvtest::AsBytes("plain body"));
            halt();
        },
        secondStart));
    std::vector<std::string> journal;
    Run run(journal);
    EXPECT_FALSE(std::filesystem::exists(settingsBody)) << "the run that goes on cleans what the killed one left";
    run.End(journal);
}

// A run killed while it wrote a file leaves that output's fresh file beside it: the next start removes
// those of the settings object's folders, and its end those of the certificate stores' folders, which
// grow with the correspondents and which a clean start does not list.
TEST_F(MainFormStartUpTest, WhatKilledWritersLeftGoesAtTheNextStartOrAtItsEnd) {
    InstallInFirstRun();
    std::vector<std::string> settingsFolders, storeFolders;
    {
        std::vector<std::string> journal;
        Run run(journal);
        const TParameters& parameters = run.objects.Parameters();
        settingsFolders = {parameters.GetParametersDir(),
                           std::filesystem::path(parameters.GetLogFile()).parent_path().string() + "/"};
        for (const TCertManager* store : {&run.objects.MasterStore(), &run.objects.AccountStore()})
            storeFolders.insert(storeFolders.end(), {store->GetCertFolder(), store->GetArchiveFolder()});
        run.End(journal);
    }
    for (const auto* folders : {&settingsFolders, &storeFolders})
        for (const std::string& folder : *folders)
            juvtest::WriteFile(folder + ".juvtmp-Ab12Cd", juvtest::AsBytes("partial plaintext"));

    std::vector<std::string> journal;
    {
        Run run(journal);
        for (const std::string& folder : settingsFolders)
            EXPECT_FALSE(std::filesystem::exists(folder + ".juvtmp-Ab12Cd")) << folder;
        run.End(journal);
    }
    // The certificate stores' folders, which a start does not list, at the run's end.
    for (const std::string& folder : storeFolders)
        EXPECT_FALSE(std::filesystem::exists(folder + ".juvtmp-Ab12Cd")) << folder;
}

}  // namespace JUV_TEST_FILE
