// The account dialogs' handlers against the real services: the certificate stores with the local
// authority server, the accounts file, the address book, Dovecot and Postfix for the server tests, and
// local stand-ins for the public mail-server database, the DNS resolver and Thunderbird's profile.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>

#include "DataChecks.h"
#include "UiFakes.h"
#include "crypto/AES.h"
#include "mail/MailFixture.h"
#include "mail/ThunderbirdHome.h"
#include "pki/StoreFiles.h"
#include "platform/MailPeers.h"
#include "platform/MailTestServer.h"
#include "services/ErrorManagement.h"
#include "services/Language.h"
#include "support/LookupPeers.h"
#include "support/RaisedText.h"
#include "testing/RecordingAddAccountView.h"
#include "testing/SqliteFlushes.h"
#include "ui/presenters/AddAccountPresenter.h"
#include "ui/presenters/DeleteAccountPresenter.h"
#include "ui/presenters/MainFormPresenter.h"
#include "ui/presenters/ModifyAccountPresenter.h"

namespace JUV_TEST_FILE {

using namespace juv;
using namespace storetest;
using juvtest::MailPeers;
using juvtest::RaisedText;
using namespace std::chrono_literals;

namespace {

// The peers may take seconds to answer on a loaded machine; the program's own limits are MailTimeouts{}.
const MailTimeouts kPatient{20s, 20s};
// A port nothing listens on: the connection is refused at once.
const std::string kClosedPort = "1";
const std::string kKeyPassword = "clé du fichier";

// The import box as the user would fill it: the certificate and key files of an identity made for the
// address, imported into the real store, and the contact added; or cancelled.
class FileImport : public OwnCertificateImport {
public:
    FileImport(TCertManager& store, TAddressBook& book, TParameters& parameters)
        : store_(store), book_(book), parameters_(parameters) {}

    bool ImportOwnCertificate(const std::string& address) override {
        asked.push_back(address);
        if (cancel) return false;
        EXPECT_EQ(store_.ImportOwnCertificate(certificateFile, keyFile, kKeyPassword, kPassword, address,
                                              parameters_.GetSalt()),
                  0)
            << store_.GetErrorMessage();
        book_.AddContact(TContact(address, "Jeanne Martin", true));
        return true;
    }

    bool cancel = false;
    std::string certificateFile, keyFile;
    std::vector<std::string> asked;

private:
    TCertManager& store_;
    TAddressBook& book_;
    TParameters& parameters_;
};

std::string AutoconfigXml(const std::string& imapHost, const std::string& imapPort, const std::string& smtpHost,
                          const std::string& smtpPort) {
    std::string xml = "<?xml version=\"1.0\"?>\n<clientConfig version=\"1.1\"><emailProvider id=\"p\">";
    if (!imapHost.empty())
        xml += "<incomingServer type=\"imap\"><hostname>" + imapHost + "</hostname><port>" + imapPort +
               "</port><socketType>STARTTLS</socketType><username>%EMAILADDRESS%</username></incomingServer>";
    if (!smtpHost.empty())
        xml += "<outgoingServer type=\"smtp\"><hostname>" + smtpHost + "</hostname><port>" + smtpPort +
               "</port><socketType>STARTTLS</socketType><username>%EMAILADDRESS%</username></outgoingServer>";
    return xml + "</emailProvider></clientConfig>\n";
}

class AccountDialogsTest : public mailtest::MailTest {
protected:
    // The domains the database stand-in knows: the peers', one without an SMTP server, and gmail.com
    // (on a server that asks for a log-in through the provider's web page).
    static void SetUpTestSuite() {
        StoreTest::SetUpTestSuite();
        // Read once: reading them points JUV_CA_FILE at their CA alone.
        peers_ = std::make_unique<MailPeers>(MailPeers::Get());
        const MailPeers& peers = *peers_;
        files_ = std::make_unique<juvtest::TempDir>();
        const std::string imapPort = std::to_string(peers.imapPort);
        const std::string smtpPort = std::to_string(peers.submissionPort);
        refusing_ = std::make_unique<juvtest::MailTestServer>(
            juvtest::RefusingImapLogin(juvtest::kBrowserLogInRefusal));
        // One file for the three test CAs: the authority server's, the peers' and the refusing server's.
        std::ofstream bundle(files_->file("ca.pem"));
        for (const std::string& ca : {tls_->CaFile(), peers.ca, juvtest::TestCertificates::Get().caFile})
            bundle << juvtest::ReadText(ca) << '\n';
        bundle.close();
        const std::vector<std::pair<std::string, std::string>> domains = {
            {"example.test", AutoconfigXml(peers.host, imapPort, peers.host, smtpPort)},
            {"no-smtp.test", AutoconfigXml(peers.host, imapPort, "", "")},
            {"gmail.com", AutoconfigXml("localhost", std::to_string(refusing_->port()), "localhost", "25")},
        };
        std::vector<std::string> routes;
        for (const auto& [domain, xml] : domains) {
            std::ofstream(files_->file(domain + ".xml")) << xml;
            routes.push_back("/v1.1/" + domain + "=200:" + files_->file(domain + ".xml"));
        }
        database_ = std::make_unique<juvtest::AutoconfigPeer>(*tls_, routes);
        resolver_ = std::make_unique<juvtest::DnsPeer>(std::vector<std::string>{});
    }
    static void TearDownTestSuite() {
        resolver_.reset();
        database_.reset();
        files_.reset();
        refusing_.reset();
        StoreTest::TearDownTestSuite();
    }

    AccountDialogsTest()
        : lookups_({{"JUV_ISPDB_URL", database_->Url()},
                    {"JUV_DNS_RESOLVER", resolver_->Address()},
                    {"JUV_CA_FILE", files_->file("ca.pem")},
                    {"HOME", home_.file("home")},
                    {"XDG_CONFIG_HOME", home_.file("config")}}),
          master_(Open("JUVCert")),
          accounts_(Folder(), *master_, *parameters_),
          book_(*parameters_),
          mailClient_(*parameters_),
          services_{*parameters_, accounts_, book_, *store_, mailClient_, client_, kPatient},
          import_(*store_, book_, *parameters_),
          addAccount_(addView_, services_, dialogs_, import_) {
        parameters_->EnsureSalt();
    }

