/*
 * Tests the password session of TParameters. CreateSession keeps the typed password in memory and
 * writes a signed five-line session file that holds nothing of it. IsSessionValid checks that file
 * against the held session through the fake signer. EndSessionIfExpired, LoadSession, clearing a
 * share and CloseLog each end the session. Every test runs on a SessionScope that supplies the
 * parameters, a fake signer and a clock the test moves by hand, so expiry is tried at chosen
 * seconds.
 */
#include "services/PasswordSession.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>

#include "crypto/Random.h"
#include "platform/Exception.h"
#include "platform/LineFile.h"
#include "platform/Text.h"
#include "services/Parameters.h"
#include "support/SessionFakes.h"
#include "support/TestSupport.h"

namespace JUV_TEST_FILE {

using namespace juv;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

const std::string kPassword = "Mot de passe \xC3\xA9t\xC3\xA9";  // "été": one 8-bit character each

// The settings object of a test, with the fake master key pair and the hand-moved clock.
class SessionTest : public ::testing::Test {
protected:
    // ReadLineFile reports success by returning false, so a failed read fails the test and gives
    // back an empty list.
    Lines FileLines() const {
        Lines lines;
        EXPECT_FALSE(ReadLineFile(parameters_->GetSessionFile(), lines));
        return lines;
    }
    // ASSERT inside a void helper leaves only the helper; the calling test goes on after a failed
    // write.
    void WriteLines(const Lines& lines) const { ASSERT_FALSE(WriteLineFile(parameters_->GetSessionFile(), lines)); }
    bool FileExists() const { return fs::exists(parameters_->GetSessionFile()); }
    // Keeps only the "Start " and "End " log lines, so the order of the session's logged steps can
    // be compared without the other log lines.
    std::vector<std::string> Traces() const {
        std::vector<std::string> traces;
        for (const auto& line : parameters_->GetLogLines())
            if (line.starts_with("Start ") || line.starts_with("End ")) traces.push_back(line);
        return traces;
    }

    // Declared before the three references below, since members are built in declaration order and
    // the references bind to members of scope_.
    juvtest::SessionScope scope_{kPassword};
    juvtest::FakeSessionSigner& signer_ = scope_.signer;
    juvtest::ManualClock& clock_ = scope_.clock;
    std::unique_ptr<TParameters>& parameters_ = scope_.parameters;
};

// A random source that reports failure on every request, whatever buffer it is given;
// SetRandomSource(nullptr) undoes it.
bool FailingSource(uint8_t*, size_t) { return false; }

}  // namespace

TEST_F(SessionTest, GivesThePasswordBackAndKeepsItOutOfTheFile) {
    parameters_->CreateSession(kPassword, 2);
    EXPECT_EQ(parameters_->GetError(), 0);
    EXPECT_EQ(parameters_->GetSessionPassword().get(), kPassword);
    EXPECT_TRUE(parameters_->IsSessionValid());
    // The traces nest: 142 starts and ends inside 144, then 143 and 145 each run on their own.
    EXPECT_EQ(Traces(), (std::vector<std::string>{"Start 144", "Start 142", "End 142", "End 144", "Start 143",
                                                  "End 143", "Start 145", "End 145"}));

    // The file: the session's identifier, an empty line, the start, the code, the signature of lines
    // 0 to 3. Nothing in it depends on the password.
    const Lines lines = FileLines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("[0-9A-F]{64}")));
    EXPECT_EQ(lines[1], "");
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"([0-9]{2}/[0-9]{2}/[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2})")));
    EXPECT_EQ(lines[3], "2");
    EXPECT_EQ(lines[4], juvtest::Hex(juvtest::FakeSessionSigner::Expected(
                            juvtest::AsBytes(lines[0] + lines[1] + lines[2] + lines[3]))));
    // The file is readable and writable by its owner only.
    EXPECT_EQ(juvtest::FileMode(parameters_->GetSessionFile()), 0600u);

    // A new session of the same password: a new identifier, the same password.
    parameters_->CreateSession(kPassword, 0);
    // Each creation draws a new identifier, even for the same password, and writes the new
    // duration code.
    EXPECT_NE(FileLines()[0], lines[0]);
    EXPECT_EQ(FileLines()[3], "0");
    EXPECT_EQ(parameters_->GetSessionPassword().get(), kPassword);
}

