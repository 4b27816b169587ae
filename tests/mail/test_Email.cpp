/*
 * Tests the encrypted mail type from composing to reading. The tests cover the subject tag and its
 * removal, the forms of program container names, and a round trip through encryption, the MIME
 * wire and parsing for each recipient. They also check that failed or killed encryptions leave
 * nothing behind, that no body lines linger in memory, that a sender's dates move to the next free
 * second, that hostile part names are refused, various decryption outcomes, and the cap on parts.
 * The fixture gives Alice and Bob certificates, and Compose fills a mail the way the compose
 * dialog does. HaltingLog, FailingAtAnIv and the file filters let the tests stop or break an
 * encryption at a chosen step and then inspect the mail folder.
 */
#include "mail/Email.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>

#include "MailFixture.h"
#include "MarkedBody.h"
#include "crypto/Random.h"
#include "pki/Encrypt.h"
#include "platform/Exception.h"
#include "platform/MimeMessage.h"

namespace JUV_TEST_FILE {

using namespace mailtest;
namespace fs = std::filesystem;

namespace {

// kSubject and kBodyLine hold multi-byte UTF-8, so every check on them also checks that non-ASCII
// text survives.
const std::string kAlice = "alice@example.org";
const std::string kBob = "bob@example.org";
const std::string kCarol = "carol@example.org";
const std::string kSubject = "R\xC3\xA9union za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87";
const std::string kBodyLine = "za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 \xE6\x97\xA5\xE6\x9C\xAC \xE2\x9C\x93";

// The program's mail files in the folder (which also holds the settings' files), sorted.
std::vector<std::string> MailFiles(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // Body containers start with "__juv__" and attached containers with "PJ_"; any other file
        // in the folder is ignored.
        if (name.starts_with("__juv__") || name.starts_with("PJ_")) names.push_back(name);
    }
    // Sorted so the comparison does not depend on the order the directory lists its entries.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// Drops the milliseconds: 14:07:09.600 becomes 14:07:09. Dates read back from the wire carry whole
// seconds only.
DateTime WholeSecond(const DateTime& date) { return date.AddMilliseconds(-date.Parts().millisecond); }

// The trace lines ("Start N", "End N") among the log's lines.
std::vector<std::string> Traces(const std::vector<std::string>& lines) {
    std::vector<std::string> traces;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(traces),
                 [](const std::string& line) { return line.starts_with("Start ") || line.starts_with("End "); });
    return traces;
}

// A log that halts the run at its n-th line.
class HaltingLog : public LogSink {
public:
    // at counts from 1. halt is called once, when the at-th line arrives, and later lines are only
    // counted.
    HaltingLog(size_t at, std::function<void()> halt) : at_(at), halt_(std::move(halt)) {}
    void Log(const std::string&) override {
        if (++lines_ == at_) halt_();
    }

private:
    size_t at_, lines_ = 0;
    std::function<void()> halt_;
};

// The random source that fails at a container's AES: its IVs are the 16-byte draws, each container's
// payload first, then its inner header. `ivsGiven` are drawn before the failing one.
int ivsGiven = 0;
// The counter is decremented after the test. With ivsGiven 2, the first two 16-byte draws see 2
// and 1 and succeed, and the third sees 0 and fails. Other draws always succeed. The source
// uninstalls itself around RandomBytes so that call reaches the default source instead of coming
// back here, and then installs itself again.
bool FailingAtAnIv(uint8_t* out, size_t n) {
    if (n == 16 && ivsGiven-- == 0) return false;
    SetRandomSource(nullptr);
    const bool drawn = RandomBytes(static_cast<uint32_t>(n), out) == 0;
    SetRandomSource(&FailingAtAnIv);
    return drawn;
}
// The source stays installed, even after it fails, until a test sets the source back to null.
void FailAfterIvs(int given) {
    ivsGiven = given;
    SetRandomSource(&FailingAtAnIv);
}

class EmailTest : public MailTest {
protected:
    // Attached files are written under files/, apart from the mail folder that MailFiles inspects.
    EmailTest() : alice_(Person(kAlice)), bob_(Person(kBob)) { fs::create_directories(dir_.file("files")); }

