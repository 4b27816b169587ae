/*
 * Exercises the account list kept by AccountManagement: which accounts it takes, refuses or
 * reports, how the current account is chosen from a text, and how the list is saved to and loaded
 * from its encrypted file. Every manager comes from the fixture, built over the parameters folder
 * and the certificate opened as JUVCert. The file is checked against outside tools: python's
 * PBKDF2, through an oracle script, for the key, and the openssl command line for AES-256-CBC over
 * a file laid out as a 16-byte IV followed by the ciphertext. Other tests cover the memory that
 * passwords leave behind, damaged files, immediate and staged password changes, and a disk too
 * full to write.
 */
#include "mail/AccountManagement.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "crypto/AES.h"
#include "pki/StoreFixture.h"
#include "platform/Exception.h"
#include "services/ErrorManagement.h"
#include "support/ProcessMemory.h"

namespace JUV_TEST_FILE {

using namespace juv;
using namespace storetest;
namespace fs = std::filesystem;

namespace {

// The master password used for every save and load; openssl is given the key the oracle derives
// from it.
const std::string kAccountsPassword = "mot de passe";

// The defaults give a storable account (type 0, incoming port 993, SMTP port 465), so each test
// changes only the one argument it is about.
std::unique_ptr<Account> Make(const std::string& address, int32_t type = 0, int32_t incomingPort = 993,
                              int32_t smtpPort = 465, const std::string& password = "secret") {
    return std::make_unique<Account>(address, password, type, "imap.example.org", incomingPort, "smtp.example.org",
                                     smtpPort, *DateTime::FromDays(45356.5), 7);
}

// The master password's key as python's hashlib derives it, in hexadecimal.
std::string OracleKey(const std::string& latin1Password) {
    // The script is given one line: hash, iteration count, key length and then the password as hex
    // bytes, so Latin-1 bytes reach it unchanged; only the first output line is kept.
    return juvtest::AskOracle("tools/pbkdf2_oracle.py",
                              {"sha256 10000 32 " + juvtest::Hex(juvtest::AsBytes(latin1Password)) + " " + kSalt})
        .at(0);
}

// Gives each test a certificate manager and helpers that read and write the accounts file exactly
// as openssl does.
class AccountsTest : public StoreTest {
protected:
    AccountsTest() : master_(Open("JUVCert")) {}

    // Each call builds a new manager over the same folder, so a second manager sees only what the
    // first one saved.
    std::unique_ptr<AccountManagement> Manager() const {
        return std::make_unique<AccountManagement>(parameters_->GetParametersDir(), *master_, *parameters_);
    }
    std::string File() const { return parameters_->GetParametersDir() + std::string(kAccountsFileName); }

    // The plain form as openssl reads the file with the key.
    std::string OpenWithOpenssl(const std::string& keyHex) const {
        // The first 16 bytes are the IV; only the rest goes to openssl, which also strips the
        // padding and fails when the padding is wrong.
        const juvtest::Bytes file = juvtest::ReadFile(File());
        const std::string body = dir_.file("body");
        juvtest::WriteFile(body, juvtest::Bytes(file.begin() + 16, file.end()));
        return juvtest::RunCommand("openssl enc -d -aes-256-cbc -K " + keyHex + " -iv " +
                                   juvtest::Hex(file.data(), 16) + " -in '" + body + "'");
    }
    // An accounts file that openssl writes from the plain form.
    void WriteWithOpenssl(const std::string& plain, const std::string& keyHex) const {
        // The IV is seeded by the plain form's length, so the same plain form gives the same file
        // on every run.
        const juvtest::Bytes iv = juvtest::SeededBytes(16, plain.size());
        const std::string plainPath = dir_.file("plain");
        juvtest::WriteFile(plainPath, juvtest::AsBytes(plain));
        const std::string body = juvtest::RunCommand("openssl enc -e -aes-256-cbc -K " + keyHex + " -iv " +
                                                     juvtest::Hex(iv) + " -in '" + plainPath + "'");
        // A saved file has mode 0400, as the tests check, so it is removed rather than written
        // over.
        fs::remove(File());
        juvtest::WriteFile(File(), juvtest::Concat(iv, juvtest::AsBytes(body)));
    }