TEST_F(SessionTest, PasswordComesBackInItsEightBitForm) {
    const struct {
        std::string typed, back;
    } cases[] = {
        {"", ""},
        {"plain ascii", "plain ascii"},
        {"\xE2\x82\xAC\xC5\x81", "\xC2\xAC\x41"},  // U+20AC, U+0141: their low bytes AC 41
        {"ab\xC4\x80"
         "cd",
         "ab"},                                          // U+0100 has a zero low byte: the password ends there
        {std::string(255, 'x'), std::string(255, 'x')},  // the longest
    };
    // Each case has its own signer built from the typed password, so the fake master key pair
    // accepts that password.
    for (const auto& c : cases) {
        juvtest::FakeSessionSigner signer(c.typed);
        parameters_->SetSessionSigner(&signer);
        parameters_->CreateSession(c.typed, 1);
        ASSERT_EQ(parameters_->GetError(), 0) << c.typed;
        const std::string back = parameters_->GetSessionPassword().get();
        EXPECT_EQ(back, c.back) << c.typed;
        // The password comes back as the low byte of each typed character, cut at the first zero;
        // for "ab" followed by U+0100 and "cd", only "ab" remains.
        const auto typed = LowBytes(c.typed);
        EXPECT_EQ(LowBytes(back), std::vector<uint8_t>(typed.begin(), std::find(typed.begin(), typed.end(), 0)));
        EXPECT_TRUE(parameters_->IsSessionValid()) << c.typed;
    }
    // The loop's signer dies at the end of each pass, so the fixture's signer is put back before
    // teardown uses the parameters.
    parameters_->SetSessionSigner(&signer_);
}

TEST_F(SessionTest, FailedCreationChangesNothing) {
    parameters_->CreateSession(kPassword, 1);
    // Taken after a successful creation: each failing case must leave this file and the held
    // password exactly as they were.
    const Lines before = FileLines();
    const struct {
        const char* what;
        std::string password;
        std::function<void()> arrange, restore;
        int32_t code;
    } cases[] = {
        {"too long a password", std::string(256, 'x'), [] {}, [] {}, -10104},
        {"a password the master key pair refuses", "wrong", [] {}, [] {}, juvtest::FakeSessionSigner::kWrongPassword},
        {"the random source failing", kPassword, [] { SetRandomSource(FailingSource); },
         [] { SetRandomSource(nullptr); }, kRandomFailure},
    };
    for (const auto& c : cases) {
        // The source is restored right after the call, before any check, so later cases and tests
        // get the normal random source back.
        c.arrange();
        parameters_->CreateSession(c.password, 3);
        c.restore();
        EXPECT_EQ(parameters_->GetError(), c.code) << c.what;
        EXPECT_EQ(FileLines(), before) << c.what;
        EXPECT_EQ(parameters_->GetSessionPassword().get(), kPassword) << c.what;
        EXPECT_TRUE(parameters_->IsSessionValid()) << c.what;
    }

    // A file that cannot be written: the exception, and the earlier session stays.
    fs::remove(parameters_->GetSessionFile());
    // A directory that has an entry cannot be replaced by a file, so writing fails; that failure
    // throws SettingsError instead of setting an error code.
    fs::create_directories(parameters_->GetSessionFile() + "/inside");
    EXPECT_THROW(parameters_->CreateSession(kPassword, 3), SettingsError);
    fs::remove_all(parameters_->GetSessionFile());
    EXPECT_EQ(parameters_->GetSessionPassword().get(), kPassword);

    // Without a master key pair there is no session at all.
    TParameters unwired;
    // A TParameters with no signer set throws on creating and on checking alike.
    EXPECT_THROW(unwired.CreateSession(kPassword, 1), SettingsError);
    EXPECT_THROW(unwired.IsSessionValid(), SettingsError);
}