    std::string Attachment(const std::string& name, const juvtest::Bytes& bytes) {
        const std::string path = dir_.file("files/" + name);
        juvtest::WriteFile(path, bytes);
        return path;
    }
    // A mail from Alice to Bob as the compose dialog fills it, logging to the settings unless told.
    TEmail Compose(const std::vector<std::string>& attachments, const DateTime& date, LogSink* log = nullptr) const {
        // With a log given, the mail logs there. This lets HaltingLog stop an encryption at a
        // chosen line.
        TEmail mail = log != nullptr ? TEmail(*log, *parameters_) : NewMail();
        mail.SetFrom(kAlice);
        mail.SetTo({kBob});
        mail.SetDate(date);
        // The tag goes both in the subject and in front of the body's first line. Decryption takes
        // the subject back from that line with the tag removed, as the round trip checks.
        const std::string tag = SubjectTag(attachments.size(), date);
        mail.SetSubject(tag);
        mail.SetBody({tag + kSubject, kBodyLine, "", "fin"});
        // These arbitrary values are checked after decryption to show that they travel inside the
        // body container.
        mail.SetDepartment(3);
        mail.SetDomain(4);
        mail.SetClassification(5);
        mail.SetAttachments(attachments);
        return mail;
    }

    // Within the validity of the certificates made for the test.
    const DateTime start_ = WholeSecond(DateTime::Now().AddMinutes(5));
    // These are the strings Person returns. Container names put them between the prefix and the
    // date stamp.
    std::string alice_, bob_;
};

}  // namespace

TEST(Email, SubjectTagAndItsReading) {
    const char* oldLocale = std::getenv("LC_ALL");
    const std::string saved = oldLocale != nullptr ? oldLocale : "";
    // Setting the C locale makes the formatted date independent of the machine. The caller's
    // LC_ALL is restored or removed afterwards.
    setenv("LC_ALL", "C", 1);
    const DateTime date = *DateTime::FromParts(2024, 3, 5, 14, 7, 9, 600);
    // The count is padded to two digits and wider counts are kept as they are: 9 gives "09" and
    // 123 gives "123". The 600 ms never appear.
    const std::pair<size_t, std::string> tags[] = {{0, "[JUV_00_03/05/24 14:07:09]"},
                                                   {9, "[JUV_09_03/05/24 14:07:09]"},
                                                   {10, "[JUV_10_03/05/24 14:07:09]"},
                                                   {100, "[JUV_100_03/05/24 14:07:09]"},
                                                   {123, "[JUV_123_03/05/24 14:07:09]"}};
    for (const auto& [count, tag] : tags) EXPECT_EQ(SubjectTag(count, date), tag);
    if (oldLocale != nullptr)
        setenv("LC_ALL", saved.c_str(), 1);
    else
        unsetenv("LC_ALL");

    // Everything up to and including the first ']' is removed: "a]b]c" gives "b]c". A line without
    // ']' comes back unchanged, and a blank after the tag is kept.
    const std::pair<std::string, std::string> lines[] = {
        {"[JUV_00_03/05/24 14:07:09]" + kSubject, kSubject},
        {"[JUV_00_x] blank kept", " blank kept"},
        {"no bracket at all", "no bracket at all"},
        {"a]b]c", "b]c"},
        {"]", ""},
        {"", ""},
    };
    for (const auto& [line, subject] : lines) EXPECT_EQ(StripSubjectTag(line), subject) << line;
}