    const MailPeers& Peers() const { return *peers_; }
    // The second page filled with the peers' servers, ready for OK.
    void FillSecondPage(const std::string& address, const std::string& password) {
        const MailPeers& peers = Peers();
        addView_.fields.email = address;
        addView_.fields.password = password;
        addView_.fields.imapServer = peers.host;
        addView_.fields.imapPort = std::to_string(peers.imapPort);
        addView_.fields.smtpServer = peers.host;
        addView_.fields.smtpPort = std::to_string(peers.submissionPort);
    }
    AccountFields FirstPage(const std::string& address, const std::string& password) const {
        return {"Rizo", "Devi", address, password, "", "", "", ""};
    }
    std::string LastLogLine() const { return parameters_->GetLogLines().back(); }
    // An account as it would be stored, with the peers' servers unless told otherwise.
    void AddStoredAccount(const std::string& address, const std::string& password, int32_t imapPort = 0) {
        const MailPeers& peers = Peers();
        ASSERT_EQ(accounts_.AddAccount(std::make_unique<Account>(address, password, kServerTypeImap, peers.host,
                                                                 imapPort != 0 ? imapPort : peers.imapPort, peers.host,
                                                                 peers.submissionPort, DateTime::Now(), 0)),
                  0);
        ASSERT_EQ(accounts_.SaveAccounts(kPassword, parameters_->GetSalt()), 0);
    }
    // The accounts as the file holds them, read by a manager of its own.
    std::vector<std::unique_ptr<Account>> AccountsInFile() {
        AccountManagement reader(Folder(), *master_, *parameters_);
        EXPECT_EQ(reader.LoadAccounts(true, "", kPassword, parameters_->GetSalt()), 0);
        std::vector<std::unique_ptr<Account>> found;
        for (int32_t i = 0; i < reader.GetCount(); ++i)
            found.push_back(std::make_unique<Account>(*reader.GetAccount(i)));
        return found;
    }
    static std::vector<std::string> FileNames(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // One run's objects over the test's data root, opened anew as a later start opens them (and a run
    // killed on the way, in its child), the accounts of the file loaded.
    struct Run {
        explicit Run(AccountDialogsTest& test)
            : master(test.Open("JUVCert")),
              store(test.Open()),
              accounts(test.Folder(), *master, *test.parameters_),
              book(*test.parameters_),
              mailClient(*test.parameters_),
              services{*test.parameters_, accounts, book, *store, mailClient, test.client_, kPatient} {
            EXPECT_EQ(accounts.LoadAccounts(true, "", kPassword, test.parameters_->GetSalt()), 0);
        }
        std::unique_ptr<TCertManager> master;
        std::unique_ptr<TCertManager> store;
        AccountManagement accounts;
        TAddressBook book;
        TEmailBoxManager mailClient;
        AccountServices services;
    };
    static AccountSettings Settings(const std::string& address) {
        return {address, "secret", "imap.example.test", 993, "smtp.example.test", 465};
    }
    // The new account of the address with a generated certificate, as its dialog creates it once the
    // servers passed their tests; the observer told of each step.
    void Create(Run& run, const std::string& address, const AddAccountPresenter::StepObserver& observer = {}) {
        AddAccountPresenter presenter(addView_, run.services, dialogs_, import_);
        presenter.SetStepObserver(observer);
        presenter.CreateAccount(Settings(address), true, "Rizo", "Devi");
    }
    // The account of the address deleted through its dialog; the observer told of each step.
    void Delete(Run& run, const std::string& address, const DeleteAccountPresenter::StepObserver& observer = {}) {
        juvtest::RecordingAccountList view;
        DeleteAccountPresenter presenter(view, run.services, dialogs_);
        presenter.SetStepObserver(observer);
        presenter.FormShow();
        view.selected = static_cast<int>(std::find(view.rows.begin(), view.rows.end(), address) - view.rows.begin());
        presenter.ButtonOKClick();
    }
    size_t TimesInFile(const std::string& address) {
        const auto stored = AccountsInFile();
        return static_cast<size_t>(
            std::count_if(stored.begin(), stored.end(), [&](const auto& a) { return a->GetAddress() == address; }));
    }
    // The store's own rows name its key files, each one and no other, and every key file, archived ones
    // included, opens with the password; nothing is left beside the files.
    void ExpectKeysWhole(TCertManager& store) {
        const std::string folder = store.GetCertFolder();
        EXPECT_EQ(juvtest::OwnRowIds(folder, kTable), juvtest::KeyFileIds(folder));
        for (const std::string& keys : {folder, store.GetArchiveFolder()})
            EXPECT_TRUE(juvtest::KeyFileIds(keys).empty() ||
                        juvtest::KeyFilesOpen(keys, kPassword, parameters_->GetSalt(), *parameters_))
                << keys;
        EXPECT_EQ(juvtest::LeftBeside(GetAppDataRoot()), std::vector<std::string>{});
    }
    // The account of the address once in the file, its contact, its certificate signed by the
    // authority with its key under the password.
    void ExpectAdded(Run& run, const std::string& address) {
        EXPECT_EQ(TimesInFile(address), 1u);
        EXPECT_TRUE(run.book.ContactExists(address));
        const auto certificate = run.store->GetCertificate(run.store->GetOwnIndexByEmail(address));
        ASSERT_NE(certificate, nullptr);
        EXPECT_TRUE(CarriesAuthoritySignature(*certificate));
        EXPECT_TRUE(run.store->OpenOwnKeyPair(kPassword, address, parameters_->GetSalt()));
        ExpectKeysWhole(*run.store);
    }
    // The account of the address nowhere, its certificate of that identifier archived with its key.
    void ExpectDeleted(Run& run, const std::string& address, const std::string& uid) {
        EXPECT_LT(run.accounts.IndexOf(address), 0);
        EXPECT_EQ(TimesInFile(address), 0u);
        EXPECT_FALSE(run.book.ContactExists(address));
        EXPECT_LT(run.store->GetOwnIndexByEmail(address), 0);
        EXPECT_TRUE(std::filesystem::exists(CertificateFilePath(run.store->GetArchiveFolder(), uid)));
        EXPECT_TRUE(std::filesystem::exists(KeyFilePath(run.store->GetArchiveFolder(), uid)));
        ExpectKeysWhole(*run.store);
    }

    inline static std::unique_ptr<juvtest::MailTestServer> refusing_;
    inline static std::unique_ptr<MailPeers> peers_;
    inline static std::unique_ptr<juvtest::TempDir> files_;
    inline static std::unique_ptr<juvtest::AutoconfigPeer> database_;
    inline static std::unique_ptr<juvtest::DnsPeer> resolver_;
    juvtest::TempDir home_;
    juvtest::ScopedEnvironment lookups_;
    std::unique_ptr<TCertManager> master_;
    AccountManagement accounts_;
    TAddressBook book_;
    TEmailBoxManager mailClient_;
    HttpClient client_;
    AccountServices services_;
    juvtest::ScriptedDialogs dialogs_;
    juvtest::RecordingAddAccountView addView_;
    FileImport import_;
    AddAccountPresenter addAccount_;
};

}  // namespace

TEST(AccountPorts, OnlyWholeNumbersOfAPortsRangeAreTaken) {
    const struct {
        const char* text;
        std::optional<int32_t> port;
    } cases[] = {
        {"993", 993},
        {" 993", 993},
        {"1", 1},
        {"65535", 65535},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"0", std::nullopt},
        {"65536", std::nullopt},
        {"-1", std::nullopt},
        {"+25", std::nullopt},
        {"99x", std::nullopt},
        {"993 ", std::nullopt},
        {"2147483648", std::nullopt},
        {" \"993\"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(PortNumber(c.text), c.port) << '"' << c.text << '"';
}

TEST_F(AccountDialogsTest, FirstPageRefusalsComeInOrderAndAreLogged) {
    const struct {
        AccountFields fields;
        int32_t language;
        std::string text;
    } cases[] = {
        {{"", "", "", "", "", "", "", ""}, kLanguageEnglish, "Please enter your name"},
        {{"Rizo", "", "a@example.test", "x", "", "", "", ""}, kLanguageEnglish, "Please enter your first name"},
        {{"Rizo", "Devi", "", "x", "", "", "", ""}, kLanguageEnglish, "Please enter your email address"},
        {{"Rizo", "Devi", "a@example.test", "", "", "", "", ""}, kLanguageEnglish, "Please enter the account password"},
        {{"Rizo", "Devi", "a@example.test", "", "", "", "", ""},
         kLanguageFrench,
         "Entrez le mot de passe de votre compte mail"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CurrentLanguage().SetLanguage(c.language);
        addView_.fields = c.fields;
        EXPECT_EQ(RaisedText([&] { addAccount_.ButtonOK2Click(); }), c.text);
        EXPECT_EQ(LastLogLine(), c.text);
        EXPECT_FALSE(addView_.secondPage);
        EXPECT_EQ(addView_.closed, 0);
    }
    CurrentLanguage().SetLanguage(kLanguageEnglish);
    EXPECT_TRUE(database_->Requests().empty());  // nothing was looked up
}

TEST_F(AccountDialogsTest, SecondPageRefusalsComeInOrder) {
    const struct {
        std::string imapServer, imapPort, smtpServer, smtpPort, text;
    } cases[] = {
        {"", "", "", "", "Please enter the IMAP server address"},
        {"imap.example.test", "", "smtp.example.test", "587", "Please enter the IMAP server address"},
        {"imap.example.test", "993", "", "587", "Please enter the SMTP server address"},
        {"imap.example.test", "993", "smtp.example.test", "", "Please enter the SMTP server address"},
        {"imap.example.test", "99a", "smtp.example.test", "587", "Please enter a number for the port"},
        {"imap.example.test", "993", "smtp.example.test", "five", "Please enter a number for the port"},
        {"imap.example.test", "993", "smtp.example.test", "70000", "Please enter a number for the port"},
        {"imap.example.test", "0", "smtp.example.test", "587", "Please enter a number for the port"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.imapPort + " " + c.smtpPort + ": " + c.text);
        addView_.fields = {"", "", "a@example.test", "x", c.imapServer, c.imapPort, c.smtpServer, c.smtpPort};
        EXPECT_EQ(RaisedText([&] { addAccount_.ButtonOK1Click(); }), c.text);
        EXPECT_EQ(LastLogLine(), c.text);
    }
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_EQ(addView_.closed, 0);
}

TEST_F(AccountDialogsTest, AFailedTestOpensTheSecondPageFilledWithTheFoundServers) {
    const MailPeers& peers = Peers();
    const struct {
        std::string imapPort, smtpPort, text;
    } cases[] = {
        {kClosedPort, std::to_string(peers.submissionPort),
         "Could not connect to imap server, please check your connection details"},
        {std::to_string(peers.imapPort), kClosedPort,
         "Could not connect to smtp server, please check your connection details"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The database gives the peers' domain a closed port.
        const juvtest::TempDir dir;
        std::ofstream(dir.file("answer.xml")) << AutoconfigXml(peers.host, c.imapPort, peers.host, c.smtpPort);
        const juvtest::AutoconfigPeer database(*tls_, {"/v1.1/example.test=200:" + dir.file("answer.xml")});
        const juvtest::ScopedEnvironment use({{"JUV_ISPDB_URL", database.Url()}});
        addView_.fields = FirstPage(peers.alice, peers.alicePassword);
        addView_.firstPageOK = true;
        addView_.secondPage = false;
        EXPECT_EQ(RaisedText([&] { addAccount_.ButtonOK2Click(); }), c.text);
        EXPECT_EQ(LastLogLine(), c.text);
        EXPECT_TRUE(addView_.secondPage);
        EXPECT_FALSE(addView_.firstPageOK);
        EXPECT_EQ(addView_.fields.imapServer, peers.host);
        EXPECT_EQ(addView_.fields.imapPort, c.imapPort);
        EXPECT_EQ(addView_.fields.smtpServer, peers.host);
        EXPECT_EQ(addView_.fields.smtpPort, c.smtpPort);
        EXPECT_EQ(addView_.fields.lastName, "Rizo");  // what was typed stays
    }
    EXPECT_EQ(accounts_.GetCount(), 0);
    EXPECT_EQ(store_->GetCount(), 0);

    // Shown again: the first page with its OK, the edits as they were left.
    const AccountFields left = addView_.fields;
    addAccount_.FormShow();
    EXPECT_FALSE(addView_.secondPage);
    EXPECT_TRUE(addView_.firstPageOK);
    EXPECT_TRUE(addView_.generate);
    EXPECT_EQ(addView_.fields.email, left.email);
    EXPECT_EQ(addView_.fields.smtpPort, left.smtpPort);
    EXPECT_EQ(addView_.texts.moreInfo2, "So, please give us some other information about your email account");
}

TEST_F(AccountDialogsTest, WithoutCompleteSettingsTheSecondPageOpensWithWhatIsKnown) {
    const MailPeers& peers = Peers();
    const auto run = [&](const std::string& address) {
        addView_.fields = FirstPage(address, "secret");
        addView_.fields.smtpServer = "typed.example.test";
        addView_.secondPage = false;
        EXPECT_EQ(RaisedText([&] { addAccount_.ButtonOK2Click(); }), "");
        EXPECT_TRUE(addView_.secondPage);
        EXPECT_TRUE(addView_.firstPageOK);
        EXPECT_EQ(addView_.closed, 0);
    };
    {
        SCOPED_TRACE("the database gives no SMTP server");
        run("alice@no-smtp.test");
        EXPECT_EQ(addView_.fields.imapServer, peers.host);
        EXPECT_EQ(addView_.fields.imapPort, std::to_string(peers.imapPort));
        EXPECT_EQ(addView_.fields.smtpServer, "");
        EXPECT_EQ(addView_.fields.smtpPort, "");
    }
    {
        SCOPED_TRACE("nobody knows the address: the edits stay as typed");
        run("alice@unknown.test");
        EXPECT_EQ(addView_.fields.imapServer, "");
        EXPECT_EQ(addView_.fields.smtpServer, "typed.example.test");
    }
    {
        SCOPED_TRACE("Thunderbird holds the address, with a port that is not a number");
        mailtest::ThunderbirdHome home;
        home.SetMailHandler("thunderbird.desktop");
        home.WritePrefs({"user_pref(\"mail.accountmanager.accounts\", \"account1\");",
                         "user_pref(\"mail.identity.id1.useremail\", \"carol@elsewhere.test\");",
                         "user_pref(\"mail.server.server1.hostname\", \"imap.elsewhere.test\");",
                         "user_pref(\"mail.server.server1.userName\", \"carol@elsewhere.test\");",
                         "user_pref(\"mail.server.server1.port\", \"993a\");",
                         "user_pref(\"mail.server.server1.type\", \"imap\");",
                         "user_pref(\"mail.smtpserver.smtp1.hostname\", \"smtp.elsewhere.test\");",
                         "user_pref(\"mail.smtpserver.smtp1.port\", 465);"});
        run("carol@elsewhere.test");
        EXPECT_EQ(addView_.fields.imapServer, "imap.elsewhere.test");
        EXPECT_EQ(addView_.fields.imapPort, " \"993a\"");
        EXPECT_EQ(addView_.fields.smtpServer, "smtp.elsewhere.test");
        EXPECT_EQ(addView_.fields.smtpPort, " 465");
    }
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_EQ(accounts_.GetCount(), 0);
}

TEST_F(AccountDialogsTest, TheProvidersBrowserLogInRefusal) {
    const std::string english = "Please allow less secure app here: https://myaccount.google.com/lesssecureapps";
    const std::string french =
        "Accepter les applications moins sécurisées ici : https://myaccount.google.com/lesssecureapps";
    for (const int32_t language : {kLanguageEnglish, kLanguageFrench}) {
        SCOPED_TRACE(language);
        CurrentLanguage().SetLanguage(language);
        // First page: raised in the language, the second page stays hidden and its OK enabled.
        addView_.fields = FirstPage("someone@gmail.com", "secret");
        EXPECT_EQ(RaisedText([&] { addAccount_.ButtonOK2Click(); }), language == kLanguageEnglish ? english : french);
        EXPECT_FALSE(addView_.secondPage);
        EXPECT_TRUE(addView_.firstPageOK);
        // Second page: a message, in English whatever the language.
        addView_.fields.imapServer = "localhost";
        addView_.fields.imapPort = std::to_string(refusing_->port());
        addView_.fields.smtpServer = "localhost";
        addView_.fields.smtpPort = "25";
        dialogs_.messages.clear();
        EXPECT_EQ(RaisedText([&] { addAccount_.ButtonOK1Click(); }), "");
        EXPECT_EQ(dialogs_.messages, std::vector<std::string>{english});
    }
    CurrentLanguage().SetLanguage(kLanguageEnglish);
    EXPECT_EQ(addView_.closed, 0);
    EXPECT_EQ(accounts_.GetCount(), 0);
}

TEST_F(AccountDialogsTest, AddingAnAccountEndToEnd) {
    const MailPeers& peers = Peers();
    addView_.fields = FirstPage(peers.alice, peers.alicePassword);
    const size_t mark = LogMark();
    ASSERT_EQ(RaisedText([&] { addAccount_.ButtonOK2Click(); }), "");
    const auto traces = TracesFrom(mark);
    EXPECT_NE(std::find(traces.begin(), traces.end(), "Start 25"), traces.end());
    EXPECT_EQ(traces.back(), "End 25");

    // The certificate: own, for the address, signed by the authority through the root.
    const int32_t index = store_->GetOwnIndexByEmail(peers.alice);
    ASSERT_GE(index, 0);
    const auto certificate = store_->GetCertificate(index);
    ASSERT_NE(certificate, nullptr);
    EXPECT_TRUE(CarriesAuthoritySignature(*certificate));
    EXPECT_EQ(store_->CheckCertificate(index), 0);
    EXPECT_EQ(certificate->GetInfoCert().GetLastName(), "Rizo");
    // The account, in the encrypted file as in the list, and current.
    const auto stored = AccountsInFile();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->GetAddress(), peers.alice);
    EXPECT_EQ(stored[0]->GetPassword(), peers.alicePassword);
    EXPECT_EQ(stored[0]->GetServerType(), kServerTypeImap);
    EXPECT_EQ(stored[0]->GetIMAPServer(), peers.host);
    EXPECT_EQ(stored[0]->GetIMAPPort(), peers.imapPort);
    EXPECT_EQ(stored[0]->GetSMTPServer(), peers.host);
    EXPECT_EQ(stored[0]->GetSMTPPort(), peers.submissionPort);
    EXPECT_EQ(accounts_.GetCurrentAddress(), peers.alice);
    // The contact: first name, one blank, last name.
    const auto contact = book_.GetContact(0);
    ASSERT_NE(contact, nullptr);
    EXPECT_EQ(contact->GetEmailAddress(), peers.alice);
    EXPECT_EQ(contact->GetName(), "Devi Rizo");
    EXPECT_TRUE(contact->GetHasCertificate());
    // The dialog emptied and closed.
    EXPECT_EQ(addView_.fields.email, "");
    EXPECT_EQ(addView_.fields.password, "");
    EXPECT_EQ(addView_.closed, 1);
}

TEST_F(AccountDialogsTest, CancellingTheServerTestAddsNothingAndLeavesTheDialogUsable) {
    // A server that takes the connection and never says a word: with a minute's time-outs only the
    // cancel ends the test.
    juvtest::MailTestServer silent(juvtest::MailTestServer::Silent());
    AccountServices patient = services_;
    patient.timeouts = {60s, 60s};
    AddAccountPresenter presenter(addView_, patient, dialogs_, import_);
    FillSecondPage("devi@example.test", "secret");
    addView_.fields.imapServer = "localhost";
    addView_.fields.imapPort = std::to_string(silent.port());
    auto click = std::async(std::launch::async, [&] { return RaisedText([&] { presenter.ButtonOK1Click(); }); });
    silent.WaitForClient();
    addView_.waiting.Cancel();
    EXPECT_EQ(click.get(), "");
    EXPECT_EQ(dialogs_.messages, std::vector<std::string>{});
    EXPECT_EQ(addView_.closed, 0);
    EXPECT_EQ(accounts_.GetCount(), 0);
    EXPECT_LT(store_->GetOwnIndexByEmail("devi@example.test"), 0);
    EXPECT_EQ(addView_.fields.email, "devi@example.test");

    // The next OK tests again and answers as ever.
    addView_.fields.imapPort = kClosedPort;
    EXPECT_EQ(RaisedText([&] { presenter.ButtonOK1Click(); }), "");
    EXPECT_EQ(dialogs_.messages, std::vector<std::string>{CurrentLanguage().Get(Text::imapConnectFailed)});
    EXPECT_EQ(accounts_.GetCount(), 0);
}

TEST_F(AccountDialogsTest, CancellingTheServerLookupLeavesTheFirstPage) {
    // The mail-server database takes the connection and never answers.
    juvtest::MailTestServer silent(juvtest::MailTestServer::Silent());
    const juvtest::ScopedEnvironment database(
        {{"JUV_ISPDB_URL", "https://localhost:" + std::to_string(silent.port()) + "/"}});
    addView_.fields = FirstPage("devi@example.test", "secret");
    auto click = std::async(std::launch::async, [&] { return RaisedText([&] { addAccount_.ButtonOK2Click(); }); });
    silent.WaitForClient();
    addView_.waiting.Cancel();
    EXPECT_EQ(click.get(), "");
    EXPECT_FALSE(addView_.secondPage);
    EXPECT_TRUE(addView_.firstPageOK);
    EXPECT_EQ(addView_.closed, 0);
    EXPECT_EQ(accounts_.GetCount(), 0);
    EXPECT_EQ(addView_.fields.email, "devi@example.test");
}

TEST_F(AccountDialogsTest, AnAddressThatIsAlreadyAnAccountIsRefusedBeforeAnyCertificate) {
    const MailPeers& peers = Peers();
    AddStoredAccount(peers.alice, peers.alicePassword);
    const std::vector<std::string> files = FileNames(store_->GetCertFolder());
    addView_.fields = FirstPage(peers.alice, peers.alicePassword);
    FillSecondPage(peers.alice, peers.alicePassword);
    EXPECT_EQ(RaisedText([&] { addAccount_.ButtonOK1Click(); }), GetErrorText(kAccountExists));
    EXPECT_EQ(store_->GetCount(), 0);
    EXPECT_EQ(FileNames(store_->GetCertFolder()), files);
    EXPECT_EQ(book_.GetCount(), 0);
    EXPECT_EQ(addView_.closed, 0);
}

TEST_F(AccountDialogsTest, AFailingStepIsShownAndLeavesNoAccount) {
    const MailPeers& peers = Peers();
    const std::string longName(300, 'R');
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string lastName;
        std::string text;
    };
    // The authority signs, but another certificate than the one sent, which the store does not hold.
    Identity other = MakeIdentity("someone@else.test");
    SignByAuthority(other);
    const std::string otherSigned = other.cert->ToString(true);
    // Each failure stays for the cases after it, which fail at an earlier step. Whatever the addition
    // made goes again: the account, the contact, and the certificate, to the archive.
    const std::vector<Case> cases = {
        {"the store refuses the names", [] {}, longName, GetErrorText(-11213)},
        {"the accounts file cannot be written",
         [&] { std::filesystem::create_directory(Folder() + std::string(kAccountsFileName)); }, "Rizo",
         GetErrorText(kAESFileFailed)},
        {"the address book fails",
         [&] { juvtest::RunSqlite3(GetAppDataRoot() + "/JUV/AddressBook/addressbook.db", "DROP TABLE addressbook;"); },
         "Rizo", GetErrorText(kAddressBookQueryError)},
        {"the authority answers with another certificate",
         [&] { setenv("JUV_MAKER_URL", Answering(otherSigned).c_str(), 1); }, "Rizo", GetErrorText(kStoreNotFound)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        addView_.fields = FirstPage(peers.alice, peers.alicePassword);
        addView_.fields.lastName = c.lastName;
        FillSecondPage(peers.alice, peers.alicePassword);
        const size_t mark = LogMark();
        EXPECT_EQ(RaisedText([&] { addAccount_.ButtonOK1Click(); }), c.text);
        const std::vector<std::string> logged = parameters_->GetLogLines();
        EXPECT_NE(std::find(logged.begin() + static_cast<std::ptrdiff_t>(mark), logged.end(), c.text), logged.end());
        EXPECT_EQ(accounts_.GetCount(), 0);
        EXPECT_EQ(addView_.closed, 0);
        EXPECT_EQ(addView_.fields.email, peers.alice);
        EXPECT_LT(store_->GetOwnIndexByEmail(peers.alice), 0);
        EXPECT_FALSE(book_.ContactExists(peers.alice));
    }
    EXPECT_TRUE(std::filesystem::is_directory(Folder() + std::string(kAccountsFileName)));
    EXPECT_EQ(book_.GetCount(), -1);
}

TEST_F(AccountDialogsTest, ImportingTheOwnCertificateOrCancelling) {
    const MailPeers& peers = Peers();
    const Identity id = MakeIdentity(peers.bob);
    const juvtest::TempDir files;
    ASSERT_EQ(id.cert->SaveToFile(CertificateFilePath(files.path().string() + "/", id.Uid())), 0);
    WriteKeyFile(files.path().string() + "/", id, kKeyPassword);
    import_.certificateFile = CertificateFilePath(files.path().string() + "/", id.Uid());
    import_.keyFile = KeyFilePath(files.path().string() + "/", id.Uid());

    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "imported");
        import_.cancel = cancel;
        addView_.generate = false;
        addView_.fields = FirstPage(peers.bob, peers.bobPassword);
        FillSecondPage(peers.bob, peers.bobPassword);
        ASSERT_EQ(RaisedText([&] { addAccount_.ButtonOK1Click(); }), "");
        EXPECT_EQ(addView_.fields.email, "");  // closed and emptied either way
        EXPECT_EQ(accounts_.GetCount(), cancel ? 0 : 1);
    }
    EXPECT_EQ(import_.asked, (std::vector<std::string>{peers.bob, peers.bob}));
    EXPECT_EQ(addView_.closed, 2);
    EXPECT_EQ(store_->GetUID(store_->GetOwnIndexByEmail(peers.bob)), id.Uid());
    const auto stored = AccountsInFile();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->GetAddress(), peers.bob);
    EXPECT_EQ(accounts_.GetCurrentAddress(), peers.bob);
    EXPECT_EQ(book_.GetCount(), 1);  // the box's entry alone
}

TEST_F(AccountDialogsTest, ModifyingTestsTheServersAndKeepsThePasswordInTheAccounts) {
    const MailPeers& peers = Peers();
    AddStoredAccount(peers.alice, peers.alicePassword, /*imapPort=*/1);
    juvtest::RecordingDialogHost host;
    juvtest::RecordingAccountList listView;
    ModifyAccountPresenter modify(listView, *parameters_, accounts_, addAccount_, host);
    modify.FormShow();
    EXPECT_EQ(listView.rows, std::vector<std::string>{peers.alice});
    EXPECT_EQ(listView.texts, (std::vector<std::string>{"Edit an account", "Which account do you want to edit?"}));

    // No row: the dialog closes and nothing is loaded.
    modify.ButtonOKClick();
    EXPECT_EQ(listView.closed, 1);
    EXPECT_TRUE(host.shown.empty());

    addView_.fields = {"Old", "Name", "", "typed before", "", "", "", ""};
    listView.selected = 0;
    modify.ButtonOKClick();
    EXPECT_EQ(host.shown, std::vector<Dialog>{Dialog::AddAccount});
    EXPECT_EQ(addAccount_.addMode, kModifyMode);
    EXPECT_EQ(addView_.fields.email, peers.alice);
    EXPECT_TRUE(addView_.emailReadOnly);
    EXPECT_EQ(addView_.fields.password, "");  // never copied into a widget
    EXPECT_EQ(addView_.fields.imapServer, peers.host);
    EXPECT_EQ(addView_.fields.imapPort, "1");
    EXPECT_EQ(addView_.fields.smtpPort, std::to_string(peers.submissionPort));

    // The loaded servers are tested before anything is saved.
    addAccount_.FormShow();
    addView_.fields.lastName.clear();
    addView_.fields.firstName.clear();
    EXPECT_EQ(RaisedText([&] { addAccount_.ButtonOK1Click(); }), "");
    EXPECT_EQ(dialogs_.messages,
              std::vector<std::string>{"Could not connect to imap server, please check your connection details"});
    EXPECT_EQ(AccountsInFile()[0]->GetIMAPPort(), 1);

    // Right servers, no password typed and no names: the stored password logs in, the change is saved.
    addView_.fields.imapPort = std::to_string(peers.imapPort);
    const size_t mark = LogMark();
    ASSERT_EQ(RaisedText([&] { addAccount_.ButtonOK1Click(); }), "");
    EXPECT_EQ(TracesFrom(mark).back(), "End 26");
    const auto stored = AccountsInFile();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->GetIMAPPort(), peers.imapPort);
    EXPECT_EQ(stored[0]->GetPassword(), peers.alicePassword);
    EXPECT_EQ(accounts_.GetCurrentAddress(), peers.alice);
    EXPECT_FALSE(addView_.emailReadOnly);
    EXPECT_EQ(store_->GetCount(), 0);  // no certificate made or touched

