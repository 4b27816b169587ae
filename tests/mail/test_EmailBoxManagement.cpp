/*
 * Tests how TEmailBoxManager finds a mail setup. It detects Thunderbird as the default client from
 * the desktop id in the test home's mimeapps.list, looks for addresses and server settings in
 * Thunderbird's prefs file, finds the profile folder through profiles.ini, parses single prefs
 * values, and looks up provider servers through an autoconfig peer and a DNS responder. Prefs are
 * read only after DetectDefaultClient has found Thunderbird, so most tests first go through the
 * Thunderbird() helper. Each public call logs a "Start n" line and an "End n" line in the
 * RecordingLog. A call that throws leaves its Start line without an End, and the tests check the
 * log for that.
 */
#include "mail/EmailBoxManagement.h"

#include "ThunderbirdHome.h"
#include "platform/Exception.h"
#include "support/LookupPeers.h"
#include "support/RecordingLog.h"

#include <gtest/gtest.h>

#include <memory>

namespace JUV_TEST_FILE {

using namespace juv;
using Lines = std::vector<std::string>;

namespace {

// Builds one line in Thunderbird's prefs form with the value written as given, so numbers stay
// bare: Pref("p", "993") gives user_pref("p", 993);.
std::string Pref(const std::string& key, const std::string& value) {
    return "user_pref(\"" + key + "\", " + value + ");";
}
// Wraps the value in double quotes so it becomes a string pref: Text("k", "v") gives
// user_pref("k", "v");.
std::string Text(const std::string& key, const std::string& value) { return Pref(key, "\"" + value + "\""); }

// Two accounts as Thunderbird writes them, keys in order: an IMAP one and a POP one on port 995.
const Lines kTwoAccounts = {
    Text("mail.account.account1.server", "server1"),
    Text("mail.account.account2.server", "server2"),
    Text("mail.accountmanager.accounts", "account1,account2"),
    Text("mail.identity.id1.useremail", "alice@example.com"),
    Text("mail.server.server1.hostname", "imap.example.com"),
    Pref("mail.server.server1.port", "993"),
    Text("mail.server.server1.type", "imap"),
    Text("mail.server.server1.userName", "alice@example.com"),
    Text("mail.server.server2.hostname", "pop.example.org"),
    Pref("mail.server.server2.port", "995"),
    Text("mail.server.server2.type", "pop3"),
    Text("mail.server.server2.userName", "bob@example.org"),
    Text("mail.smtpserver.smtp1.hostname", "out.example.com"),
    Pref("mail.smtpserver.smtp1.port", "465"),
    Text("mail.smtpserver.smtp2.hostname", "out.example.org"),
    Pref("mail.smtpserver.smtp2.port", "587"),
};

// home_ holds the files the manager reads (mimeapps, prefs, profiles.ini), and log_ collects the
// manager's Start/End trace lines.
class EmailBoxManagerTest : public ::testing::Test {
protected:
    // The manager after detecting Thunderbird as the default mail program.
    TEmailBoxManager Thunderbird() {
        // Without this handler, detection finds no client, and the manager then reads no prefs at
        // all, as the WithoutADefaultClient test shows.
        home_.SetMailHandler("thunderbird.desktop");
        TEmailBoxManager manager(log_);
        // EXPECT_EQ inside the helper reports a failed detection but still returns the manager, so
        // the calling test goes on and fails on its own checks.
        EXPECT_EQ(manager.DetectDefaultClient(), kThunderbirdClient);
        return manager;
    }

    mailtest::ThunderbirdHome home_;
    juvtest::RecordingLog log_;
};

}  // namespace

// Only the listed lowercase Thunderbird ids give 2. A capitalised id, a suffixed id, another
// client's id and an empty id give 0.
TEST_F(EmailBoxManagerTest, OnlyThunderbirdsExactDesktopIdsMakeItTheDefaultClient) {
    const struct {
        const char* id;
        int32_t code;
    } cases[] = {
        {"thunderbird.desktop", 2},
        {"org.mozilla.Thunderbird.desktop", 2},
        {"net.thunderbird.Thunderbird.desktop", 2},
        {"thunderbird_thunderbird.desktop", 2},
        {"Thunderbird.desktop", 0},
        {"thunderbird.desktop.old", 0},
        {"org.gnome.Evolution.desktop", 0},
        {"", 0},
    };
    TEmailBoxManager manager(log_);
    // Nothing has written mimeapps.list yet, so this checks the no-file case before the table's
    // cases.
    EXPECT_EQ(manager.DetectDefaultClient(), kNoMailClient);  // no mimeapps.list at all
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // One manager is reused for every case, so each DetectDefaultClient call must read the
        // handler again rather than keep its first result.
        home_.SetMailHandler(c.id);
        EXPECT_EQ(manager.DetectDefaultClient(), c.code);
    }
}