TEST(Email, ProgramNames) {
    // The uid is 24 hex characters and the stamp is 14 digits. Each rejected name breaks one rule:
    // an extra digit, a short uid, a non-hex character, a non-digit in the stamp, a missing
    // ".jvf", a leading character, or a path.
    const std::string uid = "0123456789ABCDEFabcdef01", stamp = "05032024140709";
    const std::pair<std::string, bool> bodies[] = {
        {"__juv__" + uid + stamp + ".txt.jvf", true},
        {"__juv__" + uid + stamp + "0.txt.jvf", false},
        {"__juv__" + uid.substr(1) + stamp + ".txt.jvf", false},
        {"__juv__" + uid.substr(0, 23) + "G" + stamp + ".txt.jvf", false},
        {"__juv__" + uid + "0503202414070x.txt.jvf", false},
        {"__juv__" + uid + stamp + ".txt", false},
        {"x__juv__" + uid + stamp + ".txt.jvf", false},
        {"__juv__../../" + uid.substr(6) + stamp + ".txt.jvf", false},
    };
    for (const auto& [name, valid] : bodies) EXPECT_EQ(IsBodyContainerName(name), valid) << name;
    // An attached container's index runs from 0 to 999 with no leading zero, so "01" and "1000"
    // are refused.
    const std::pair<std::string, bool> attached[] = {
        {"PJ_" + uid + stamp + "0.txt.jvf", true},
        {"PJ_" + uid + stamp + "999.txt.jvf", true},
        {"PJ_" + uid + stamp + "10.txt.jvf", true},
        {"PJ_" + uid + stamp + ".txt.jvf", false},
        {"PJ_" + uid + stamp + "01.txt.jvf", false},
        {"PJ_" + uid + stamp + "1000.txt.jvf", false},
        {"PJ_" + uid + stamp + "1/.txt.jvf", false},
        {"PJ_" + uid + stamp + "1.txt.jvf.exe", false},
        {"PJ_../" + uid.substr(3) + stamp + "1.txt.jvf", false},
    };
    for (const auto& [name, valid] : attached) EXPECT_EQ(IsAttachmentContainerName(name), valid) << name;
}