    // The first page in modify mode needs no names either, and tests what the database gives.
    listView.selected = 0;
    modify.ButtonOKClick();
    addAccount_.FormShow();
    EXPECT_EQ(RaisedText([&] { addAccount_.ButtonOK2Click(); }), "");
    EXPECT_EQ(addView_.closed, 2);
    EXPECT_EQ(accounts_.GetCount(), 1);

    // Shown for adding after a modify left its address: the edits are emptied and editable again.
    modify.ButtonOKClick();
    listView.selected = 0;
    modify.ButtonOKClick();
    addAccount_.addMode = kAddMode;
    addAccount_.FormShow();
    EXPECT_FALSE(addView_.emailReadOnly);
    EXPECT_EQ(addView_.fields.email, "");
    EXPECT_EQ(addView_.fields.imapServer, "");
}

TEST_F(AccountDialogsTest, DeletingArchivesTheCertificateAndRemovesContactAndAccount) {
    const MailPeers& peers = Peers();
    const std::string uid = Person(peers.alice);
    AddStoredAccount(peers.alice, peers.alicePassword);
    AddStoredAccount(peers.bob, peers.bobPassword);
    book_.AddContact(TContact(peers.alice, "Jeanne Martin", true));
    juvtest::RecordingAccountList listView;
    DeleteAccountPresenter remove(listView, services_, dialogs_);
    remove.FormShow();
    EXPECT_EQ(listView.rows, (std::vector<std::string>{peers.alice, peers.bob}));
    EXPECT_EQ(listView.texts, (std::vector<std::string>{"Delete an account", "Which account do you want to delete?"}));

    // No row selected: nothing deleted, no message.
    remove.ButtonOKClick();
    EXPECT_EQ(listView.closed, 1);
    EXPECT_EQ(accounts_.GetCount(), 2);
    EXPECT_TRUE(dialogs_.messages.empty());

    // The current account goes: the first one left becomes current.
    accounts_.SetCurrentAccount(peers.alice);
    listView.selected = 0;
    const size_t mark = LogMark();
    ASSERT_EQ(RaisedText([&] { remove.ButtonOKClick(); }), "");
    EXPECT_EQ(TracesFrom(mark).back(), "End 91");
    EXPECT_EQ(accounts_.GetCurrentAddress(), peers.bob);
    EXPECT_EQ(dialogs_.messages, std::vector<std::string>{"Your account has been correctly deleted"});
    EXPECT_EQ(store_->GetOwnIndexByEmail(peers.alice), -1);
    EXPECT_TRUE(std::filesystem::exists(CertificateFilePath(store_->GetArchiveFolder(), uid)));
    EXPECT_TRUE(std::filesystem::exists(KeyFilePath(store_->GetArchiveFolder(), uid)));
    EXPECT_FALSE(std::filesystem::exists(KeyFilePath(store_->GetCertFolder(), uid)));
    EXPECT_FALSE(book_.ContactExists(peers.alice));
    const auto stored = AccountsInFile();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->GetAddress(), peers.bob);
    EXPECT_EQ(listView.closed, 2);

    // Bob's certificate is gone already (a deletion cut short): his account goes all the same.
    remove.FormShow();
    listView.selected = 0;
    ASSERT_EQ(RaisedText([&] { remove.ButtonOKClick(); }), "");
    EXPECT_EQ(accounts_.GetCount(), 0);
    EXPECT_EQ(AccountsInFile().size(), 0u);
    EXPECT_EQ(accounts_.GetCurrentAddress(), "");
}