// The prefs hold both accounts, but with no default client detected, neither the address check nor
// the settings read looks at them.
TEST_F(EmailBoxManagerTest, WithoutADefaultClientNothingIsReadOrFound) {
    home_.WritePrefs(kTwoAccounts);
    const TEmailBoxManager manager(log_);
    EXPECT_FALSE(manager.IsAddressConfigured("alice@example.com"));
    EXPECT_EQ(manager.ReadServerSettings("alice@example.com"), std::nullopt);
}

TEST_F(EmailBoxManagerTest, AThunderbirdAccountIsAnyPrefsLineHoldingTheAddress) {
    home_.WritePrefs(kTwoAccounts);
    const TEmailBoxManager manager = Thunderbird();
    EXPECT_TRUE(manager.IsAddressConfigured("alice@example.com"));
    EXPECT_TRUE(manager.IsAddressConfigured("bob@example"));
    EXPECT_FALSE(manager.IsAddressConfigured("Alice@example.com"));
    EXPECT_FALSE(manager.IsAddressConfigured("carol@example.com"));
}

// Settings are five strings: a kind flag, the incoming host and port, and the outgoing host and
// port. A numeric pref keeps its leading blank (" 587"), and a POP account is reported with port
// "110" even though its prefs say 995.
TEST_F(EmailBoxManagerTest, ThunderbirdsSettingsFollowTheKeysOfTheAddresssServer) {
    const struct {
        const char* name;
        Lines prefs;
        const char* address;
        ServerSettings settings;
    } cases[] = {
        {"POP on 995, reported as 110",
         kTwoAccounts,
         "bob@example.org",
         {"1", "pop.example.org", "110", "out.example.org", " 587"}},
        // The kind is the last one a line names before the walk ends, here the second server's.
        {"IMAP server before a POP one", kTwoAccounts, "alice@example.com", {"1", "", "", "out.example.com", " 465"}},
        {"\"imap\" after \"pop\"",
         {Text("mail.accountmanager.accounts", "account1"), Text("mail.server.server1.directory-rel", "[ProfD]pop.old"),
          Text("mail.server.server1.hostname", "imap.example.com"), Pref("mail.server.server1.port", "993"),
          Text("mail.server.server1.userName", "alice"), Text("mail.smtpserver.smtp1.hostname", "smtp.example.com"),
          Pref("mail.smtpserver.smtp1.port", "587")},
         "alice",
         {"0", "imap.example.com", " 993", "smtp.example.com", " 587"}},
        // account12 ends in 2: only servers 1 and 2 are tried.
        {"account12",
         {Text("mail.accountmanager.accounts", "account1,account12"), Text("mail.server.server1.userName", "x"),
          Text("mail.server.server12.hostname", "pop.example.net"), Text("mail.server.server12.userName", "carol"),
          Text("mail.server.server2.userName", "y")},
         "carol",
         {"1", "", "", "", ""}},
        {"no accounts line", {Text("mail.server.server1.hostname", "pop.example.net")}, "alice", {"0", "", "", "", ""}},
        {"a count that is not a digit",
         {Text("mail.accountmanager.accounts", "accountX"), Text("mail.server.server1.userName", "alice"),
          Text("mail.server.server1.hostname", "imap.example.net")},
         "alice",
         {"0", "", "", "", ""}},
        {"server lines too short to hold a value",
         {Text("mail.accountmanager.accounts", "account1"), Text("mail.server.server1.userName", "alice"),
          "mail.server.server1.hostname", "mail.server.server1.port,", "mail.smtpserver.smtp1.port"},
         "alice",
         {"0", "", "", "", ""}},
    };
    // Each case writes new prefs and detects again through Thunderbird(), so no case sees another
    // case's file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        home_.WritePrefs(c.prefs);
        EXPECT_EQ(Thunderbird().ReadServerSettings(c.address), c.settings);
    }
}