TEST_F(EmailTest, RoundTripThroughTheWireForEveryReader) {
    Person(kCarol);
    const juvtest::Bytes notes = juvtest::SeededBytes(5000, 1), photo = juvtest::SeededBytes(70000, 2);
    const std::string notesName = "notes d'\xC3\xA9t\xC3\xA9.txt";
    const std::vector<std::vector<std::string>> cases = {
        {}, {Attachment(notesName, notes), Attachment("photo.bin", photo)}};
    for (size_t c = 0; c < cases.size(); ++c) {
        const std::vector<std::string>& files = cases[c];
        SCOPED_TRACE(std::to_string(files.size()) + " attached files");
        // Each case gets its own minute so their containers cannot collide. The added 250 ms must
        // be lost on the wire.
        TEmail mail = Compose(files, start_.AddMinutes(static_cast<int64_t>(c)).AddMilliseconds(250));
        mail.SetCci({kCarol});
        // Encrypt writes the containers into Folder() and replaces the attachment list with their
        // paths, the body container first.
        ASSERT_EQ(mail.Encrypt(*store_, Folder()), 0) << mail.GetErrorMessage();

        const std::string stamp = mail.GetDate().Format(kCompactDateForm);
        std::vector<std::string> names = {"__juv__" + alice_ + stamp + ".txt.jvf"}, paths;
        for (size_t i = 0; i < files.size(); ++i)
            names.push_back("PJ_" + alice_ + stamp + std::to_string(i) + ".txt.jvf");
        for (const std::string& name : names) paths.push_back(Folder() + name);
        EXPECT_EQ(mail.GetAttachments(), paths);
        EXPECT_EQ(MailFiles(Folder()), Sorted(names));  // the containers, nothing plain

        MimeMessage message;
        mail.ToIdMessage(message);
        // Carol is a blind copy. She is in the envelope but not in the headers, as bcc_header
        // confirms.
        EXPECT_EQ(message.EnvelopeRecipients(), (std::vector<std::string>{kBob, kCarol}));
        const std::string wire = message.ToBytes();
        // An independent Python parser reads the wire bytes and reports, as JSON, what it found.
        const auto seen = nlohmann::json::parse(juvtest::RunPython("platform/mime_oracle.py", {}, wire));
        EXPECT_TRUE(seen["defects"].empty()) << seen["defects"];
        EXPECT_EQ(seen["content_type"], "multipart/mixed");
        EXPECT_TRUE(seen["text"].is_null());
        EXPECT_FALSE(seen["bcc_header"]);
        EXPECT_EQ(seen["subject"], mail.GetSubject());
        EXPECT_EQ(seen["to"], nlohmann::json::array({{"", kBob}}));
        // Seconds since the epoch, compared as a double because JSON numbers parse that way.
        EXPECT_EQ(
            seen["date"],
            double(std::chrono::duration_cast<std::chrono::seconds>(mail.GetDate().ToTimePoint().time_since_epoch())
                       .count()));
        ASSERT_EQ(seen["parts"].size(), names.size());
        for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(seen["parts"][i]["filename"], names[i]);

        // The receiving side has only the message.
        for (const std::string& path : paths) fs::remove(path);
        const MimeMessage received = MimeMessage::Parse(wire);
        TEmail got = NewMail();
        // Only the body container is written into the folder, with mode 0600. Attached containers
        // stay as names.
        got.FromIdMessage(received, {"\\Seen"}, Folder());
        EXPECT_EQ(got.GetFrom(), kAlice);
        EXPECT_EQ(got.GetTo(), std::vector<std::string>{kBob});
        EXPECT_TRUE(got.GetCci().empty());
        EXPECT_TRUE(got.GetSeen());
        EXPECT_EQ(got.GetDate(), WholeSecond(mail.GetDate()));
        EXPECT_EQ(got.GetAttachments(), names);
        EXPECT_EQ(MailFiles(Folder()), std::vector<std::string>{names[0]});
        EXPECT_EQ(juvtest::FileMode(Folder() + names[0]), 0600u);

        // Each reader decrypts its own copy of got, so every pass starts from the received list
        // while the body container is still on disk.
        for (const std::string& reader : {kBob, kCarol, kAlice}) {
            SCOPED_TRACE(reader);
            TEmail copy = got;
            ASSERT_EQ(copy.Decrypt(*store_, Folder(), reader == kAlice, kSalt, reader), 0) << copy.GetErrorMessage();
            EXPECT_EQ(copy.GetSubject(), kSubject);
            // The first body line, which held the tag and the subject, is gone because it became
            // the subject.
            EXPECT_EQ(copy.GetBody(), (std::vector<std::string>{kBodyLine, "", "fin"}));
            EXPECT_EQ(copy.GetDepartment(), 3);
            EXPECT_EQ(copy.GetDomain(), 4);
            EXPECT_EQ(copy.GetClassification(), 5);
            EXPECT_EQ(copy.GetAttachments(), std::vector<std::string>(names.begin() + 1, names.end()));
        }
        EXPECT_TRUE(MailFiles(Folder()).empty());  // the last reader deleted the container

        // Each attached file opens as itself, under the name the sender gave it.
        for (size_t i = 0; i < files.size(); ++i) {
            const std::string container = dir_.file(names[i + 1]);
            // parts[0] is the body, so attached file i is part i + 1.
            juvtest::WriteFile(container, received.parts[i + 1].data);
            TEncrypt decrypt(*store_, *parameters_, *parameters_);
            ContainerLabels labels;
            ContainerComment comment{};
            uint32_t length = 0;
            ASSERT_EQ(decrypt.DecryptFile(container, true, kBob, labels, got.GetDate(), comment, length, kSalt), 0);
            // The plain file is the container's path without ".jvf", which is 4 characters.
            const std::string plain = container.substr(0, container.size() - 4);
            EXPECT_TRUE(juvtest::SameBytes(juvtest::ReadFile(plain), juvtest::ReadFile(files[i])));
            // The container's comment holds length bytes of the file's original name.
            EXPECT_EQ(std::string(comment.begin(), comment.begin() + length), fs::path(files[i]).filename().string());
            fs::remove(plain);
        }
    }
}