// An accounts file that cannot be written keeps the account in the list, as in the file; deleting it
// again, once the file can be written, finishes the deletion.
TEST_F(AccountDialogsTest, ADeletionWhoseAccountsFileCannotBeWrittenKeepsTheAccountListed) {
    Run run(*this);
    const std::string address = "unsaved@example.test";
    Create(run, address);
    const std::string uid = run.store->GetUID(run.store->GetOwnIndexByEmail(address));
    const std::string file = Folder() + std::string(kAccountsFileName);
    const juvtest::Bytes saved = juvtest::ReadFile(file);
    EXPECT_EQ(RaisedText([&] {
                  Delete(run, address, [&](DeleteAccountStep done) {
                      if (done != DeleteAccountStep::ContactDeleted) return;
                      std::filesystem::remove(file);
                      std::filesystem::create_directory(file);
                  });
              }),
              GetErrorText(kAESFileFailed));
    EXPECT_GE(run.accounts.IndexOf(address), 0);
    std::filesystem::remove(file);
    juvtest::WriteFile(file, saved);
    EXPECT_EQ(TimesInFile(address), 1u);
    EXPECT_EQ(RaisedText([&] { Delete(run, address); }), "");
    ExpectDeleted(run, address, uid);
}

// An addition killed after any step, once or twice: at the next start, adding the address again takes
// over what was left (a certificate, signed or not, that no account holds goes to the archive), or is
// refused when the accounts file was written. Either way the account is there once, with its contact
// and a signed certificate, and its key, like every other one, opens with the password.
TEST_F(AccountDialogsTest, AnAdditionKilledAtAnyStepIsTakenOverByAddingTheAddressAgain) {
    const std::vector<std::vector<AddAccountStep>> cases = {
        {AddAccountStep::CertificateCreated},
        {AddAccountStep::CertificateSigned},
        {AddAccountStep::ContactAdded},
        {AddAccountStep::AccountsSaved},
        // The second try killed too: once it archived what the first left, or at the same step.
        {AddAccountStep::CertificateSigned, AddAccountStep::LeftoverArchived},
        {AddAccountStep::CertificateSigned, AddAccountStep::CertificateSigned},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string address = "killed" + std::to_string(i) + "@example.test";
        SCOPED_TRACE(address);
        for (const AddAccountStep step : cases[i]) {
            ASSERT_TRUE(juvtest::KillAtHalt([&](const std::function<void()>& halt) {
                Run run(*this);
                Create(run, address, [&](AddAccountStep done) {
                    if (done == step) halt();
                });
            }));
        }
        Run next(*this);
        const bool saved = cases[i].back() == AddAccountStep::AccountsSaved;
        EXPECT_EQ(RaisedText([&] { Create(next, address); }), saved ? GetErrorText(kAccountExists) : "");
        ExpectAdded(next, address);
    }
}