TEST_F(SessionTest, OnlyTheUnchangedFileOfTheHeldSessionIsValid) {
    parameters_->CreateSession(kPassword, 1);
    const Lines good = FileLines();
    // The second creation leaves two files: good, well signed but of the earlier session, and
    // current, of the held one.
    parameters_->CreateSession(kPassword, 1);
    const Lines current = FileLines();
    auto changed = [&](size_t line, char c) {
        Lines lines = current;
        lines[line] = lines[line].empty() ? std::string(1, c) : c + lines[line].substr(1);
        return lines;
    };
    const struct {
        const char* what;
        std::optional<Lines> file;
    } cases[] = {
        {"no file", std::nullopt},
        {"four lines", Lines(current.begin(), current.begin() + 4)},
        {"line 0 changed", changed(0, current[0][0] == 'A' ? 'B' : 'A')},
        {"line 1 changed", changed(1, '0')},
        {"line 2 changed", changed(2, current[2][0] == '1' ? '2' : '1')},
        {"line 3 changed", changed(3, '0')},
        {"line 4 changed", changed(4, current[4][0] == 'F' ? 'E' : 'F')},
        {"line 4 not hexadecimal", changed(4, 'G')},
        {"line 4 empty", Lines{current[0], current[1], current[2], current[3], ""}},
        {"the well signed file of an earlier session", good},
    };
    for (const auto& c : cases) {
        fs::remove(parameters_->GetSessionFile());
        if (c.file) WriteLines(*c.file);
        EXPECT_FALSE(parameters_->IsSessionValid()) << c.what;
        // A file that does not match makes the session invalid without setting any error code.
        EXPECT_EQ(parameters_->GetError(), 0) << c.what;
    }
    WriteLines(current);
    EXPECT_TRUE(parameters_->IsSessionValid());

    // A master certificate the store cannot give: its code, and no "End 145".
    signer_.SetStoreFailure(-11255);
    // Only the traces written by the next call are compared.
    const size_t mark = Traces().size();
    EXPECT_FALSE(parameters_->IsSessionValid());
    EXPECT_EQ(parameters_->GetError(), -11255);
    const auto traces = Traces();
    EXPECT_EQ(std::vector<std::string>(traces.begin() + static_cast<std::ptrdiff_t>(mark), traces.end()),
              std::vector<std::string>{"Start 145"});
}

// Duration code 1 lasts 600 s, 2 lasts 3600 s and 3 lasts 36000 s; one second more ends each. Code
// 0 never ends, and 4 or -1 ends at once.
TEST_F(SessionTest, ExpiresByItsDurationOnTheMonotonicClock) {
    const struct {
        int32_t code;
        int64_t after;  // seconds since the start
        bool ends;
    } cases[] = {
        {1, 600, false},
        {1, 601, true},
        {2, 3600, false},
        {2, 3601, true},
        {3, 36000, false},
        {3, 36001, true},
        {1, -601, true},                     // either direction
        {0, 10 * 365 * 24 * 3600LL, false},  // until the program ends
        {4, 0, true},
        {-1, 0, true},  // a code without a known period
    };
    for (const auto& c : cases) {
        clock_.Set(0);
        parameters_->CreateSession(kPassword, c.code);
        clock_.Set(c.after);
        const std::string what = std::to_string(c.code) + " after " + std::to_string(c.after) + " s";
        EXPECT_EQ(parameters_->IsSessionValid(), !c.ends) << what;
        EXPECT_EQ(parameters_->GetSessionPassword().get(), c.ends ? "" : kPassword) << what;
        EXPECT_EQ(parameters_->EndSessionIfExpired(), c.ends) << what;
        EXPECT_EQ(FileExists(), !c.ends) << what;
        // Once ended, the session is gone, so a second call has nothing to end.
        EXPECT_FALSE(parameters_->EndSessionIfExpired()) << what;  // nothing left to end
    }
    // Without a session nothing ends; the wall clock in the file plays no part.
    fs::remove(parameters_->GetSessionFile());
    parameters_->ClearSessionShare1();
    parameters_->ClearSessionShare2();
    clock_.Set(0);
    parameters_->CreateSession(kPassword, 1);
    Lines lines = FileLines();
    // Rewriting the start also breaks the signature, yet the session lasts: expiry goes by the
    // hand-moved monotonic clock, still at 0, not by the date in the file.
    lines[2] = "01/01/2000 00:00:00";
    WriteLines(lines);
    EXPECT_FALSE(parameters_->EndSessionIfExpired());
    EXPECT_EQ(parameters_->GetSessionPassword().get(), kPassword);
}