TEST_F(EmailTest, AFailedEncryptionLeavesNothingBehindAndTheListAsItWas) {
    const std::string notes = Attachment("notes.txt", juvtest::SeededBytes(3000, 3));
    struct Case {
        const char* name;
        std::function<void(TEmail&)> change;
        int32_t code;
    };
    // FailAfterIvs(2) lets the body's payload IV and its inner-header IV through and fails the
    // attached file's first IV.
    const std::vector<Case> cases = {
        {"a recipient without a certificate", [](TEmail& m) { m.SetCc({"nobody@example.org"}); }, kStoreNotFound},
        {"a sender without a certificate", [](TEmail& m) { m.SetFrom("stranger@example.org"); }, kStoreNotFound},
        {"an attached file that is gone, after one that was encrypted",
         [&](TEmail& m) { m.AddAttachment(dir_.file("files/gone.pdf")); }, kEmailFileMissing},
        {"an attached folder", [&](TEmail& m) { m.SetAttachments({dir_.file("files")}); }, kEmailFileMissing},
        {"the body's AES failing", [](TEmail&) { FailAfterIvs(0); }, kEmailEncryptBody},
        {"an attached file's AES failing, after the body's container", [](TEmail&) { FailAfterIvs(2); },
         kEmailEncryptAttachment},
    };
    // Each case gets its own minute, so a container left by an earlier case would show up in
    // MailFiles.
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        TEmail mail = Compose({notes}, start_.AddMinutes(static_cast<int64_t>(i)));
        cases[i].change(mail);
        const std::vector<std::string> before = mail.GetAttachments();
        EXPECT_EQ(mail.Encrypt(*store_, Folder()), cases[i].code) << mail.GetErrorMessage();
        // The failing source would otherwise stay installed for the next case.
        SetRandomSource(nullptr);
        // On failure the list is back to the plain paths, not a mix of paths and containers.
        EXPECT_EQ(mail.GetAttachments(), before);
        EXPECT_TRUE(MailFiles(Folder()).empty()) << ::testing::PrintToString(MailFiles(Folder()));
    }

    // Building the message of a mail that was never encrypted, whose file is gone, throws.
    TEmail unsent = Compose({dir_.file("files/gone.pdf")}, start_);
    MimeMessage message;
    EXPECT_THROW(unsent.ToIdMessage(message), Exception);
}

// A send killed at any step of its encryption leaves neither its plain body nor its attached file
// under the data root: the body is encrypted from memory, the file from where the user keeps it. The
// steps are the mail's log lines: the send is killed at each in turn, until one runs to its end.
TEST_F(EmailTest, ASendKilledAtAnyStepLeavesNoPlainPartUnderTheDataRoot) {
    const juvtest::Bytes notes = juvtest::SeededBytes(3000, 4);
    const std::string file = Attachment("notes.txt", notes), noteText(notes.begin(), notes.begin() + 64);
    const std::string root = GetAppDataRoot();
    // A plain part counts as leaked if any file under the data root holds the body line or the
    // attachment's first 64 bytes.
    const auto plainParts = [&] {
        std::set<std::string> found = FilesHolding(root, kBodyLine);
        found.merge(FilesHolding(root, noteText));
        return found;
    };
    size_t step = 1;
    for (; step < 100; ++step) {
        SCOPED_TRACE("killed at log line " + std::to_string(step));
        // The send is halted at the step-th log line. KillAtHalt returns false once the send
        // finishes before that line, which ends the loop.
        const bool halted = juvtest::KillAtHalt([&](const std::function<void()>& halt) {
            HaltingLog log(step, halt);
            TEmail mail = Compose({file}, start_, &log);
            mail.Encrypt(*store_, Folder());
        });
        if (!halted) break;
        EXPECT_EQ(plainParts(), std::set<std::string>{});
    }
    // More than four halted steps shows that the log really marks the steps of encryption.
    EXPECT_GT(step, 4u) << "the encryption logs its steps";
    ASSERT_LT(step, 100u) << "the send never ran to its end";
    TEmail mail = Compose({file}, start_);
    ASSERT_EQ(mail.Encrypt(*store_, Folder()), 0) << mail.GetErrorMessage();
    EXPECT_EQ(plainParts(), std::set<std::string>{});
}