// A deletion killed after any step leaves the account listed until the accounts file is written: at
// the next start, deleting it again, its certificate already archived or not, finishes it.
TEST_F(AccountDialogsTest, ADeletionKilledAtAnyStepIsFinishedByDeletingAgain) {
    const std::string kept = "kept@example.test";
    {
        Run run(*this);
        Create(run, kept);
    }
    const DeleteAccountStep cases[] = {DeleteAccountStep::CertificateArchived, DeleteAccountStep::ContactDeleted,
                                       DeleteAccountStep::AccountsSaved};
    for (const DeleteAccountStep step : cases) {
        const std::string address = "deleted" + std::to_string(static_cast<int>(step)) + "@example.test";
        SCOPED_TRACE(address);
        std::string uid;
        {
            Run run(*this);
            Create(run, address);
            uid = run.store->GetUID(run.store->GetOwnIndexByEmail(address));
        }
        ASSERT_TRUE(juvtest::KillAtHalt([&](const std::function<void()>& halt) {
            Run run(*this);
            Delete(run, address, [&](DeleteAccountStep done) {
                if (done == step) halt();
            });
        }));
        Run next(*this);
        const bool listed = next.accounts.IndexOf(address) >= 0;
        EXPECT_EQ(listed, step != DeleteAccountStep::AccountsSaved);
        dialogs_.messages.clear();
        if (listed) EXPECT_EQ(RaisedText([&] { Delete(next, address); }), "");
        EXPECT_EQ(dialogs_.messages.size(), listed ? 1u : 0u);
        ExpectDeleted(next, address, uid);
        ExpectAdded(next, kept);
    }
}

