#include "services/Parameters.h"

#include "crypto/Random.h"
#include "platform/Exception.h"
#include "platform/FileDescriptor.h"
#include "services/Converter.h"
#include "services/ErrorManagement.h"
#include "services/Language.h"
#include "support/RaisedText.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace JUV_TEST_FILE {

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

// The bytes this process has read from files so far (rchar of /proc/self/io).
uint64_t BytesRead() {
    std::ifstream io("/proc/self/io");
    std::string field;
    uint64_t value = 0;
    while (io >> field >> value)
        if (field == "rchar:") return value;
    ADD_FAILURE() << "no rchar in /proc/self/io";
    return 0;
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
    EXPECT_TRUE(
        std::regex_match(first->GetLogFile(), std::regex(Path("Parameters/Log/") + R"(juv_\d{4}-\d{2}-\d{2}\.log)")));
    EXPECT_EQ(first->GetVersion(), ProjectVersion());
    EXPECT_FALSE(fs::exists(first->GetLogFile()));  // made by OpenLog

    first->SetAgreementAnswer(true);
    EXPECT_FALSE(first->IsFirstRun());
    EXPECT_FALSE(TParameters().IsFirstRun());

    // A plain file where a folder belongs stops the start.
    fs::remove_all(Path("PJ"));
    WriteBytes(Path("PJ"), "x");
    EXPECT_THROW(TParameters(), SettingsError);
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

// A run killed while writing a file leaves the fresh file of that output in the folder of the output;
// the next start removes every such file from the settings object's folders, and nothing else (the
// certificate stores sweep theirs).
TEST_F(ParametersTest, StartRemovesWhatKilledWritersLeftWhereOutputsAreMade) {
    { TParameters install; }
    const Lines folders = {"Parameters/", "Parameters/Log/"};
    const std::string stale = ".juvtmp-Ab12Cd";
    const Lines kept = {"key.priv", ".juvtmp-short", ".juvtmp-Ab12Cd.jvf", "x.juvtmp-Ab12Cd"};
    for (const auto& folder : folders) {
        fs::create_directories(Path(folder));
        WriteBytes(Path(folder + stale), "partial");
        for (const auto& name : kept) WriteBytes(Path(folder + name), "kept");
    }

    TParameters parameters;
    for (const auto& folder : folders) {
        SCOPED_TRACE(folder);
        EXPECT_FALSE(fs::exists(Path(folder + stale)));
        for (const auto& name : kept) EXPECT_TRUE(fs::exists(Path(folder + name))) << name;
    }
}

// The start looks only at its own folders: those of the stored mails, which grow with the mailbox, and
// the certificate stores', which grow with the correspondents, are not even opened.
TEST_F(ParametersTest, StartOpensNoFolderThatGrowsWithTheData) {
    { TParameters install; }
    const Lines mailFolders = {"Inbox/",    "Inbox/" + std::string(64, 'A') + "/", "Inbox/Transit/", "JUVCert/",
                               "MailsCert/", "JUVArchives/", "MailsArchives/"};
    for (const auto& folder : mailFolders) fs::create_directories(Path(folder));
    const FileDescriptor events(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ASSERT_GE(events.get(), 0);
    for (const auto& folder : mailFolders) ASSERT_GE(inotify_add_watch(events.get(), Path(folder).c_str(), IN_OPEN), 0);

    TParameters parameters;
    // The kernel queues the event within the call that opens a folder: none is waiting.
    alignas(inotify_event) char buffer[4096];
    EXPECT_EQ(read(events.get(), buffer, sizeof buffer), -1) << "a folder that grows with the data was opened";
}

TEST_F(ParametersTest, ReadsTheSettingsFileByLine) {
    const struct {
        const char* name;
        std::optional<std::string> file;  // bytes on disk; nothing for no file
        std::string hash, user, recovery, style;
        int32_t language, languageError, duration;
    } cases[] = {
        {"installed, French, Windows-1252",
         CrLf({"ABCD", "1", "0", "user@example.org",
               "r\xE9"
               "cup@example.org",
               "Dark", "3"}),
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
         [](TParameters& p) { p.SetSessionDuration(1); }, CrLf({"H", "0", "0", "u@x", "r@x", "Windows", "1", "extra"}),
         0},
        {"short file: line left alone", CrLf({"H"}),
         [](TParameters& p) {
             p.SetLanguage(1);
             p.SetStyle("Dark");
         },
         CrLf({"H"}), 0},
        {"damaged file: session duration refused", CrLf({"H", "0", "0", "u@x", "r@x"}),
         [](TParameters& p) { p.SetSessionDuration(2); }, CrLf({"H", "0", "0", "u@x", "r@x"}), -11209},
        {"no file: language and style only applied", "",
         [](TParameters& p) {
             p.SetLanguage(1);
             p.SetStyle("Dark");
         },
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
    for (const auto& operation : operations) EXPECT_THROW(operation(), SettingsError);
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
                              "Start 148\r\nEnd 148\r\nune ligne accentu\xE9"
                              "e\r\nCLOSED: " +
                              dated + "\\*{8}\r\n");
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
    // Seen at the next look at the file.
    std::this_thread::sleep_for(kLogFileRecheck + std::chrono::milliseconds(20));
    parameters.Log("three");
    EXPECT_EQ(ReadBytes(parameters.GetLogFile()), CrLf({"one", "two", "three"}));
}

// Each new line goes to the file at the log's path, in the encoding the file has, whatever became of
// the file the lines before went to.
TEST_F(ParametersTest, NewLogLinesFollowTheFileAtThePathInItsEncoding) {
    TParameters parameters;
    parameters.OpenLog();
    const std::string path = parameters.GetLogFile();
    parameters.Log("日本");  // the first line chooses UTF-8
    parameters.Log("été");
    const std::string mark = "\xEF\xBB\xBF";
    EXPECT_EQ(ReadBytes(path), mark + CrLf({"日本", "été"}));

    // Replaced by a file of the same size: once the file is looked at again, the lines go on in it.
    const std::string same = mark + CrLf({"日本", "ete!!"});
    ASSERT_EQ(same.size(), ReadBytes(path).size());
    WriteBytes(path + ".new", same);
    fs::rename(path + ".new", path);
    std::this_thread::sleep_for(kLogFileRecheck + std::chrono::milliseconds(20));
    parameters.Log("trois");
    EXPECT_EQ(ReadBytes(path), same + "trois\r\n");

    // Gone: no file is made for the next line.
    fs::remove(path);
    std::this_thread::sleep_for(kLogFileRecheck + std::chrono::milliseconds(20));
    parameters.Log("quatre");
    EXPECT_EQ(ReadBytes(path), "<missing>");
}

// A start over a long day's log looks at its size and first bytes and appends: the earlier runs' bytes
// are not read, stay as they were (their own line ends too) and are not held by the run.
TEST_F(ParametersTest, OpeningALongDayLogReadsNoMoreThanItsHeadAndAppends) {
    TParameters parameters;
    std::string earlier;
    for (int i = 0; earlier.size() < (8u << 20); ++i) earlier += "Start " + std::to_string(i) + "\n";
    WriteBytes(parameters.GetLogFile(), earlier);
    const uint64_t before = BytesRead();
    parameters.OpenLog();
    parameters.LogOpened();
    parameters.Log("une ligne accentuée");
    EXPECT_LT(BytesRead() - before, 64u << 10);
    EXPECT_EQ(parameters.GetLogLines().size(), 2u);
    parameters.CloseLog();

    const std::string bytes = ReadBytes(parameters.GetLogFile());
    ASSERT_GT(bytes.size(), earlier.size());
    ASSERT_TRUE(bytes.starts_with(earlier));
    const std::string dated = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\r\n";
    EXPECT_TRUE(std::regex_match(bytes.substr(earlier.size()),
                                 std::regex("OPENED: " + dated + "une ligne accentu\xE9" + "e\r\nCLOSED: " + dated +
                                            "\\*{8}\r\n")));
}

// A run killed mid-line leaves the day's last line without its end: the next start ends that line in
// place, and nothing of the earlier runs is read or written again (the same file, their own line ends).
TEST_F(ParametersTest, ADayLogsLastLineWithoutItsEndIsEndedInPlace) {
    TParameters parameters;
    const std::string path = parameters.GetLogFile();
    std::string earlier;
    for (int i = 0; earlier.size() < (8u << 20); ++i) earlier += "Start " + std::to_string(i) + "\n";
    earlier += "Start cut sh";
    WriteBytes(path, earlier);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    const uint64_t read = BytesRead();
    parameters.OpenLog();
    parameters.Log("trois");
    EXPECT_LT(BytesRead() - read, 64u << 10);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
    EXPECT_TRUE(juvtest::SameBytes(juvtest::AsBytes(ReadBytes(path)), juvtest::AsBytes(earlier + "\r\ntrois\r\n")));

    // Any line end ends it; an empty file has no line to end.
    const std::pair<std::string, std::string> small[] = {
        {"", "b\r\n"}, {"a\r\n", "a\r\nb\r\n"}, {"a\n", "a\nb\r\n"}, {"a\r", "a\rb\r\n"}, {"a", "a\r\nb\r\n"}};
    for (const auto& [bytes, logged] : small) {
        SCOPED_TRACE(bytes);
        TParameters again;
        WriteBytes(path, bytes);
        again.OpenLog();
        again.Log("b");
        EXPECT_EQ(ReadBytes(path), logged);
    }
}

// A day's log in UTF-16, which only another program leaves, is rewritten once in the log's own form,
// its lines kept.
TEST_F(ParametersTest, ADayLogNotInTheLogsFormIsRewrittenInIt) {
    const struct {
        const char* what;
        std::string bytes;
        std::string rewritten;
    } cases[] = {
        {"UTF-16", std::string("\xFF\xFEo\0n\0\xE9\0\r\0\n\0", 12), "on\xE9\r\n"},
        {"UTF-16, big-endian", std::string("\xFE\xFF\0o\0n\0\xE9\0\r\0\n", 12), "on\xE9\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TParameters parameters;
        WriteBytes(parameters.GetLogFile(), c.bytes);
        parameters.OpenLog();
        parameters.Log("trois");
        EXPECT_EQ(ReadBytes(parameters.GetLogFile()), c.rewritten + "trois\r\n");
        EXPECT_EQ(parameters.GetLogLines(), Lines{"trois"});
        fs::remove(parameters.GetLogFile());
    }
}

// Anything at the day's log's path but a regular file of the user's is left as it is, and nothing waits
// on it: the run's lines go to the day's own file beside it, after a line that says why.
TEST_F(ParametersTest, AnythingButARegularFileOfTheUsersAtTheLogsPathIsLeftAsItIs) {
    const std::string elsewhere = dir_.file("elsewhere.txt");
    std::optional<FileDescriptor> reader;
    const struct {
        const char* what;
        std::function<void(const std::string&)> make;
        std::function<void(const std::string&)> check;
    } cases[] = {
        {"a link to a file elsewhere",
         [&](const std::string& day) {
             WriteBytes(elsewhere, "not the log\r\n");
             fs::create_symlink(elsewhere, day);
         },
         [&](const std::string& day) {
             EXPECT_TRUE(fs::is_symlink(day));
             EXPECT_EQ(ReadBytes(elsewhere), "not the log\r\n");
         }},
        {"a pipe no program opened", [](const std::string& day) { ASSERT_EQ(::mkfifo(day.c_str(), 0600), 0); },
         [](const std::string& day) { EXPECT_TRUE(fs::is_fifo(day)); }},
        {"a pipe another program reads",
         [&](const std::string& day) {
             ASSERT_EQ(::mkfifo(day.c_str(), 0600), 0);
             reader.emplace(::open(day.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
         },
         [&](const std::string&) {
             char byte = 0;
             EXPECT_EQ(::read(reader->get(), &byte, 1), -1) << "the pipe got the log's lines";
             reader.reset();
         }},
        {"a folder", [](const std::string& day) { fs::create_directory(day); },
         [](const std::string& day) { EXPECT_TRUE(fs::is_empty(day)); }},
        {"another user's file",
         [](const std::string& day) {
             WriteBytes(day, "theirs\r\n");
             if (::geteuid() == 0) ASSERT_EQ(::chown(day.c_str(), 65534, 65534), 0);
         },
         [](const std::string& day) { EXPECT_EQ(ReadBytes(day), "theirs\r\n"); }},
    };
    const std::string dated = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\r\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string_view(c.what) == "another user's file" && ::geteuid() != 0) continue;  // root's to make
        TParameters parameters;
        const std::string day = parameters.GetLogFile();
        c.make(day);
        parameters.OpenLog();
        parameters.LogOpened();
        parameters.Log("une ligne");
        parameters.CloseLog();
        c.check(day);
        const std::string own = parameters.GetLogFile();
        EXPECT_TRUE(std::regex_match(own, std::regex(Path("Parameters/Log/") + R"(juv_\d{4}-\d{2}-\d{2}-own\.log)")))
            << own;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(own)));
        EXPECT_EQ(juvtest::FileMode(own), 0600u);
        const std::string bytes = ReadBytes(own);
        EXPECT_TRUE(std::regex_match(bytes, std::regex("Log file left as it is, not a regular file of yours: " + day +
                                                       "\r\nOPENED: " + dated + "une ligne\r\nCLOSED: " + dated +
                                                       "\\*{8}\r\n")))
            << bytes;
        fs::remove_all(day);
        fs::remove(own);
    }
}

// Every run of a day whose log is refused writes to one file, the day's own, after the earlier runs'
// lines: five starts make no more files than one. That file is held to the same rule: one refused too
// is left as it is, nothing waits on it, and the open says why, naming both.
TEST_F(ParametersTest, TheRunsOfADayWhoseLogIsRefusedShareOneFileOfTheDaysOwn) {
    const std::string elsewhere = dir_.file("elsewhere.txt");
    WriteBytes(elsewhere, "not the log\r\n");
    const std::string day = TParameters().GetLogFile();
    fs::create_symlink(elsewhere, day);
    std::string own;
    for (int run = 0; run < 5; ++run) {
        TParameters parameters;
        parameters.OpenLog();
        parameters.Log("run " + std::to_string(run));
        parameters.CloseLog();
        own = parameters.GetLogFile();
    }
    EXPECT_EQ(ReadBytes(elsewhere), "not the log\r\n");
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(Path("Parameters/Log"))) files.insert(entry.path().string());
    EXPECT_EQ(files, (std::set<std::string>{day, own}));
    EXPECT_EQ(juvtest::FileMode(own), 0600u);
    const std::string dated = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\r\n";
    const std::string run = "Log file left as it is, not a regular file of yours: " + day +
                            "\r\nrun [0-9]\r\nCLOSED: " + dated + "\\*{8}\r\n";
    const std::string bytes = ReadBytes(own);
    EXPECT_TRUE(std::regex_match(bytes, std::regex("(" + run + "){5}"))) << bytes;

    const struct {
        const char* what;
        std::function<void()> make;
        std::function<bool()> left;
    } refused[] = {
        {"a link", [&] { fs::create_symlink(elsewhere, own); }, [&] { return fs::is_symlink(own); }},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(own.c_str(), 0600), 0); }, [&] { return fs::is_fifo(own); }},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        fs::remove(own);
        c.make();
        TParameters parameters;
        EXPECT_EQ(juvtest::RaisedText([&] { parameters.OpenLog(); }),
                  "Log files left as they are, neither is a regular file of yours: " + day + ", " + own);
        EXPECT_TRUE(c.left());
        EXPECT_EQ(ReadBytes(elsewhere), "not the log\r\n");
    }
}