// A mail being sent holds its subject and body until it goes; once it is encrypted and dropped no copy
// of a line is left anywhere in the process's memory, freed or not: not in the bytes encrypted, the
// stream they are read through or the container's pieces.
TEST_F(EmailTest, AnEncryptedMailLeavesNoLineOfItsBodyInMemoryOnceDropped) {
    const MarkedBody body(47);
    {
        // The lines are held in a wrapper that wipes them when dropped, so the only copies left
        // would be the mail's own.
        const Wiped<std::vector<std::string>> lines = body.Lines(start_);
        TEmail mail = Compose({}, start_);
        mail.SetBody(lines.get());
        ASSERT_EQ(mail.Encrypt(*store_, Folder()), 0) << mail.GetErrorMessage();
        MimeMessage message;
        mail.ToIdMessage(message);
        // While the mail exists, every marked line is found, so the count is not zero because the
        // search failed.
        ASSERT_EQ(body.LinesInMemory(), body.Count()) << "the mail holds every line, as the search must see";
    }
    EXPECT_EQ(body.LinesInMemory(), 0u) << "lines of " << body.Count() << " left in memory";
}

TEST_F(EmailTest, MailsOfOneSenderInOneSecondTakeTheNextSeconds) {
    // 400 ms into a second. Each later mail from Alice in that second takes the next second: date,
    // then +1 s, then +2 s.
    const DateTime date = start_.AddMilliseconds(400);
    std::set<std::string> bodies;
    for (int64_t i = 0; i < 3; ++i) {
        TEmail mail = Compose({}, date);
        ASSERT_EQ(mail.Encrypt(*store_, Folder()), 0) << mail.GetErrorMessage();
        EXPECT_EQ(mail.GetDate(), date.AddSeconds(i));
        bodies.insert(mail.GetAttachments().at(0));
    }
    // The three distinct seconds give three distinct body container names.
    EXPECT_EQ(bodies.size(), 3u);

    TEmail other = Compose({}, date);  // another sender keeps the second
    other.SetFrom(kBob);
    other.SetTo({kAlice});
    ASSERT_EQ(other.Encrypt(*store_, Folder()), 0) << other.GetErrorMessage();
    EXPECT_EQ(other.GetDate(), date);

    // A container that a crash left in the folder holds its second too.
    const DateTime later = date.AddSeconds(10);
    // An empty file with the later stamp already holds that second, so the next mail takes later
    // plus 1 s.
    juvtest::WriteFile(Folder() + "__juv__" + alice_ + later.Format(kCompactDateForm) + ".txt.jvf", {});
    TEmail after = Compose({}, later);
    ASSERT_EQ(after.Encrypt(*store_, Folder()), 0) << after.GetErrorMessage();
    EXPECT_EQ(after.GetDate(), later.AddSeconds(1));
}