// Where an addition commits (the certificate's row, the signed certificate's row, the contact's row),
// a COMMIT that fails takes back all it made; adding the address again then works. A deletion whose
// contact's COMMIT fails keeps the account listed, its certificate archived, and deleting it again
// finishes it.
TEST_F(AccountDialogsTest, ACommitThatFailsLeavesAStateTheRepeatedActionFinishes) {
    juvtest::SqliteFlushes& flushes = juvtest::SqliteFlushes::Start();
    const std::string certificates = "/MailsCert/certificateslist.db-journal";
    const std::string contacts = "/AddressBook/addressbook.db-journal";
    // The first flush of the file's commit fails once the step is done.
    bool armed = false;
    bool failed = false;
    const auto failAfter = [&](const std::string& suffix) {
        armed = false;
        failed = false;
        flushes.SetFailure([&, suffix](const std::string& path) {
            if (!armed || failed || !path.ends_with(suffix)) return false;
            return failed = true;
        });
    };
    const struct {
        const char* what;
        AddAccountStep armedAfter;
        std::string file;
    } additions[] = {
        {"the certificate's row", AddAccountStep::LeftoverArchived, certificates},
        {"the signed certificate's row", AddAccountStep::CertificateCreated, certificates},
        {"the contact's row", AddAccountStep::CertificateSigned, contacts},
    };
    for (const auto& c : additions) {
        SCOPED_TRACE(c.what);
        const std::string address = "commit" + std::to_string(&c - additions) + "@example.test";
        Run run(*this);  // its connections through the flushes' layer
        failAfter(c.file);
        EXPECT_EQ(RaisedText([&] {
                      Create(run, address, [&](AddAccountStep done) { armed = armed || done == c.armedAfter; });
                  }),
                  GetErrorText(kStoreQuery));
        flushes.SetFailure({});
        EXPECT_TRUE(failed);
        EXPECT_LT(run.accounts.IndexOf(address), 0);
        EXPECT_EQ(TimesInFile(address), 0u);
        EXPECT_FALSE(run.book.ContactExists(address));
        EXPECT_LT(run.store->GetOwnIndexByEmail(address), 0);
        ExpectKeysWhole(*run.store);
        EXPECT_EQ(RaisedText([&] { Create(run, address); }), "");
        ExpectAdded(run, address);
    }

    Run run(*this);
    const std::string address = "commit@example.test";
    Create(run, address);
    const std::string uid = run.store->GetUID(run.store->GetOwnIndexByEmail(address));
    failAfter(contacts);
    EXPECT_EQ(RaisedText([&] {
                  Delete(run, address, [&](DeleteAccountStep done) {
                      armed = armed || done == DeleteAccountStep::CertificateArchived;
                  });
              }),
              GetErrorText(kAddressBookQueryError));
    flushes.SetFailure({});
    EXPECT_TRUE(failed);
    EXPECT_GE(run.accounts.IndexOf(address), 0);
    EXPECT_EQ(TimesInFile(address), 1u);
    EXPECT_EQ(RaisedText([&] { Delete(run, address); }), "");
    ExpectDeleted(run, address, uid);
}