// A day's log replaced by a link while the run writes to it: the link is not followed, and the run's
// lines, those it keeps, go on in a file of its own.
TEST_F(ParametersTest, ALogReplacedByALinkDuringTheRunIsLeftAsItIs) {
    TParameters parameters;
    parameters.OpenLog();
    parameters.Log("one");
    const std::string day = parameters.GetLogFile();
    const std::string elsewhere = dir_.file("elsewhere.txt");
    WriteBytes(elsewhere, "abcde");  // as long as the log: it looks unchanged
    fs::create_symlink(elsewhere, day + ".link");
    fs::rename(day + ".link", day);
    std::this_thread::sleep_for(kLogFileRecheck + std::chrono::milliseconds(20));
    parameters.Log("two");
    EXPECT_EQ(ReadBytes(elsewhere), "abcde");
    EXPECT_TRUE(fs::is_symlink(day));
    EXPECT_NE(parameters.GetLogFile(), day);
    EXPECT_EQ(ReadBytes(parameters.GetLogFile()),
              CrLf({"one", "two", "Log file left as it is, not a regular file of yours: " + day}));
}

// The run keeps no more than its last kLogLinesKept bytes of lines, which a file changed outside is
// written with; the file keeps every line.
TEST_F(ParametersTest, TheRunKeepsABoundedCopyOfItsLines) {
    TParameters parameters;
    parameters.OpenLog();
    Lines logged;
    for (size_t bytes = 0; bytes < 2 * kLogLinesKept; bytes += logged.back().size())
        logged.push_back(std::to_string(logged.size()) + " " + std::string(100, 'x'));
    for (const auto& line : logged) parameters.Log(line);
    EXPECT_EQ(ReadBytes(parameters.GetLogFile()), CrLf(logged));

    const Lines kept = parameters.GetLogLines();
    size_t bytes = 0;
    for (const auto& line : kept) bytes += line.size() + sizeof line;
    EXPECT_LE(bytes, kLogLinesKept);
    EXPECT_GE(bytes, kLogLinesKept / 2);
    ASSERT_FALSE(kept.empty());
    EXPECT_TRUE(std::equal(kept.rbegin(), kept.rend(), logged.rbegin()));

    WriteBytes(parameters.GetLogFile(), "cleared\r\n");
    std::this_thread::sleep_for(kLogFileRecheck + std::chrono::milliseconds(20));
    parameters.Log("after");
    Lines after = kept;
    after.push_back("after");
    EXPECT_EQ(parameters.GetLogLines().back(), "after");
    const std::string file = ReadBytes(parameters.GetLogFile());
    EXPECT_TRUE(file.ends_with(CrLf({logged.back(), "after"})));
    EXPECT_TRUE(CrLf(after).ends_with(file));
}