TEST_F(EmailTest, PartsReachTheFolderOnlyUnderTheProgramsOwnNames) {
    const std::string stamp = start_.Format(kCompactDateForm);
    const std::string body = "__juv__" + alice_ + stamp + ".txt.jvf";
    const std::string attached = "PJ_" + alice_ + stamp + "12.txt.jvf";
    const std::string outside = dir_.file("outside.txt");
    juvtest::WriteFile(outside, juvtest::AsBytes("keep"));
    // A symlink sits where the body container goes, pointing outside the folder.
    fs::create_symlink(outside, Folder() + body);  // a link in the body's place is replaced, never followed

    // Each name is refused for one reason: a path, a newline, an absolute path, a backslash, a
    // zero-padded index, a wrong extension, a plain name, or an empty name.
    const std::vector<std::string> hostile = {"../../evil.txt.jvf",
                                              "__juv__../x",
                                              body + "/../../x",
                                              body + "\n",
                                              "/tmp/" + body,
                                              "..\\" + body,
                                              "PJ_" + alice_ + stamp + "012.txt.jvf",
                                              "__juv__" + alice_ + stamp + ".txt",
                                              "notes.pdf",
                                              ""};
    MimeMessage message;
    message.from.address = kAlice;
    for (const std::string& name : hostile)
        message.parts.push_back({name, "application/octet-stream", "", true, {'x'}});
    message.parts.push_back({body, "application/octet-stream", "", true, juvtest::AsBytes("container")});
    // A text part is not an attachment. It is neither stored nor logged as skipped, so exactly one
    // skipped line per hostile name is expected.
    message.parts.push_back({"", "text/plain", "utf-8", false, juvtest::AsBytes("a text part")});
    message.parts.push_back({attached, "application/octet-stream", "", true, {'y'}});

    const size_t mark = LogMark();
    TEmail got = NewMail();
    got.FromIdMessage(message, {}, Folder());
    EXPECT_EQ(got.GetAttachments(), (std::vector<std::string>{body, attached}));
    EXPECT_EQ(juvtest::ReadText(outside), "keep");
    EXPECT_FALSE(fs::is_symlink(Folder() + body));
    EXPECT_EQ(juvtest::ReadText(Folder() + body), "container");
    EXPECT_EQ(MailFiles(Folder()), std::vector<std::string>{body});
    EXPECT_FALSE(fs::exists(fs::path(Folder()) / "../../evil.txt.jvf"));
    EXPECT_FALSE(fs::exists(fs::path(Folder()) / "x"));
    const std::vector<std::string> logged = LogFrom(mark);
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                            [](const std::string& line) { return line.find("skipped") != std::string::npos; }),
              static_cast<long>(hostile.size()));

    // Decrypt takes no body from a name of another form either.
    TEmail stored = NewMail();
    // A body-style name that is not a valid container name is dropped from the list without an
    // error. The other names are kept.
    stored.SetAttachments({"__juv__../../x.txt.jvf", "notes.pdf", attached});
    EXPECT_EQ(stored.Decrypt(*store_, Folder(), true, kSalt, kBob), 0);
    EXPECT_EQ(stored.GetAttachments(), (std::vector<std::string>{"notes.pdf", attached}));
}