TEST_F(AccountDialogsTest, SideMenuAccountEntries) {
    juvtest::RecordingDialogHost host;
    juvtest::RecordingShell shell;
    // The journal of the dialogs shown and of the tree refilled, in order.
    std::vector<std::string> journal;
    struct JournalView : MainFormView {
        explicit JournalView(std::vector<std::string>& journal) : journal_(journal) {}
        void ScaleMenu() override {}
        void ApplyLanguageTexts() override {}
        bool IsSideMenuOpen() const override { return false; }
        void SetSideMenuOpen(bool) override {}
        void FillAccountsTree() override { journal_.push_back("tree"); }
        void SetProgress(int) override {}
        std::vector<std::string>& journal_;
    } view(journal);
    for (const auto& [dialog, name] :
         {std::pair{Dialog::AddAccount, "add"}, {Dialog::ModifyAccount, "modify"}, {Dialog::DeleteAccount, "delete"}})
        host.onShow[dialog] = [&journal, name = std::string(name)] { journal.push_back(name); };
    MainFormPresenter menu(view, host, shell, dialogs_, *parameters_);
    menu.SetAccountDialogs(addAccount_, accounts_);

    // With no account, adding still opens its dialog (for adding, whatever a modify left); the others
    // refuse and leave the tree.
    addAccount_.addMode = kModifyMode;
    EXPECT_EQ(RaisedText([&] { menu.actEditAccountExecute(); }), "You have not set up an email account");
    EXPECT_EQ(RaisedText([&] { menu.actDeleteAccountExecute(); }), "You have not set up an email account");
    EXPECT_TRUE(journal.empty());
    menu.actAddAccountExecute();
    EXPECT_EQ(host.shown, std::vector<Dialog>{Dialog::AddAccount});
    EXPECT_EQ(addAccount_.addMode, kAddMode);

    // Every dialog that may change the accounts is followed by the tree refilled.
    AddStoredAccount(Peers().alice, Peers().alicePassword);
    menu.actEditAccountExecute();
    menu.actDeleteAccountExecute();
    EXPECT_EQ(host.shown, (std::vector<Dialog>{Dialog::AddAccount, Dialog::ModifyAccount, Dialog::DeleteAccount}));
    EXPECT_EQ(journal, (std::vector<std::string>{"add", "tree", "modify", "tree", "delete", "tree"}));
}

}  // namespace JUV_TEST_FILE
