// The updater against the local authority server: the requests, the downloads, the archives and the
// checks before anything is made executable and "Dravelin" is started (the launcher only records).
#include "ui/presenters/DownloadUpdate.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "UpdateFixture.h"
#include "crypto/SHA2.h"
#include "services/ErrorManagement.h"
#include "services/Language.h"

namespace JUV_TEST_FILE {

using namespace juv;
using namespace updatetest;
namespace fs = std::filesystem;

namespace {

// Returns the SHA-256 of the text's bytes, written in juvtest::Hex form, the same form the
// published answers carry.
std::string Sha256Hex(const std::string& text) {
    uint8_t digest[32];
    SHA256Hash(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()), digest);
    return juvtest::Hex(digest, sizeof digest);
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), ::tolower);
    return text;
}

// Files under the folder that anyone may execute.
std::vector<std::string> Executables(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code ignored;
    // The error_code overload makes a missing folder yield an empty list instead of throwing.
    for (const auto& entry : fs::recursive_directory_iterator(folder, ignored))
        if (entry.is_regular_file() && (entry.status().permissions() & fs::perms(0111)) != fs::perms::none)
            found.push_back(entry.path().string());
    return found;
}

// Matches any log line containing the part anywhere.
bool LogHas(const std::vector<std::string>& log, const std::string& part) {
    return std::any_of(log.begin(), log.end(), [&](const std::string& line) { return line.find(part) != line.npos; });
}

}  // namespace

// Only the text after the last dot is removed, and a name whose only dot leads it stays whole.
TEST(NameLessExtension, StripsAnExtensionOnlyWhenThereIsOne) {
    const struct {
        const char* name;
        const char* stripped;
    } cases[] = {
        {"juvelane", "juvelane"}, {"juvelane.exe", "juvelane"}, {"juv.lane.bin", "juv.lane"}, {".juv", ".juv"}};
    for (const auto& c : cases) EXPECT_EQ(NameLessExtension(c.name), c.stripped) << c.name;
}

TEST_F(UpdateTest, AGoodUpdateIsVerifiedAndStartsTheUpdater) {
    // Runs the whole path: check, clean, download, verify, start. The progress callback records
    // every percentage reported.
    auto updater = Updater();
    EXPECT_TRUE(updater->IsUpdateAvailable());
    EXPECT_TRUE(updater->CanReplaceProgram());
    updater->CleanUpdateFolder();

    TIdHTTPProgress client;
    std::vector<int32_t> progress;
    client.SetOnProgress([&progress](TIdHTTPProgress& c) { progress.push_back(c.GetProgress()); });
    EXPECT_EQ(DownloadAndStart(*updater, client), UpdateOutcome::Started);

    EXPECT_TRUE(dialogs_.messages.empty());
    // Exactly one launch, the downloaded updater. Its arguments are this process's id, the new
    // program in the update folder, and the installed program it is to replace.
    ASSERT_EQ(shell_.launched, std::vector<std::string>{UpdateFolder() + "Dravelin"});
    EXPECT_EQ(shell_.launchArguments[0],
              (std::vector<std::string>{std::to_string(getpid()), UpdateFolder() + "juvelane", Program()}));
    EXPECT_EQ(endRequests_, 1);
    EXPECT_EQ(juvtest::ReadText(UpdateFolder() + "juvelane"), kNewProgram);
    EXPECT_EQ(juvtest::ReadText(UpdateFolder() + "Dravelin"), kNewUpdater);
    // Only the owner can read, write or execute the two files and the folder.
    EXPECT_EQ(juvtest::FileMode(UpdateFolder() + "juvelane"), 0700u);
    EXPECT_EQ(juvtest::FileMode(UpdateFolder() + "Dravelin"), 0700u);
    EXPECT_EQ(juvtest::FileMode(UpdateFolder()), 0700u);
    EXPECT_EQ(juvtest::ReadText(Program()), kOldProgram);  // Dravelin's to replace, once the program ends
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 100);

    // The published program installed: no update.
    juvtest::WriteFile(Program(), juvtest::AsBytes(kNewProgram));
    // Availability follows the installed program's content: once it equals the published program,
    // there is no update.
    EXPECT_FALSE(updater->IsUpdateAvailable());
}

