#include "services/Parameters.h"

#include "platform/Exception.h"
#include "services/ErrorManagement.h"
#include "services/Language.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <thread>

using namespace juv;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

std::string ReadBytes(const std::string& path) { return fs::exists(path) ? juvtest::ReadText(path) : "<missing>"; }

void WriteBytes(const std::string& path, const std::string& bytes) {
    juvtest::WriteFile(path, juvtest::Bytes(bytes.begin(), bytes.end()));
}

std::string CrLf(const Lines& lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\r\n";
    return out;
}

// The version of the top CMakeLists.txt's project line, the program's version.
std::string ProjectVersion() {
    std::ifstream in(juvtest::TestPath("../CMakeLists.txt"));
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::smatch match;
    EXPECT_TRUE(std::regex_search(text, match, std::regex(R"(project\(Juvelane VERSION ([0-9.]+))")));
    return match[1];
}

// A fresh data root per test: XDG_DATA_HOME points at a folder that does not exist yet.
class ParametersTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = dir_.file("data");
        setenv("XDG_DATA_HOME", root_.c_str(), 1);
        CurrentLanguage().SetLanguage(kLanguageEnglish);
    }
    void TearDown() override {
        unsetenv("XDG_DATA_HOME");
        CurrentLanguage().SetLanguage(kLanguageEnglish);
    }
    std::string Path(const std::string& relative) const { return root_ + "/JUV/" + relative; }

    juvtest::TempDir dir_;
    std::string root_;
};

}  // namespace

TEST_F(ParametersTest, CreatesPrivateFoldersAndKnowsTheFirstRun) {
    const mode_t oldMask = umask(0);  // the modes must not depend on the umask
    std::optional<TParameters> first;
    first.emplace();
    umask(oldMask);
    EXPECT_TRUE(first->IsFirstRun());
    EXPECT_FALSE(first->IsFirstShowPending());
    EXPECT_FALSE(first->IsLoggedIn());
    for (const std::string folder : {"", "JUV", "JUV/Parameters", "JUV/Parameters/Log", "JUV/PJ"})
        EXPECT_EQ(juvtest::FileMode(root_ + "/" + folder), 0700u) << folder;
    EXPECT_EQ(first->GetParametersDir(), Path("Parameters/"));
    EXPECT_EQ(first->GetAttachmentsDir(), Path("PJ/"));
    EXPECT_EQ(first->GetSettingsFile(), Path("Parameters/juv_parameters.txt"));
    EXPECT_EQ(first->GetSessionFile(), Path("Parameters/juv_param.txt"));
    EXPECT_EQ(first->GetSaltFile(), Path("Parameters/juv_salt.txt"));
    EXPECT_TRUE(std::regex_match(first->GetLogFile(),
                                 std::regex(Path("Parameters/Log/") + R"(juv_\d{4}-\d{2}-\d{2}\.log)")));
    EXPECT_EQ(first->GetVersion(), ProjectVersion());
    EXPECT_FALSE(fs::exists(first->GetLogFile()));  // made by OpenLog

    first->SetAgreementAnswer(true);
    EXPECT_FALSE(first->IsFirstRun());
    EXPECT_FALSE(TParameters().IsFirstRun());

    // A plain file where a folder belongs stops the start.
    fs::remove_all(Path("PJ"));
    WriteBytes(Path("PJ"), "x");
    EXPECT_THROW(TParameters(), Exception);
}

TEST_F(ParametersTest, DeletesOnlyTheLeftOverBodyFiles) {
    { TParameters install; }
    const Lines removed = {"__juv__0123456789ABCDEF01234567_01012024120000.txt", "__juv__x.txt.jvf"};
    const Lines kept = {"juv_parameters.txt", "x__juv__.txt", "__JUV__upper.txt", "__juv__folder"};
    for (const auto& name : removed) WriteBytes(Path("Parameters/" + name), "body");
    for (const auto& name : kept) WriteBytes(Path("Parameters/" + name), "keep");
    fs::remove(Path("Parameters/__juv__folder"));
    fs::create_directory(Path("Parameters/__juv__folder"));

    TParameters parameters;
    for (const auto& name : removed) EXPECT_FALSE(fs::exists(Path("Parameters/" + name))) << name;
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(Path("Parameters/" + name))) << name;
}