// A log moved away by another program goes on taking the run's lines; none is made at the path.
TEST_F(ParametersTest, ALogMovedAwayKeepsTheRunsLines) {
    TParameters parameters;
    parameters.OpenLog();
    parameters.Log("one");
    const std::string moved = parameters.GetLogFile() + ".old";
    fs::rename(parameters.GetLogFile(), moved);
    parameters.Log("two");
    std::this_thread::sleep_for(kLogFileRecheck + std::chrono::milliseconds(20));
    parameters.Log("three");
    EXPECT_EQ(ReadBytes(moved), CrLf({"one", "two", "three"}));
    EXPECT_EQ(ReadBytes(parameters.GetLogFile()), "<missing>");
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

namespace {

// python's hashes of the passwords (see tests/tools/password_oracle.py), "REFUSED" for one too long.
Lines OracleHashes(const Lines& passwords) {
    std::string input;
    for (const auto& password : passwords)
        input += juvtest::Hex(juvtest::Bytes(password.begin(), password.end())) + "\n";
    std::istringstream answer(juvtest::RunPython("tools/password_oracle.py", {}, input));
    Lines hashes;
    for (std::string line; std::getline(answer, line);) hashes.push_back(line);
    EXPECT_EQ(hashes.size(), passwords.size());
    return hashes;
}

std::string Repeat(const std::string& piece, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += piece;
    return text;
}

bool HasLines(const Lines& log, const Lines& wanted) {
    return std::search(log.begin(), log.end(), wanted.begin(), wanted.end()) != log.end();
}

}  // namespace

// The 8-bit form up to its first zero byte, against hashlib; more than 255 characters are refused.
TEST_F(ParametersTest, MasterPasswordHashAgainstHashlib) {
    const Lines passwords = {
        "",
        "abc",
        "pässwörd",
        "\u0141ock",
        "Aock",
        "a\u0100b",
        "\U0001F600 smile",
        Repeat("é", 255),
        Repeat("x", 256),
        Repeat("\u0100", 300),
        Repeat("ab", 600),
    };
    const Lines expected = OracleHashes(passwords);
    ASSERT_EQ(expected[3], expected[4]);  // U+0141 and U+0041 share their low byte
    ASSERT_EQ(expected[8], "REFUSED");
    TParameters parameters;
    for (size_t i = 0; i < passwords.size(); ++i) {
        const std::string hash = parameters.HashMasterPassword(passwords[i]);
        if (expected[i] == "REFUSED") {
            EXPECT_EQ(hash, "") << i;
            EXPECT_EQ(parameters.GetError(), kConverterTooLong) << i;
        } else {
            EXPECT_EQ(hash, expected[i]) << i;
            EXPECT_EQ(parameters.GetError(), 0) << i;
        }
    }
}

// The file of a new installation, byte for byte; a second one replaces it whole; a password change
// replaces line 0 only; the prompt's check.
TEST_F(ParametersTest, CreatesTheSettingsFileAndChangesThePassword) {
    const Lines hashes = OracleHashes({"Sésame ouvre-toi", "n3w", Repeat("z", 256)});
    TParameters parameters;
    parameters.OpenLog();
    parameters.CreateSettingsFile("Sésame ouvre-toi", kLanguageFrench, "moi@exemple.fr", "secours@exemple.fr");
    EXPECT_EQ(ReadBytes(parameters.GetSettingsFile()),
              CrLf({hashes[0], "1", "0", "moi@exemple.fr", "secours@exemple.fr", "Windows", "0"}));
    EXPECT_EQ(juvtest::FileMode(parameters.GetSettingsFile()), 0600u);
    EXPECT_TRUE(HasLines(parameters.GetLogLines(), {"Start 146", "End 146"}));
    EXPECT_TRUE(parameters.IsMasterPassword("Sésame ouvre-toi"));
    EXPECT_FALSE(parameters.IsMasterPassword("sésame ouvre-toi"));
    EXPECT_FALSE(parameters.IsMasterPassword(""));

    WriteBytes(parameters.GetSettingsFile(), CrLf({"OLD", "0", "0", "a@b", "c@d", "Dark", "3", "extra"}));
    parameters.CreateSettingsFile("n3w", kLanguageEnglish, "u@x", "r@x");
    EXPECT_EQ(ReadBytes(parameters.GetSettingsFile()), CrLf({hashes[1], "0", "0", "u@x", "r@x", "Windows", "0"}));

    WriteBytes(parameters.GetSettingsFile(), CrLf({"OLD", "1", "0", "a@b", "c@d", "Dark", "3"}));
    parameters.ChangePassword("n3w");
    EXPECT_EQ(ReadBytes(parameters.GetSettingsFile()), CrLf({hashes[1], "1", "0", "a@b", "c@d", "Dark", "3"}));
    EXPECT_TRUE(HasLines(parameters.GetLogLines(), {"Start 147", "End 147"}));

    // A refused password writes nothing and ends without its "End" line.
    const std::string before = ReadBytes(parameters.GetSettingsFile());
    parameters.ChangePassword(Repeat("z", 256));
    EXPECT_EQ(parameters.GetError(), kConverterTooLong);
    EXPECT_EQ(ReadBytes(parameters.GetSettingsFile()), before);
    EXPECT_EQ(parameters.GetLogLines().back(), "Start 147");
    fs::remove(parameters.GetSettingsFile());
    parameters.CreateSettingsFile(Repeat("z", 256), kLanguageEnglish, "u@x", "r@x");
    EXPECT_FALSE(fs::exists(parameters.GetSettingsFile()));
    EXPECT_EQ(hashes[2], "REFUSED");

    EXPECT_THROW(parameters.ChangePassword("n3w"), SettingsError);
    EXPECT_THROW(parameters.IsMasterPassword("n3w"), SettingsError);
}

// Written once, read-only, the same after a restart; read once and then kept.
TEST_F(ParametersTest, SaltIsWrittenOnceAndKept) {
    std::string salt;
    {
        TParameters first;
        EXPECT_EQ(first.GetSalt(), "");
        first.EnsureSalt();
        ASSERT_EQ(first.GetError(), 0);
        const std::string bytes = ReadBytes(first.GetSaltFile());
        EXPECT_TRUE(std::regex_match(bytes, std::regex("^[0-9A-F]{64}\r\n$"))) << bytes;
        EXPECT_EQ(juvtest::FileMode(first.GetSaltFile()), 0400u);
        salt = bytes.substr(0, 64);
        EXPECT_EQ(first.GetSalt(), salt);
        const Lines log = first.GetLogLines();
        EXPECT_EQ(log, (Lines{"Start 156", "End 156", "Start 155", "End 155", "Start 156", "End 156"}));
    }
    fs::permissions(Path("Parameters/juv_salt.txt"), fs::perms::owner_read | fs::perms::owner_write);
    TParameters second;
    ASSERT_FALSE(second.IsFirstRun());
    second.EnsureSalt();
    EXPECT_EQ(second.GetError(), 0);
    EXPECT_EQ(ReadBytes(second.GetSaltFile()), salt + "\r\n");
    EXPECT_EQ(juvtest::FileMode(second.GetSaltFile()), 0400u);  // read-only again
    EXPECT_EQ(second.GetSalt(), salt);

    // The text read once is what later calls give, even if the file changes.
    fs::permissions(second.GetSaltFile(), fs::perms::owner_read | fs::perms::owner_write);
    WriteBytes(second.GetSaltFile(), std::string(64, 'A') + "\r\n");
    EXPECT_EQ(second.GetSalt(), salt);
    EXPECT_EQ(TParameters().GetSalt(), std::string(64, 'A'));

    // A failing random source creates nothing.
    fs::remove(second.GetSaltFile());
    const RandomSource old = SetRandomSource([](uint8_t*, size_t) { return false; });
    TParameters third;
    third.EnsureSalt();
    SetRandomSource(old);
    EXPECT_EQ(third.GetError(), kRandomFailure);
    EXPECT_FALSE(fs::exists(third.GetSaltFile()));
    EXPECT_EQ(third.GetSalt(), "");
}

// A new salt would not open the keys the old one protects: after the first run, a missing salt with
// key files in either store is an error and nothing is created.
TEST_F(ParametersTest, MissingSaltBesideKeyFilesIsAnError) {
    { TParameters install; }
    EXPECT_EQ(GetErrorText(kErrorSaltMissingWithKeys, kLanguageEnglish),
              "error: The salt file is missing while private keys exist!\n");
    const struct {
        const char* what;
        std::string keyFile;  // under JUV/, "" for none
        bool firstRun;
        bool created;
    } cases[] = {
        {"no key files", "", false, true},
        {"a key of the master store", "JUVCert/0123456789ABCDEF01234567.priv", false, false},
        {"a key of the mail store", "MailsCert/0123456789ABCDEF01234567.priv", false, false},
        {"certificates only", "MailsCert/0123456789ABCDEF01234567.pub", false, true},
        {"a first run over old keys starts afresh", "JUVCert/0123456789ABCDEF01234567.priv", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Path("JUVCert"));
        fs::remove_all(Path("MailsCert"));
        if (c.firstRun)
            fs::remove_all(Path("Parameters"));
        else
            fs::remove(Path("Parameters/juv_salt.txt"));
        if (!c.keyFile.empty()) {
            fs::create_directories(fs::path(Path(c.keyFile)).parent_path());
            WriteBytes(Path(c.keyFile), "key");
        }
        TParameters parameters;
        ASSERT_EQ(parameters.IsFirstRun(), c.firstRun);
        parameters.EnsureSalt();
        EXPECT_EQ(parameters.GetError(), c.created ? 0 : kErrorSaltMissingWithKeys);
        EXPECT_EQ(parameters.GetLogLines().back(), c.created ? "End 155" : "Start 155");
        EXPECT_EQ(fs::exists(parameters.GetSaltFile()), c.created);
        EXPECT_EQ(parameters.GetSalt().size(), c.created ? 64u : 0u);
    }
}

// Fixed identifiers from hashlib and base64 (tests/gen/gen_machine_id_vectors.py).
TEST_F(ParametersTest, MachineIdentifierVectors) {
    std::ifstream in(juvtest::TestPath("vectors/machine_id.txt"));
    ASSERT_TRUE(in);
    int run = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string address, id;
        fields >> address >> id;
        if (address == "-") address.clear();
        std::vector<uint8_t> hardware;
        for (size_t i = 0; i < address.size(); i += 3)
            hardware.push_back(static_cast<uint8_t>(std::stoul(address.substr(i, 2), nullptr, 16)));
        TParameters parameters;
        parameters.SetAdapterLister([&] { return std::vector<NetworkAdapter>{{"eth0", 2, hardware, {"192.0.2.7"}}}; });
        EXPECT_EQ(parameters.GetMacAddress(), address);
        EXPECT_EQ(parameters.GetMachineId(), id) << address;
        EXPECT_EQ(parameters.GetError(), 0);
        EXPECT_EQ(parameters.GetLogLines(),
                  (Lines{"Start 151", "End 151", "Start 152", "Start 151", "End 151", "End 152"}));
        ++run;
    }
    EXPECT_EQ(run, 4);
}