TEST_F(SessionTest, ASessionMissingAShareIsOver) {
    // Either share cleared on its own loses the password, fails the check, and lets
    // EndSessionIfExpired report an end and remove the file.
    for (const auto clear : {&TParameters::ClearSessionShare1, &TParameters::ClearSessionShare2}) {
        parameters_->CreateSession(kPassword, 0);
        (parameters_.get()->*clear)();
        EXPECT_EQ(parameters_->GetSessionPassword().get(), "");
        EXPECT_FALSE(parameters_->IsSessionValid());
        EXPECT_TRUE(parameters_->EndSessionIfExpired());
        EXPECT_FALSE(FileExists());
    }
}

TEST_F(SessionTest, LoadingKeepsThePasswordOnlyForTheFileOfItsSession) {
    const struct {
        const char* what;
        std::function<std::optional<Lines>(const Lines&)> file;  // from the session's own file
        bool kept;
    } cases[] = {
        {"its own file", [](const Lines& own) { return own; }, true},
        {"no file", [](const Lines&) { return std::nullopt; }, true},
        {"one line", [](const Lines& own) { return Lines{own[0]}; }, false},
        {"another session's file",
         [](const Lines& own) {
             // Keeps the start, code and signature of its own file but changes the identifier, so
             // the file belongs to another session.
             return Lines{std::string(64, 'A'), "", own[2], own[3], own[4]};
         },
         false},
    };
    for (const auto& c : cases) {
        parameters_->CreateSession(kPassword, 0);
        // The session's own lines are read before the file is removed, so each case is built from
        // a file that was really written.
        const auto file = c.file(FileLines());
        fs::remove(parameters_->GetSessionFile());
        if (file) WriteLines(*file);
        // A missing file leaves the held password in place, while a short file or another
        // session's file drops it.
        parameters_->LoadSession();
        EXPECT_EQ(parameters_->GetSessionPassword().get(), c.kept ? kPassword : "") << c.what;
    }
}

TEST_F(SessionTest, ClosingTheLogEndsTheSession) {
    parameters_->OpenLog();
    parameters_->CreateSession(kPassword, 0);
    // Closing the log removes the session file and the password and sets no error.
    parameters_->CloseLog();
    EXPECT_EQ(parameters_->GetError(), 0);
    EXPECT_FALSE(FileExists());
    EXPECT_EQ(parameters_->GetSessionPassword().get(), "");
}

TEST_F(SessionTest, TheEndListenerHearsEveryEndOfTheHeldPasswordAndNothingElse) {
    int ends = 0;
    // The listener counts ends; its lambda holds a reference to the local counter, which outlives
    // every case.
    parameters_->SetSessionEndListener([&ends] { ++ends; });
    const struct {
        const char* what;
        std::function<void(TParameters&)> act;
        int ends;
    } cases[] = {
        {"use while open",
         [](TParameters& p) {
             // A read, a check, a load of its own file and an expiry check before time is up each
             // leave the session open.
             p.GetSessionPassword().get();
             p.IsSessionValid();
             p.LoadSession();
             p.EndSessionIfExpired();
         },
         0},
        {"a new session (a password change, a new prompt)", [](TParameters& p) { p.CreateSession(kPassword, 0); }, 1},
        {"a share cleared", [](TParameters& p) { p.ClearSessionShare1(); }, 1},
        {"the file of another session loaded",
         [](TParameters& p) {
             // An all-'A' identifier is not the held session's, so loading this file ends it.
             WriteLineFile(p.GetSessionFile(), Lines{std::string(64, 'A'), "", "", "0", ""});
             p.LoadSession();
         },
         1},
        {"its time up",
         [this](TParameters& p) {
             // One second past the 600 s of code 1.
             clock_.Set(601);
             p.EndSessionIfExpired();
         },
         1},
        {"the log closed",
         [](TParameters& p) {
             p.OpenLog();
             p.CloseLog();
         },
         1},
    };
    for (const auto& c : cases) {
        clock_.Set(0);
        parameters_->CreateSession(kPassword, 1);
        // Reset after creation, since creating over the previous case's session counts as one end
        // itself.
        ends = 0;
        c.act(*parameters_);
        EXPECT_EQ(ends, c.ends) << c.what;
    }
}

}  // namespace JUV_TEST_FILE