    // Opened once per test and lent to every manager that Manager builds.
    std::unique_ptr<TCertManager> master_;
};

}  // namespace

TEST_F(AccountsTest, TheListsRules) {
    auto accounts = Manager();
    std::unique_ptr<Account> none;
    // A null account is refused with kAccountNull before any other check.
    EXPECT_EQ(accounts->AddAccount(std::move(none)), kAccountNull);

    EXPECT_EQ(accounts->AddAccount(Make("a@example.org")), 0);
    auto twin = Make("a@example.org");
    EXPECT_EQ(accounts->AddAccount(std::move(twin)), kAccountExists);
    EXPECT_NE(twin, nullptr);                                   // a refused account stays the caller's
    EXPECT_EQ(accounts->AddAccount(Make("A@example.org")), 0);  // letter case tells addresses apart
    // For an account of kServerTypeOther, the incoming port is reported as the type-1 port, and
    // the IMAP port reads 0.
    EXPECT_EQ(accounts->AddAccount(Make("other@example.org", kServerTypeOther, 110, 587)), 0);
    EXPECT_EQ(accounts->GetAccount(2)->GetType1Port(), 110);
    EXPECT_EQ(accounts->GetAccount(2)->GetIMAPPort(), 0);

    // Each case differs from a storable account in one value: a type other than 0 or 1, a port
    // outside 1 to 65535, or a line break in a text that the line-based file would split.
    struct Unstorable {
        const char* name;
        std::unique_ptr<Account> account;
    } unstorable[] = {
        {"server type 2", Make("t@example.org", 2)},
        {"incoming port 0", Make("t@example.org", 0, 0)},
        {"incoming port 65536", Make("t@example.org", 0, 65536)},
        {"SMTP port -1", Make("t@example.org", 0, 993, -1)},
        {"address with a line feed", Make("t@example.org\nx")},
        {"password with a carriage return", Make("t@example.org", 0, 993, 465, "a\rb")},
    };
    for (Unstorable& c : unstorable) {
        EXPECT_EQ(accounts->AddAccount(std::move(c.account)), kAccountInvalid) << c.name;
        // A refused account stays with the caller, just as the refused twin above does.
        EXPECT_NE(c.account, nullptr) << c.name;
    }
    // None of the six was added, so the three earlier accounts are all there is.
    EXPECT_EQ(accounts->GetCount(), 3);

    // The list holds 100 accounts at most, and the 101st is refused with kAccountsFull.
    for (int i = accounts->GetCount(); i < 100; ++i)
        ASSERT_EQ(accounts->AddAccount(Make(std::to_string(i) + "@x.org")), 0);
    EXPECT_EQ(accounts->AddAccount(Make("101st@example.org")), kAccountsFull);

    // Index 100 equals the count and -1 is negative; both give null and set kAccountNotListed,
    // whose message the next check reads.
    EXPECT_EQ(accounts->GetAccount(100), nullptr);
    EXPECT_EQ(accounts->GetLastError(), kAccountNotListed);
    EXPECT_EQ(accounts->GetAccount(-1), nullptr);
    EXPECT_EQ(accounts->GetErrorMessage(), "error: This account is not into the list of accounts!\n");

    // Modifying copies the settings and keeps the display state.
    Account* first = accounts->GetAccount(0);
    // NextPage moves the page start from 0 to 10, the value that ModifyAccount must keep below.
    first->NextPage();
    EXPECT_TRUE(first->HasPreviousPage());
    EXPECT_EQ(accounts->ModifyAccount(*Make("b@example.org", 0, 143, 587, "new"), 0), 0);
    EXPECT_EQ(first->GetAddress(), "b@example.org");
    EXPECT_EQ(first->GetIMAPPort(), 143);
    EXPECT_EQ(first->GetPassword(), "new");
    EXPECT_EQ(first->GetPageStart(), 10);
    // A failed modify, whether by index or by an invalid type 3, leaves the account as it was.
    EXPECT_EQ(accounts->ModifyAccount(*Make("c@example.org"), 100), kAccountNotListed);
    EXPECT_EQ(accounts->ModifyAccount(*Make("c@example.org", 3), 0), kAccountInvalid);
    EXPECT_EQ(first->GetAddress(), "b@example.org");

    // Deleting an address that is not listed, even an empty one, returns null and removes nothing.
    EXPECT_EQ(accounts->DeleteAccount("nobody@example.org"), nullptr);
    EXPECT_EQ(accounts->DeleteAccount(""), nullptr);
    EXPECT_EQ(accounts->GetCount(), 100);
    // Delete matches the exact letter case and hands the removed account back to the caller.
    EXPECT_EQ(accounts->DeleteAccount("A@example.org")->GetAddress(), "A@example.org");
    EXPECT_EQ(accounts->GetAccount(1)->GetAddress(), "other@example.org");  // the later ones move up
    // A successful delete leaves last error 0; a delete on an empty list then reports
    // kAccountsEmpty rather than kAccountNotListed.
    for (const std::string& address : accounts->GetAddressList()) accounts->DeleteAccount(address);
    EXPECT_EQ(accounts->GetCount(), 0);
    EXPECT_EQ(accounts->GetLastError(), 0);
    EXPECT_EQ(accounts->DeleteAccount("b@example.org"), nullptr);
    EXPECT_EQ(accounts->GetLastError(), kAccountsEmpty);
}

// Both listing orders are run, so the choice cannot depend on which address comes first.
TEST_F(AccountsTest, TheCurrentAccountIsTheLongestAddressInTheText) {
    for (const bool shorterFirst : {true, false}) {
        SCOPED_TRACE(shorterFirst ? "a@x.com listed first" : "ba@x.com listed first");
        auto accounts = Manager();
        for (const char* address :
             shorterFirst ? std::vector{"a@x.com", "ba@x.com"} : std::vector{"ba@x.com", "a@x.com"})
            ASSERT_EQ(accounts->AddAccount(Make(address)), 0);
        const std::pair<std::string, std::string> cases[] = {
            {"ba@x.com", "ba@x.com"}, {"a@x.com", "a@x.com"}, {"INBOX of ba@x.com (3)", "ba@x.com"}, {"Sent", ""}};
        for (const auto& [text, current] : cases) {
            accounts->SetCurrentAccount(text);
            EXPECT_EQ(accounts->GetCurrentAddress(), current) << text;
            Account* account = accounts->GetCurrentAccount();
            EXPECT_EQ(account == nullptr ? "" : account->GetAddress(), current) << text;
            EXPECT_EQ(accounts->GetLastError(), current.empty() ? kAccountNotListed : 0) << text;
        }
    }
}

// The file is the openssl form of the plain lines under the key python derives: Windows-1252 when it
// holds every character, UTF-8 behind its mark when a password needs more.
TEST_F(AccountsTest, TheFileIsTheAesFormOfThePlainLines) {
    const std::string key = OracleKey(kAccountsPassword);
    auto accounts = Manager();
    // The password is UTF-8 for a character that Windows-1252 also holds, so the first save writes
    // it as the single byte E4.
    ASSERT_EQ(accounts->AddAccount(Make("a@example.org", 0, 993, 465, "p\xC3\xA4ss")), 0);
    ASSERT_EQ(accounts->AddAccount(std::make_unique<Account>("b@example.org", "x", 1, "pop.example.org", 995,
                                                             "smtp.example.org", 587,
                                                             *DateTime::FromParts(2024, 3, 5, 6), 0)),
              0);
    ASSERT_EQ(accounts->SaveAccounts(kAccountsPassword, kSalt), 0) << accounts->GetErrorMessage();
    // There is a count line, then eight lines per account: address, password, type, incoming
    // server and port, SMTP server and port, and the creation date as a day count with a fraction;
    // each line ends in CR LF.
    const std::string latin =
        "2\r\na@example.org\r\np\xE4ss\r\n0\r\nimap.example.org\r\n993\r\nsmtp.example.org\r\n465\r\n45356.5\r\n"
        "b@example.org\r\nx\r\n1\r\npop.example.org\r\n995\r\nsmtp.example.org\r\n587\r\n45356.25\r\n";
    EXPECT_EQ(OpenWithOpenssl(key), latin);
    EXPECT_EQ(juvtest::FileMode(File()), 0400u);

    // These characters have no Windows-1252 form, so the whole plain form switches to UTF-8 behind
    // EF BB BF, including the first account's password.
    const std::string wide = "\xE6\x97\xA5\xE6\x9C\xAC \xE2\x9C\x93";
    accounts->GetAccount(1)->SetPassword(wide);
    ASSERT_EQ(accounts->SaveAccounts(kAccountsPassword, kSalt), 0) << accounts->GetErrorMessage();
    EXPECT_EQ(OpenWithOpenssl(key),
              "\xEF\xBB\xBF"
              "2\r\na@example.org\r\np\xC3\xA4ss\r\n0\r\nimap.example.org\r\n993\r\nsmtp.example.org\r\n465\r\n"
              "45356.5\r\nb@example.org\r\n" +
                  wide + "\r\n1\r\npop.example.org\r\n995\r\nsmtp.example.org\r\n587\r\n45356.25\r\n");

    // A new manager reads the mark and decodes as UTF-8, getting every field of both accounts
    // back.
    auto again = Manager();
    ASSERT_EQ(again->LoadAccounts(true, "", kAccountsPassword, kSalt), 0) << again->GetErrorMessage();
    ASSERT_EQ(again->GetCount(), 2);
    EXPECT_EQ(again->GetAccount(0)->ToStringList(), accounts->GetAccount(0)->ToStringList());
    EXPECT_EQ(again->GetAccount(1)->GetPassword(), wide);
    EXPECT_EQ(again->GetAccount(1)->GetType1Server(), "pop.example.org");
    EXPECT_EQ(again->GetAccount(1)->GetCreationDate(), *DateTime::FromParts(2024, 3, 5, 6));
    EXPECT_EQ(again->GetAccount(1)->GetNewMessageCount(), 0);

    // An account changed into one the file cannot hold is not written.
    again->GetAccount(0)->SetSMTPServer("smtp\r\n.example.org");
    EXPECT_EQ(again->SaveAccounts(kAccountsPassword, kSalt), kAccountInvalid);
    // The refused save left the file as the previous save wrote it, which still begins with the
    // mark and the count 2.
    EXPECT_EQ(OpenWithOpenssl(key).substr(0, 4),
              "\xEF\xBB\xBF"
              "2");
}

// The passwords of accounts saved, loaded again and dropped are left nowhere in memory: not in the
// plain form's lines, nor in the accounts that held them. Short ones lie inside their string objects,
// the long one in a buffer of its own.
TEST_F(AccountsTest, PasswordsSavedAndLoadedLeaveNoCopyInMemoryOnceDropped) {
    // Searches the process's memory for byte patterns given in hexadecimal.
    juvtest::MemorySearch search;
    {
        auto accounts = Manager();
        std::random_device random;
        // Lengths 10 and 12 fit inside the string object, while 40 needs a heap buffer, so both
        // ways of storing a password are covered.
        for (const size_t length : {10, 12, 40}) {
            std::string password;
            password.reserve(length);
            while (password.size() < length) password += "0123456789abcdef"[random() % 16];
            search.AddBytes(juvtest::Hex(reinterpret_cast<const uint8_t*>(password.data()), password.size()));
            ASSERT_EQ(accounts->AddAccount(std::make_unique<Account>(
                          std::to_string(length) + "@example.org", std::move(password), 0, "imap.example.org", 993,
                          "smtp.example.org", 465, *DateTime::FromDays(45356.5), 0)),
                      0);
        }
        ASSERT_EQ(accounts->SaveAccounts(kAccountsPassword, kSalt), 0) << accounts->GetErrorMessage();
        auto again = Manager();
        ASSERT_EQ(again->LoadAccounts(true, "", kAccountsPassword, kSalt), 0) << again->GetErrorMessage();
        ASSERT_EQ(again->GetCount(), 3);
        // Finding every password while the accounts live shows that the search works; otherwise
        // the zero counts below would prove nothing.
        for (const auto& hits : search.Find()) ASSERT_FALSE(hits.empty()) << "the search sees the passwords";
    }
    // Both managers and all their accounts are destroyed by now, so any hit is a copy that was
    // never wiped.
    for (const auto& hits : search.Find()) EXPECT_EQ(hits.size(), 0u) << "copies left";
}

TEST_F(AccountsTest, FirstStartAndFilesOfOtherShapes) {
    const std::string key = OracleKey(kAccountsPassword);
    auto first = Manager();
    // Loading with no file on a first start succeeds with no accounts and writes a file holding
    // only the count 0.
    EXPECT_EQ(first->LoadAccounts(true, "", kAccountsPassword, kSalt), 0);
    EXPECT_EQ(first->GetCount(), 0);
    EXPECT_EQ(OpenWithOpenssl(key), "0\r\n");
    EXPECT_EQ(juvtest::FileMode(File()), 0400u);

    // The date written with a comma is read as 45356.5, as the comma case at the end of the table
    // checks.
    const std::string account0 = "a@x.org\r\npa\r\n0\r\nimap.x.org\r\n993\r\nsmtp.x.org\r\n465\r\n45356,5\r\n";
    const std::string account1 = "b@x.org\r\npb\r\n0\r\nimap.x.org\r\n143\r\nsmtp.x.org\r\n587\r\n45356.25\r\n";
    const std::string badType = "c@x.org\r\npc\r\n7\r\nimap.x.org\r\n143\r\nsmtp.x.org\r\n587\r\n45356\r\n";
    const struct {
        const char* name;
        std::string plain;
        std::vector<std::string> loaded;
        int32_t error;
    } cases[] = {
        {"three announced, seventeen lines", "3\r\n" + account0 + account1 + "c@x.org\r\n", {"a@x.org", "b@x.org"}, 0},
        {"an account the list refuses", "3\r\n" + badType + account0 + account1, {"a@x.org", "b@x.org"}, 0},
        {"refused last", "2\r\n" + account0 + badType, {"a@x.org"}, kAccountInvalid},
        {"more announced than the lines hold", "2147483647\r\n" + account0, {"a@x.org"}, 0},
        {"an empty plain form", "", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteWithOpenssl(c.plain, key);
        auto accounts = Manager();
        EXPECT_EQ(accounts->LoadAccounts(true, "", kAccountsPassword, kSalt), c.error);
        EXPECT_EQ(accounts->GetAddressList(), c.loaded);
    }
    auto comma = Manager();
    WriteWithOpenssl("1\r\n" + account0, key);
    ASSERT_EQ(comma->LoadAccounts(true, "", kAccountsPassword, kSalt), 0);
    EXPECT_EQ(comma->GetAccount(0)->GetCreationDate(), *DateTime::FromDays(45356.5));

    // A number that does not read stops the load there.
    for (const std::string& broken : {"x\r\n" + account0, "2\r\n" + account0 +
                                                              "b@x.org\r\npb\r\n0\r\nimap\r\n99x\r\n"
                                                              "smtp\r\n587\r\n45356\r\n"}) {
        WriteWithOpenssl(broken, key);
        auto accounts = Manager();
        EXPECT_THROW(accounts->LoadAccounts(true, "", kAccountsPassword, kSalt), MailError);
        EXPECT_EQ(accounts->GetCount(), broken.starts_with("x") ? 0 : 1);
    }
}

// A file of a fixed IV, so that each wrong key meets the same (broken) padding on every run.
TEST_F(AccountsTest, AFileThatDoesNotOpenLoadsNothingAndStays) {
    WriteWithOpenssl("1\r\na@x.org\r\npa\r\n0\r\nimap.x.org\r\n993\r\nsmtp.x.org\r\n465\r\n45356.5\r\n",
                     OracleKey(kAccountsPassword));
    const juvtest::Bytes saved = juvtest::ReadFile(File());
    const std::string wrongKey = OracleKey("another password");

    // With flag true the load opens the file with the password; with flag false it changes the
    // password, opening the file with the given key in hex.
    const struct {
        const char* name;
        size_t keep;  // bytes of the file left
        bool flag;
        std::string password, key;
    } cases[] = {
        {"wrong password", saved.size(), true, "another password", ""},
        {"wrong key for the password change", saved.size(), false, kAccountsPassword, wrongKey},
        {"a key that is not 64 digits", saved.size(), false, kAccountsPassword, wrongKey + "00"},
        {"cut inside a block", saved.size() - 7, true, kAccountsPassword, ""},
        {"cut inside the IV", 9, true, kAccountsPassword, ""},
        {"empty", 0, true, kAccountsPassword, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const juvtest::Bytes damaged(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(c.keep));
        fs::remove(File());
        juvtest::WriteFile(File(), damaged);
        auto fresh = Manager();
        EXPECT_NE(fresh->LoadAccounts(c.flag, c.key, c.password, kSalt), 0);
        EXPECT_EQ(fresh->GetCount(), 0);
        // A load or change that fails must not rewrite the file; it stays byte for byte what was
        // put there.
        EXPECT_TRUE(juvtest::SameBytes(juvtest::ReadFile(File()), damaged));
    }
}

TEST_F(AccountsTest, APasswordChangeWritesTheFileUnderTheNewPasswordOnce) {
    auto accounts = Manager();
    ASSERT_EQ(accounts->AddAccount(Make("a@example.org")), 0);
    ASSERT_EQ(accounts->SaveAccounts(kAccountsPassword, kSalt), 0);
    // A list already loaded is kept as it is, so the password given here is never used.
    EXPECT_EQ(accounts->LoadAccounts(true, "", "ignored while loaded", kSalt), 0);
    EXPECT_EQ(accounts->GetCount(), 1);

    // Loaded already: the file is rewritten, the list left as it is.
    const std::string oldKey = OracleKey(kAccountsPassword);
    const std::string plain = OpenWithOpenssl(oldKey);
    // With flag false the file is rewritten under the key derived from "nouveau", and its plain
    // lines stay the same.
    ASSERT_EQ(accounts->LoadAccounts(false, oldKey, "nouveau", kSalt), 0) << accounts->GetErrorMessage();
    EXPECT_EQ(accounts->GetCount(), 1);
    EXPECT_EQ(OpenWithOpenssl(OracleKey("nouveau")), plain);

    // Not loaded yet: rewritten, then loaded.
    auto fresh = Manager();
    // A fresh manager first rewrites the file from the old key to the key from "encore", then
    // loads the accounts from it.
    ASSERT_EQ(fresh->LoadAccounts(false, OracleKey("nouveau"), "encore", kSalt), 0) << fresh->GetErrorMessage();
    EXPECT_EQ(fresh->GetAddressList(), std::vector<std::string>{"a@example.org"});
    EXPECT_EQ(OpenWithOpenssl(OracleKey("encore")), plain);
}

TEST_F(AccountsTest, AStagedPasswordChangeReplacesTheFileAtTheCommit) {
    auto accounts = Manager();
    ASSERT_EQ(accounts->AddAccount(Make("a@example.org")), 0);
    ASSERT_EQ(accounts->SaveAccounts(kAccountsPassword, kSalt), 0);
    const std::string oldKey = OracleKey(kAccountsPassword);
    const std::string plain = OpenWithOpenssl(oldKey);
    // The round without a commit runs first, so the file it leaves still opens with the old key
    // for the committed round.
    for (const bool commit : {false, true}) {
        // Holds the rewrite until Commit; a round that ends without Commit leaves the file
        // unchanged.
        StagedFiles staged(GetAppDataRoot() + "/JUV/change.txt");
        auto fresh = Manager();
        ASSERT_EQ(fresh->LoadAccounts(false, oldKey, "nouveau", kSalt, &staged), 0) << fresh->GetErrorMessage();
        EXPECT_EQ(fresh->GetAddressList(), std::vector<std::string>{"a@example.org"});
        EXPECT_EQ(OpenWithOpenssl(oldKey), plain) << "the file waits for the commit";
        if (commit) staged.Commit();
    }
    EXPECT_EQ(OpenWithOpenssl(OracleKey("nouveau")), plain);
    EXPECT_EQ(juvtest::FileMode(File()), 0400u);
}

TEST_F(AccountsTest, AFullDiskKeepsThePreviousFile) {
    auto accounts = Manager();
    ASSERT_EQ(accounts->AddAccount(Make("a@example.org")), 0);
    ASSERT_EQ(accounts->SaveAccounts(kAccountsPassword, kSalt), 0);
    const juvtest::Bytes saved = juvtest::ReadFile(File());
    for (int i = 0; i < 40; ++i) ASSERT_EQ(accounts->AddAccount(Make(std::to_string(i) + "@example.org")), 0);
    {
        // Caps how large a file the process may write at 100 bytes above the one-account file, too
        // small for 41 accounts.
        juvtest::FileSizeLimit limit(saved.size() + 100);
        EXPECT_EQ(accounts->SaveAccounts(kAccountsPassword, kSalt), kAESFileFailed);
    }
    // The failed save kept the previous file, which a new manager still loads with its one
    // account.
    EXPECT_TRUE(juvtest::SameBytes(juvtest::ReadFile(File()), saved));
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(parameters_->GetParametersDir()))
        entries += entry.path().filename().string().find("accounts") != std::string::npos;
    EXPECT_EQ(entries, 1u);  // no temporary left beside it
    auto again = Manager();
    ASSERT_EQ(again->LoadAccounts(true, "", kAccountsPassword, kSalt), 0);
    EXPECT_EQ(again->GetAddressList(), std::vector<std::string>{"a@example.org"});
}

}  // namespace JUV_TEST_FILE