// The last adapter, in the list's order, with a hardware address and a first IPv4 address other than
// 0.0.0.0; the list's failure passes through.
TEST_F(ParametersTest, MachineIdentifierTakesTheLastQualifyingAdapter) {
    const std::vector<uint8_t> a = {0x0A, 0, 0, 0, 0, 1}, b = {0x0B, 0, 0, 0, 0, 2}, c = {0x0C, 0, 0, 0, 0, 3};
    const struct {
        const char* what;
        std::vector<NetworkAdapter> adapters;
        std::string expected;
    } cases[] = {
        {"A unset, B and C set: C",
         {{"a", 1, a, {"0.0.0.0"}}, {"b", 2, b, {"192.168.1.2"}}, {"c", 3, c, {"10.0.0.5"}}},
         "0C-00-00-00-00-03"},
        {"the last one unset", {{"b", 2, b, {"192.168.1.2"}}, {"c", 3, c, {"0.0.0.0"}}}, "0B-00-00-00-00-02"},
        {"only the first address counts",
         {{"a", 1, a, {"10.0.0.1"}}, {"b", 2, b, {"0.0.0.0", "10.0.0.2"}}},
         "0A-00-00-00-00-01"},
        {"no IPv4 address", {{"a", 1, a, {}}, {"b", 2, b, {}}}, ""},
        {"a tunnel without hardware address",
         {{"a", 1, a, {"10.0.0.1"}}, {"tun0", 9, {}, {"10.8.0.1"}}},
         "0A-00-00-00-00-01"},
        {"no adapter", {}, ""},
    };
    for (const auto& test : cases) {
        TParameters parameters;
        parameters.SetAdapterLister([&] { return test.adapters; });
        EXPECT_EQ(parameters.GetMacAddress(), test.expected) << test.what;
        const std::string id = parameters.GetMachineId();
        EXPECT_EQ(id.size(), 44u) << test.what;
        EXPECT_EQ(id.back(), '=') << test.what;
    }

    TParameters parameters;
    parameters.SetAdapterLister(
        []() -> std::vector<NetworkAdapter> { throw SystemError("GetAdaptersInfo failed with error: 12"); });
    EXPECT_THROW(parameters.GetMachineId(), SystemError);
    EXPECT_EQ(parameters.GetError(), 0);
    EXPECT_EQ(parameters.GetLogLines(), (Lines{"Start 152", "Start 151"}));
}

}  // namespace JUV_TEST_FILE