TEST_F(UpdateTest, EachRefusalIsToldOrLoggedAndLeavesNothingExecutable) {
    const std::string programDigest = Sha256Hex(kNewProgram);
    // A published answer is a 64-character digest followed by a signature. The tail after the
    // digest is reused to pair a genuine signature with a digest it does not sign.
    const std::string updaterSignature = ServerAnswer("Dravelin").substr(64);
    const std::string programSignature = ServerAnswer("juvelane").substr(64);
    const std::string& integrity = CurrentLanguage().Get(Text::updateIntegrityWrong);
    const std::string& signature = CurrentLanguage().Get(Text::updateSignatureInvalid);
    const struct {
        const char* name;
        std::function<void()> publish;
        UpdateOutcome outcome;
        std::string shown;   // the message box, or "" for none
        std::string logged;  // part of the log line, for the refusals nobody is shown
    } cases[] = {
        {"a wrong digest", [&] { PublishAnswer("juvelane", Sha256Hex("other") + programSignature); },
         UpdateOutcome::IntegrityWrong, integrity, ""},
        {"a digest in lower case", [&] { PublishAnswer("juvelane", Lower(programDigest) + programSignature); },
         UpdateOutcome::IntegrityWrong, integrity, ""},
        {"a signature of another digest", [&] { PublishAnswer("juvelane", programDigest + updaterSignature); },
         UpdateOutcome::SignatureInvalid, signature, ""},
        {"an unsigned updater", [&] { PublishAnswer("Dravelin", Sha256Hex(kNewUpdater) + std::string(256, '0')); },
         UpdateOutcome::SignatureInvalid, signature, ""},
        {"a signature that is not hexadecimal",
         [&] { PublishAnswer("juvelane", programDigest + std::string(256, 'x')); }, UpdateOutcome::SignatureInvalid,
         signature, ""},
        {"an archive naming ../x",
         [] {
             // The second entry would land one level above the update folder, at the
             // cache/juvelane/x checked below.
             Publish("juvelane.zip", {"file:juvelane=" + kNewProgram, "file:../x=x"});
         },
         UpdateOutcome::Stopped, "", "outside its folder"},
        {"a symbolic link", [] { Publish("Dravelin.zip", {"link:Dravelin=/bin/sh"}); }, UpdateOutcome::Stopped, "",
         "a link"},
        {"a short answer", [] { PublishAnswer("Dravelin", Sha256Hex(kNewUpdater)); }, UpdateOutcome::Stopped, "",
         "incomplete"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from freshly published, valid archives. Only its own publish step then
        // changes one of them.
        fs::remove_all(UpdatesServed());
        fs::create_directories(UpdatesServed());
        Publish("juvelane.zip", {"file:juvelane=" + kNewProgram});
        Publish("Dravelin.zip", {"file:Dravelin=" + kNewUpdater});
        c.publish();
        // Cleared so that only this case's message box is compared.
        dialogs_.messages.clear();
        auto updater = Updater();
        updater->CleanUpdateFolder();
        TIdHTTPProgress client;
        EXPECT_EQ(DownloadAndStart(*updater, client), c.outcome);
        EXPECT_EQ(dialogs_.messages, c.shown.empty() ? std::vector<std::string>{} : std::vector{c.shown});
        if (!c.logged.empty()) EXPECT_TRUE(LogHas(Log(), c.logged));
        // Even a refusal after the archives were downloaded leaves no file under the cache that
        // anyone may execute.
        EXPECT_EQ(Executables(dir_.path().string() + "/cache"), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(dir_.file("cache/juvelane/x")));
    }
    // No case launched the updater or asked the program to end.
    EXPECT_TRUE(shell_.launched.empty());
    EXPECT_EQ(endRequests_, 0);
}

// An empty answer stops before the update folder is even created.
TEST_F(UpdateTest, NothingIsDownloadedAfterAShortAnswer) {
    PublishAnswer("juvelane", "");
    auto updater = Updater();
    TIdHTTPProgress client;
    EXPECT_EQ(DownloadAndStart(*updater, client), UpdateOutcome::Stopped);
    EXPECT_FALSE(fs::exists(UpdateFolder()));
}

// 100001 bytes of zeros against a limit of 100000: one byte over is enough to refuse, and no
// partial file is left.
TEST_F(UpdateTest, AFileLargerThanTheLimitIsRefused) {
    Publish("juvelane.zip", {"zeros:juvelane=100001"});
    auto updater = Updater(100000);
    TIdHTTPProgress client;
    EXPECT_EQ(DownloadAndStart(*updater, client), UpdateOutcome::Stopped);
    EXPECT_TRUE(LogHas(Log(), "larger than allowed"));
    EXPECT_FALSE(fs::exists(UpdateFolder() + "juvelane"));
    EXPECT_TRUE(shell_.launched.empty());
}

TEST_F(UpdateTest, TheHashErrorIsInTheCurrentLanguage) {
    // Without the installed program, hashing it fails with kSHA2FileOpen. Both the exception and
    // the last log line must carry that text in the language set.
    fs::remove(Program());
    auto updater = Updater();
    for (const int32_t language : {kLanguageEnglish, kLanguageFrench}) {
        CurrentLanguage().SetLanguage(language);
        const std::string text = GetCryptoErrorText(kSHA2FileOpen, language);
        try {
            updater->IsUpdateAvailable();
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.what(), text);
        }
        EXPECT_EQ(Log().back(), text);
    }
    // Restored so later tests run in English.
    CurrentLanguage().SetLanguage(kLanguageEnglish);
}