// No prefs file is written here, so only detection can succeed.
TEST_F(EmailBoxManagerTest, AMissingPrefsFileThrowsAndEndsNoTrace) {
    const TEmailBoxManager manager = Thunderbird();
    // Detection alone finishes with a closed Start/End pair.
    EXPECT_EQ(log_.TakeLines(), (Lines{"Start 107", "End 107"}));
    EXPECT_THROW(manager.IsAddressConfigured("alice@example.com"), Exception);
    EXPECT_THROW(manager.ReadServerSettings("alice@example.com"), Exception);
    // Both reads start their trace and then throw on the missing file before logging End.
    EXPECT_EQ(log_.TakeLines(), (Lines{"Start 108", "Start 110"}));
    // A manager that never detected a client returns nullopt without touching the prefs file, so
    // its trace closes normally and nothing throws.
    EXPECT_EQ(TEmailBoxManager(log_).ReadServerSettings("alice@example.com"), std::nullopt);
    EXPECT_EQ(log_.TakeLines(), (Lines{"Start 110", "End 110"}));
}

// The profile folder is the Path of the [Profile0] section, wherever that section sits in the
// file, followed by a trailing slash. The path is joined under ~/.thunderbird/ unless
// IsRelative=0. IsRelative=1 joins even a path that starts with a slash, which gives a doubled
// slash. With no Profile0 section, the result is the Thunderbird folder plus "/".
TEST_F(EmailBoxManagerTest, TheProfileFolderIsProfile0sPathUnderTheThunderbirdFolderUnlessAbsolute) {
    const std::string root = home_.Home() + "/.thunderbird/";
    const struct {
        const char* profiles;
        std::string folder;
    } cases[] = {
        {"[Profile1]\nPath=other\n[Profile0]\nPath=Profiles/abc.default\n", root + "Profiles/abc.default/"},
        {"[Profile0]\nIsRelative=0\nPath=/mnt/mail/profile\n", "/mnt/mail/profile/"},
        {"[Profile0]\nIsRelative=1\nPath=/looks/absolute\n", root + "/looks/absolute/"},
        {"[Profile1]\nPath=other\n", root + "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profiles);
        home_.WriteProfiles(c.profiles);
        EXPECT_EQ(ThunderbirdProfileFolder(), c.folder);
    }
    // With profiles.ini gone, the result is the same bare root + "/" as with no Profile0 section.
    std::filesystem::remove(root + "profiles.ini");
    EXPECT_EQ(ThunderbirdProfileFolder(), root + "/");
}

// The cases show the following. A numeric value keeps the blank after the comma and loses the
// closing ");". A text value loses its quotes but keeps inner commas ("Doe, Jane"). A line with no
// comma, or with nothing usable after it, gives an empty string.
TEST(ExtractPrefValue, ANumberKeepsItsBlankAndATextLosesItsQuotes) {
    const struct {
        const char* line;
        bool numeric;
        const char* value;
    } cases[] = {
        {R"(user_pref("mail.server.server1.port", 993);)", true, " 993"},
        {R"(user_pref("mail.server.server1.hostname", "imap.example.com");)", false, "imap.example.com"},
        {R"(user_pref("mail.server.server1.realname", "Doe, Jane");)", false, "Doe, Jane"},
        {R"(user_pref("mail.server.server1.hostname", "");)", false, ""},
        {"no comma at all", false, ""},
        {",", true, ""},
        {",", false, ""},
        {"a,1);", true, "1"},
        {"a,\"\");", false, ""},
        {"a,)", false, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ExtractPrefValue(c.line, c.numeric), c.value) << c.line;
}

namespace {

// The public database's lookups, against a stand-in and a DNS responder.
class ProviderServersTest : public ::testing::Test {
protected:
    // The peers are built once for the whole suite. The autoconfig peer serves two domains over
    // the test TLS setup, and the DNS responder gets no records, so a domain the database lacks
    // has nothing to fall back on.
    static void SetUpTestSuite() {
        files_ = std::make_unique<juvtest::TempDir>();
        tls_ = std::make_unique<juvtest::TestTls>();
        // In example.com, a STARTTLS IMAP server is listed before an SSL one, a POP server comes
        // first, and the only SMTP server is plain. In poponly.test, the only server is a POP one.
        database_ = std::make_unique<juvtest::AutoconfigPeer>(
            *tls_, std::vector<std::string>{
                       // STARTTLS listed before SSL, and an SMTP server without encryption only.
                       Route("example.com",
                             "<clientConfig><emailProvider>"
                             "<incomingServer type='pop3'><hostname>pop.example.com</hostname><port>995</port>"
                             "<socketType>SSL</socketType></incomingServer>"
                             "<incomingServer type='imap'><hostname>starttls.example.com</hostname><port>143</port>"
                             "<socketType>STARTTLS</socketType></incomingServer>"
                             "<incomingServer type='imap'><hostname>ssl.example.com</hostname><port>993</port>"
                             "<socketType>SSL</socketType></incomingServer>"
                             "<outgoingServer type='smtp'><hostname>smtp.example.com</hostname><port>25</port>"
                             "<socketType>plain</socketType></outgoingServer>"
                             "</emailProvider></clientConfig>"),
                       Route("poponly.test",
                             "<clientConfig><emailProvider><incomingServer type='pop3'><hostname>pop.poponly.test"
                             "</hostname><port>995</port></incomingServer></emailProvider></clientConfig>"),
                   });
        resolver_ = std::make_unique<juvtest::DnsPeer>(std::vector<std::string>{});
    }
    // The peers are released in reverse order of building, because the database peer uses tls_ and
    // serves files kept in files_.
    static void TearDownTestSuite() {
        resolver_.reset();
        database_.reset();
        tls_.reset();
        files_.reset();
    }

    // Writes the body to a file named after the domain and returns a route spec that answers the
    // "/v1.1/<domain>" request with status 200 and that file.
    static std::string Route(const std::string& domain, const std::string& body) {
        juvtest::WriteFile(files_->file(domain), juvtest::AsBytes(body));
        return "/v1.1/" + domain + "=200:" + files_->file(domain);
    }

    static std::unique_ptr<juvtest::TempDir> files_;
    static std::unique_ptr<juvtest::TestTls> tls_;
    static std::unique_ptr<juvtest::AutoconfigPeer> database_;
    static std::unique_ptr<juvtest::DnsPeer> resolver_;
    // This member is declared before manager_, so the lookup environment points at the test peers
    // before the manager is built and is restored only after the manager is destroyed.
    juvtest::ScopedEnvironment environment_{juvtest::LookupEnvironment(*database_, *resolver_, *tls_)};
    juvtest::RecordingLog log_;
    const TEmailBoxManager manager_{log_};
};

// These are the out-of-class definitions the static peer pointers need. They stay null until
// SetUpTestSuite runs.
std::unique_ptr<juvtest::TempDir> ProviderServersTest::files_;
std::unique_ptr<juvtest::TestTls> ProviderServersTest::tls_;
std::unique_ptr<juvtest::AutoconfigPeer> ProviderServersTest::database_;
std::unique_ptr<juvtest::DnsPeer> ProviderServersTest::resolver_;

}  // namespace

TEST_F(ProviderServersTest, TheFirstImapAndSmtpServersByEncryptionFillTheFiveLines) {
    EXPECT_TRUE(manager_.HasProviderSettings("someone@example.com"));
    // The SSL IMAP server wins over the STARTTLS one listed before it, and the plain SMTP server
    // is still taken because it is the only one. The kind flag is "0", and the ports come back
    // without the leading blank the prefs values keep.
    EXPECT_EQ(manager_.LookupProviderServers("someone@example.com"),
              (ServerSettings{"0", "ssl.example.com", "993", "smtp.example.com", "25"}));
    // POP servers are never taken: the missing kinds leave their lines empty.
    EXPECT_EQ(manager_.LookupProviderServers("someone@poponly.test"), (ServerSettings{"0", "", "", "", ""}));
    // HasProviderSettings logs pair 109, and each LookupProviderServers call logs pair 111.
    EXPECT_EQ(log_.TakeLines(), (Lines{"Start 109", "End 109", "Start 111", "End 111", "Start 111", "End 111"}));
}

TEST_F(ProviderServersTest, AnUnknownDomainGivesNoListAndABadAddressThrows) {
    // An unknown domain is a normal miss: false, then nullopt, with both traces closed.
    EXPECT_FALSE(manager_.HasProviderSettings("someone@unknown.test"));
    EXPECT_EQ(manager_.LookupProviderServers("someone@unknown.test"), std::nullopt);
    EXPECT_EQ(log_.TakeLines(), (Lines{"Start 109", "End 109", "Start 111", "End 111"}));
    // "no address" has no domain part. Both calls throw after logging Start, so their traces stay
    // open.
    EXPECT_THROW(manager_.HasProviderSettings("no address"), Exception);
    EXPECT_THROW(manager_.LookupProviderServers("no address"), Exception);
    EXPECT_EQ(log_.TakeLines(), (Lines{"Start 109", "Start 111"}));
}

}  // namespace JUV_TEST_FILE