TEST_F(EmailTest, DecryptionCases) {
    const std::string dan = "dan@example.org";
    Person(dan);
    TEmail first = Compose({}, start_), second = Compose({}, start_.AddMinutes(1)),
           empty = Compose({}, start_.AddMinutes(2));
    second.SetBody({"[JUV_00_later]Second subject", "second body"});
    second.SetDomain(9);
    empty.SetBody({});
    for (TEmail* mail : {&first, &second, &empty}) ASSERT_EQ(mail->Encrypt(*store_, Folder()), 0);
    // Yields the file name of a mail's body container, the first entry after Encrypt.
    const auto name = [](TEmail& mail) { return fs::path(mail.GetAttachments().at(0)).filename().string(); };

    // A mail's decryption is traced alone, its steps (each container, the key pair, the session's
    // password) are not, whether it ends normally or not.
    TEmail both = NewMail();  // the later body stands
    both.SetDate(start_);
    both.SetAttachments({name(first), "PJ_x.pdf", name(second)});
    size_t mark = LogMark();
    EXPECT_EQ(both.Decrypt(*store_, Folder(), false, kSalt, kBob), 0) << both.GetErrorMessage();
    // One decryption traces one Start/End pair, even though it opens two containers.
    EXPECT_EQ(Traces(LogFrom(mark)), (std::vector<std::string>{"Start 93", "End 93"}));
    EXPECT_EQ(both.GetSubject(), "Second subject");
    EXPECT_EQ(both.GetBody(), std::vector<std::string>{"second body"});
    EXPECT_EQ(both.GetDomain(), 9);
    EXPECT_EQ(both.GetAttachments(), std::vector<std::string>{"PJ_x.pdf"});

    TEmail blank = NewMail();
    blank.SetDate(start_);
    blank.SetSubject("tag");
    blank.SetBody({"old"});
    blank.SetAttachments({name(empty)});
    EXPECT_EQ(blank.Decrypt(*store_, Folder(), false, kSalt, kBob), 0) << blank.GetErrorMessage();
    EXPECT_EQ(blank.GetSubject(), "");
    EXPECT_TRUE(blank.GetBody().empty());

    TEmail outsider = NewMail();  // Dan has a key pair, but not for this mail
    outsider.SetDate(start_);
    outsider.SetAttachments({name(first)});
    // The call fails and the attachment list is left as it was.
    EXPECT_EQ(outsider.Decrypt(*store_, Folder(), false, kSalt, dan), kContainerNotRecipient);
    EXPECT_EQ(outsider.GetAttachments(), std::vector<std::string>{name(first)});

    // A container cut inside its payload fails the body's AES.
    const std::string cut = "__juv__" + alice_ + "02012030000000.txt.jvf";
    juvtest::Bytes bytes = juvtest::ReadFile(Folder() + name(first));
    // Dropping the last 5 bytes cuts into the payload, which makes the body's AES fail.
    bytes.resize(bytes.size() - 5);
    juvtest::WriteFile(Folder() + cut, bytes);
    TEmail damaged = NewMail();
    damaged.SetDate(start_);
    damaged.SetSubject("tag");
    damaged.SetAttachments({cut});
    mark = LogMark();
    EXPECT_EQ(damaged.Decrypt(*store_, Folder(), true, kSalt, kBob), kEmailDecryptBody);
    // A failed decryption logs Start with no matching End.
    EXPECT_EQ(Traces(LogFrom(mark)), std::vector<std::string>{"Start 93"});
    EXPECT_EQ(damaged.GetSubject(), "tag");
    EXPECT_EQ(damaged.GetAttachments(), std::vector<std::string>{cut});
    EXPECT_TRUE(fs::exists(Folder() + cut)) << "a container that does not open stays";
    fs::remove(Folder() + cut);

    TEmail plainOnly = NewMail();
    plainOnly.SetSubject("kept");
    plainOnly.SetAttachments({"a.pdf"});
    // With no body container the call succeeds and changes nothing.
    EXPECT_EQ(plainOnly.Decrypt(*store_, Folder(), false, kSalt, kBob), 0);
    EXPECT_EQ(plainOnly.GetSubject(), "kept");
    EXPECT_EQ(plainOnly.GetAttachments(), std::vector<std::string>{"a.pdf"});

    TEmail missing = NewMail();
    missing.SetAttachments({"__juv__" + alice_ + "01012030000000.txt.jvf"});
    // A listed body container that is not on disk fails, and the list keeps its one entry.
    EXPECT_EQ(missing.Decrypt(*store_, Folder(), false, kSalt, kBob), kEmailFileMissing);
    EXPECT_EQ(missing.GetAttachments().size(), 1u);
    EXPECT_EQ(MailFiles(Folder()).size(), 3u);  // the three containers, and nothing plain
}

TEST_F(EmailTest, ReadsAtMostTheLargestProgramMailAndTheSeenFlag) {
    MimeMessage message;
    const std::string name = "PJ_" + alice_ + start_.Format(kCompactDateForm) + "0.txt.jvf";
    // Parts beyond kMaxMailParts are not read; the 5 extra parts here are dropped.
    message.parts.assign(kMaxMailParts + 5, {name, "application/octet-stream", "", true, {}});
    TEmail mail = NewMail();
    mail.FromIdMessage(message, {}, Folder());
    EXPECT_EQ(mail.GetAttachments().size(), kMaxMailParts);

    const std::pair<std::vector<std::string>, bool> flags[] = {
        {{}, false}, {{"\\Seen"}, true}, {{"\\Answered", "\\SEEN"}, true}, {{"Seen", "\\Flagged"}, false}};
    for (const auto& [list, seen] : flags) {
        // An empty message, so only the flag list affects the result.
        mail.FromIdMessage({}, list, Folder());
        EXPECT_EQ(mail.GetSeen(), seen) << ::testing::PrintToString(list);
    }
}

}  // namespace JUV_TEST_FILE