// The update folder holds nested folders, an old archive and a link to a folder outside it.
// Cleaning must remove the link itself and leave the outside file.
TEST_F(UpdateTest, CleaningRemovesOnlyTheUpdateFolderAndFollowsNoLink) {
    const std::string outside = dir_.file("outside");
    fs::create_directories(outside);
    juvtest::WriteFile(outside + "/keep", juvtest::AsBytes("keep me"));
    fs::create_directories(UpdateFolder() + "sub/deeper");
    juvtest::WriteFile(UpdateFolder() + "sub/deeper/file", juvtest::AsBytes("old"));
    juvtest::WriteFile(UpdateFolder() + "juvelane.zip", juvtest::AsBytes("old"));
    fs::create_directory_symlink(outside, UpdateFolder() + "link");
    auto updater = Updater();
    updater->CleanUpdateFolder();
    // symlink_status is used so that a leftover dangling link would still count as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(UpdateFolder())));
    EXPECT_EQ(juvtest::ReadText(outside + "/keep"), "keep me");

    // The folder itself a link: the link goes, not what it names.
    fs::create_directory_symlink(outside, dir_.file("cache/juvelane/Update"));
    updater->CleanUpdateFolder();
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir_.file("cache/juvelane/Update"))));
    EXPECT_EQ(juvtest::ReadText(outside + "/keep"), "keep me");
    // A third call on an absent folder must neither throw nor touch anything.
    updater->CleanUpdateFolder();  // nothing there: nothing to do
}

TEST_F(UpdateTest, OnlyAnAnswerOfExactlyTrueMeansAnUpdate) {
    const juvtest::OddAnswerPeer odd(*tls_);
    const struct {
        std::string useful;
        bool update;
    } cases[] = {{"TRUE", true}, {"TRUE ", false}, {"true", false}, {" TRUE", false}, {"", false}};
    for (const auto& c : cases) {
        // The answer text sits inside an HTML pre element. Only exactly "TRUE" there, with no
        // spaces and in upper case, means an update.
        const std::string framed = "<html>\n<body><pre id=a>" + c.useful + "</pre>\n</body></html>\n";
        // The peer echoes back the hex-encoded page. The scoped variable points the updater at it
        // and is restored at the end of each pass.
        const juvtest::ScopedEnvironment maker(
            {{"JUV_MAKER_URL", odd.Url("answer/" + juvtest::Hex(juvtest::AsBytes(framed)))}});
        EXPECT_EQ(Updater()->IsUpdateAvailable(), c.update) << "\"" << c.useful << "\"";
    }
    // A server error reads as no update rather than an exception.
    const juvtest::ScopedEnvironment unreachable({{"JUV_MAKER_URL", odd.Url("status/500")}});
    EXPECT_FALSE(Updater()->IsUpdateAvailable());
}

namespace {

// The program trusts another root than the server's.
class WrongPinTest : public UpdateTest {
protected:
    // The pin matches no root the server uses, so every signature check fails before anything is
    // made executable.
    WrongPinTest() : UpdateTest(std::string(64, 'A')) {}
};

}  // namespace

TEST_F(WrongPinTest, NothingVerifiesWithoutThePinnedRoot) {
    auto updater = Updater();
    TIdHTTPProgress client;
    EXPECT_EQ(DownloadAndStart(*updater, client), UpdateOutcome::SignatureInvalid);
    EXPECT_EQ(dialogs_.messages, std::vector<std::string>{CurrentLanguage().Get(Text::updateSignatureInvalid)});
    EXPECT_EQ(Executables(UpdateFolder()), std::vector<std::string>{});
    EXPECT_TRUE(shell_.launched.empty());
}

}  // namespace JUV_TEST_FILE