TEST_F(ParametersTest, ReadsTheSettingsFileByLine) {
    const struct {
        const char* name;
        std::optional<std::string> file;  // bytes on disk; nothing for no file
        std::string hash, user, recovery, style;
        int32_t language, languageError, duration;
    } cases[] = {
        {"installed, French, Windows-1252", CrLf({"ABCD", "1", "0", "user@example.org", "r\xE9" "cup@example.org", "Dark", "3"}),
         "ABCD", "user@example.org", "récup@example.org", "Dark", 1, 0, 3},
        {"LF line ends", std::string("H\n0\n0\nu@x\nr@x\nWindows\n2\n"), "H", "u@x", "r@x", "Windows", 0, 0, 2},
        {"five lines", CrLf({"H", "1", "0", "u@x", "r@x"}), "H", "u@x", "r@x", "Windows", 1, 0, 0},
        {"one line", CrLf({"H"}), "H", "", "", "Windows", 0, 0, 0},
        {"empty file", std::string(), "", "", "", "Windows", 0, 0, 0},
        {"numbers that are not numbers", CrLf({"H", "fr", "0", "u@x", "r@x", "Windows", "x1"}), "H", "u@x", "r@x",
         "Windows", 0, -11209, 0},
        {"signed and padded numbers", CrLf({"H", "+1", "0", "u@x", "r@x", "Windows", " 2"}), "H", "u@x", "r@x",
         "Windows", 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TParameters parameters;
        std::string applied = "<none>";
        parameters.SetStyleApplier([&](const std::string& style) { applied = style; });
        WriteBytes(parameters.GetSettingsFile(), *c.file);
        CurrentLanguage().SetLanguage(kLanguageFrench - c.language);
        EXPECT_EQ(parameters.GetLanguage(), c.language);
        EXPECT_EQ(parameters.GetError(), c.languageError);
        EXPECT_EQ(CurrentLanguage().GetCode(), c.language);
        EXPECT_EQ(parameters.GetPasswordHash(), c.hash);
        EXPECT_EQ(parameters.GetUserEmail(), c.user);
        EXPECT_EQ(parameters.GetRecoveryEmail(), c.recovery);
        EXPECT_EQ(parameters.GetStyle(), c.style);
        EXPECT_EQ(applied, c.style);
        EXPECT_EQ(parameters.GetSessionDuration(), c.duration);
        EXPECT_EQ(parameters.GetError(), 0);
    }
}

TEST_F(ParametersTest, WritesTheSettingsFileByteForByte) {
    const std::string installed = CrLf({"ABCD", "0", "0", "user@example.org", "old@example.org", "Windows", "0"});
    const struct {
        const char* name;
        std::string before;
        std::function<void(TParameters&)> change;
        std::string after;
        int32_t error;
    } cases[] = {
        {"language", installed, [](TParameters& p) { p.SetLanguage(1); },
         CrLf({"ABCD", "1", "0", "user@example.org", "old@example.org", "Windows", "0"}), 0},
        {"recovery address in Windows-1252", installed, [](TParameters& p) { p.SetRecoveryEmail("nouvé@exemple.fr"); },
         CrLf({"ABCD", "0", "0", "user@example.org", "nouv\xE9@exemple.fr", "Windows", "0"}), 0},
        {"style", installed, [](TParameters& p) { p.SetStyle("Amakrits"); },
         CrLf({"ABCD", "0", "0", "user@example.org", "old@example.org", "Amakrits", "0"}), 0},
        {"session duration replaced", installed, [](TParameters& p) { p.SetSessionDuration(2); },
         CrLf({"ABCD", "0", "0", "user@example.org", "old@example.org", "Windows", "2"}), 0},
        {"session duration appended to six lines", CrLf({"H", "0", "0", "u@x", "r@x", "Windows"}),
         [](TParameters& p) { p.SetSessionDuration(3); }, CrLf({"H", "0", "0", "u@x", "r@x", "Windows", "3"}), 0},
        {"LF file written back with CR LF", "H\n0\n0\nu@x\nr@x\nWindows\n0\nextra\n",
         [](TParameters& p) { p.SetSessionDuration(1); },
         CrLf({"H", "0", "0", "u@x", "r@x", "Windows", "1", "extra"}), 0},
        {"short file: line left alone", CrLf({"H"}), [](TParameters& p) { p.SetLanguage(1); p.SetStyle("Dark"); },
         CrLf({"H"}), 0},
        {"damaged file: session duration refused", CrLf({"H", "0", "0", "u@x", "r@x"}),
         [](TParameters& p) { p.SetSessionDuration(2); }, CrLf({"H", "0", "0", "u@x", "r@x"}), -11209},
        {"no file: language and style only applied", "", [](TParameters& p) { p.SetLanguage(1); p.SetStyle("Dark"); },
         "<missing>", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TParameters parameters;
        fs::remove(parameters.GetSettingsFile());
        if (!c.before.empty()) WriteBytes(parameters.GetSettingsFile(), c.before);
        c.change(parameters);
        EXPECT_EQ(ReadBytes(parameters.GetSettingsFile()), c.after);
        EXPECT_EQ(parameters.GetError(), c.error);
        if (c.error == 0 && c.after != "<missing>") EXPECT_EQ(juvtest::FileMode(parameters.GetSettingsFile()), 0600u);
    }
    TParameters parameters;
    std::string applied;
    parameters.SetStyleApplier([&](const std::string& style) { applied = style; });
    parameters.SetStyle("Dark");
    EXPECT_EQ(applied, "Dark");
    EXPECT_EQ(CurrentLanguage().GetCode(), kLanguageFrench);  // from the last case
}

TEST_F(ParametersTest, OperationsThatNeedTheSettingsFileThrowWithoutIt) {
    TParameters parameters;
    const std::function<void()> operations[] = {
        [&] { parameters.GetPasswordHash(); }, [&] { parameters.GetUserEmail(); },
        [&] { parameters.GetRecoveryEmail(); }, [&] { parameters.SetRecoveryEmail("a@b"); },
        [&] { parameters.SetSessionDuration(1); }};
    for (const auto& operation : operations) EXPECT_THROW(operation(), Exception);
    EXPECT_FALSE(fs::exists(parameters.GetSettingsFile()));
}

TEST_F(ParametersTest, KeepsTheDailyLogInOrder) {
    TParameters parameters;
    WriteBytes(parameters.GetSettingsFile(), CrLf({"H", "0", "0", "u@x", "r@x", "Windows", "0"}));
    parameters.Log("before the file exists");  // kept in memory only
    EXPECT_FALSE(fs::exists(parameters.GetLogFile()));
    parameters.OpenLog();
    EXPECT_TRUE(parameters.IsFirstShowPending());
    EXPECT_EQ(ReadBytes(parameters.GetLogFile()), "");
    EXPECT_EQ(juvtest::FileMode(parameters.GetLogFile()), 0600u);
    parameters.LogOpened();
    parameters.SetSessionDuration(1);
    parameters.Log("une ligne accentuée");
    WriteBytes(parameters.GetSessionFile(), "session");
    parameters.CloseLog();
    EXPECT_EQ(parameters.GetError(), 0);
    EXPECT_FALSE(fs::exists(parameters.GetSessionFile()));
    parameters.Log("after the close");  // dropped

    const std::string bytes = ReadBytes(parameters.GetLogFile());
    const std::string dated = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\r\n";
    const std::regex expected("before the file exists\r\nOPENED: " + dated +
                              "Start 148\r\nEnd 148\r\nune ligne accentu\xE9" "e\r\nCLOSED: " + dated + "\\*{8}\r\n");
    EXPECT_TRUE(std::regex_match(bytes, expected)) << bytes;
    EXPECT_EQ(juvtest::FileMode(parameters.GetLogFile()), 0600u);

    // A second run of the same day goes on after the first, in French this time.
    TParameters second;
    CurrentLanguage().SetLanguage(kLanguageFrench);
    second.OpenLog();
    second.LogOpened();
    second.CloseLog();
    const std::string both = ReadBytes(second.GetLogFile());
    EXPECT_EQ(both.substr(0, bytes.size()), bytes);
    EXPECT_TRUE(std::regex_match(both.substr(bytes.size()),
                                 std::regex("OUVERT: " + dated + "FERM\xC9: " + dated + "\\*{8}\r\n")))
        << both;
}

TEST_F(ParametersTest, LogFileChangedOutsideIsWrittenWhole) {
    TParameters parameters;
    parameters.OpenLog();
    parameters.Log("one");
    parameters.Log("two");
    WriteBytes(parameters.GetLogFile(), "someone else\r\n");
    parameters.Log("three");
    EXPECT_EQ(ReadBytes(parameters.GetLogFile()), CrLf({"one", "two", "three"}));
}

TEST_F(ParametersTest, RefusedAgreementDeletesTheLog) {
    TParameters parameters;
    parameters.OpenLog();
    parameters.LogOpened();
    parameters.SetAgreementAnswer(false);
    EXPECT_EQ(parameters.GetError(), 0);
    EXPECT_TRUE(parameters.IsFirstRun());
    EXPECT_FALSE(fs::exists(parameters.GetLogFile()));
    parameters.Log("not written");
    parameters.CloseLog();
    EXPECT_FALSE(fs::exists(parameters.GetLogFile()));

    // Deletions that fail: a folder stands where the file should be.
    TParameters blocked;
    fs::create_directories(blocked.GetLogFile() + "/inside");
    blocked.SetAgreementAnswer(false);
    EXPECT_EQ(blocked.GetError(), -12344);
    fs::remove_all(blocked.GetLogFile());
    blocked.OpenLog();
    fs::create_directories(blocked.GetSessionFile() + "/inside");
    blocked.CloseLog();
    EXPECT_EQ(blocked.GetError(), -12344);
    EXPECT_EQ(blocked.GetErrorMessage(), GetErrorText(-12344));
    blocked.Log("still open");  // the log stays usable after the failed close
    EXPECT_EQ(blocked.GetLogLines().back(), "still open");
    EXPECT_TRUE(ReadBytes(blocked.GetLogFile()).ends_with("********\r\nstill open\r\n"));
}

TEST_F(ParametersTest, TwoThreadsLogWithoutLosingLines) {
    TParameters parameters;
    parameters.OpenLog();
    constexpr int kLines = 300;
    auto writer = [&](const std::string& name) {
        for (int i = 0; i < kLines; ++i) parameters.Log(name + " " + std::to_string(i));
    };
    std::thread a(writer, "A"), b(writer, "B");
    a.join();
    b.join();

    const Lines lines = parameters.GetLogLines();
    ASSERT_EQ(lines.size(), 2u * kLines);
    EXPECT_EQ(ReadBytes(parameters.GetLogFile()), CrLf(lines));
    int next[2] = {0, 0};
    for (const auto& line : lines) {
        const int who = line[0] == 'A' ? 0 : 1;
        EXPECT_EQ(line.substr(2), std::to_string(next[who]++));
    }
}

TEST_F(ParametersTest, SplitsAndJoinsAddressLists) {
    TParameters parameters;
    const struct {
        std::string text;
        Lines items;
    } splits[] = {
        {"a;b;", {"a", "b"}},
        {"a;b", {"a"}},
        {";;", {"", ""}},
        {"", {}},
        {"no separator", {}},
        {"a; b;", {"a", " b"}},
        {" x@y.fr ;é@z;", {" x@y.fr ", "é@z"}},
    };
    for (const auto& c : splits) EXPECT_EQ(parameters.SplitAddresses(c.text), c.items) << c.text;

    const struct {
        Lines items;
        std::string text;
    } joins[] = {{{}, ""}, {{"a"}, "a; "}, {{"a", "b"}, "a; b; "}, {{"", ""}, "; ; "}};
    for (const auto& c : joins) EXPECT_EQ(parameters.JoinAddresses(c.items), c.text) << c.text;

    EXPECT_EQ(parameters.SplitAddresses(parameters.JoinAddresses({"a", "b"})), (Lines{"a", " b"}));
}
