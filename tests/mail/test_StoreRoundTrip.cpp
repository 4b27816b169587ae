// Real program mails through every store, encrypted as they travel, and no plain body written by a read.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

#include "EmailStoreFixture.h"
#include "MarkedBody.h"

namespace JUV_TEST_FILE {

using namespace mailstoretest;

namespace {

class RoundTripTest : public MailTest {
protected:
    juvtest::ScopedEnvironment runtime_{{{"XDG_RUNTIME_DIR", dir_.file("runtime")}}};
};

// The files of a store's folder (or the private one) whose names say they hold plain text.
std::vector<std::string> PlainFiles(const std::string& folder) {
    std::vector<std::string> plain;
    if (!fs::exists(folder)) return plain;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().extension() == ".txt") plain.push_back(entry.path().string());
    return plain;
}

}  // namespace

TEST_F(RoundTripTest, EachStoreGivesBackWhatWasSentTheQueueStillEncrypted) {
    Person(kAlice);
    Person(kBob);
    const DateTime date = DateTime::Now().AddMinutes(5);  // within the certificates' validity
    const std::string subject = "R\xC3\xA9union du lundi";
    const std::vector<std::string> lines = {"Bonjour,", "", "l'ordre du jour suit."};
    const std::string file = dir_.file("agenda.txt");
    juvtest::WriteFile(file, juvtest::SeededBytes(3000, 7));

    TEmail mail = NewMail();
    mail.SetFrom(kAlice);
    mail.SetTo({kBob});
    mail.SetDate(date);
    const std::string tag = SubjectTag(1, date);
    mail.SetSubject(tag);
    std::vector<std::string> body = {tag + subject};
    body.insert(body.end(), lines.begin(), lines.end());
    mail.SetBody(body);
    mail.SetDepartment(2);
    mail.SetDomain(3);
    mail.SetClassification(4);
    mail.AddAttachment(file);
    ASSERT_EQ(mail.Encrypt(*store_, Folder()), 0) << mail.GetErrorMessage();
    MimeMessage message;
    mail.ToIdMessage(message);
    const MimeMessage received = MimeMessage::Parse(message.ToBytes());
    const std::string bodyName = message.parts[0].fileName, fileName = message.parts[1].fileName;

    TInboxEmailMan inbox(*parameters_, *store_);
    TLaterEmailMan queue(*parameters_);
    TSentEmailMan sent(*parameters_, *store_);
    TDraftsEmailMan drafts(*parameters_, *store_);
    queue.Insert(message);
    drafts.Insert(message);
    inbox.Insert(received);
    sent.Insert(message);
    for (const int32_t error : {queue.GetError(), drafts.GetError(), inbox.GetError(), sent.GetError()})
        EXPECT_EQ(error, 0);
    EXPECT_FALSE(fs::exists(Folder() + bodyName)) << "the sent store took the copy made for sending";

    const auto check = [&](const std::unique_ptr<TEmail>& got, const char* store) {
        SCOPED_TRACE(store);
        ASSERT_EQ(got->GetError(), 0) << got->GetErrorMessage();
        EXPECT_EQ(got->GetRowId(), std::optional<int64_t>(1));
        EXPECT_EQ(got->GetFrom(), kAlice);
        EXPECT_EQ(got->GetTo(), std::vector<std::string>{kBob});
        EXPECT_EQ(got->GetSubject(), subject);
        EXPECT_EQ(got->GetBody(), lines);
        EXPECT_EQ(got->GetDepartment(), 2);
        EXPECT_EQ(got->GetDomain(), 3);
        EXPECT_EQ(got->GetClassification(), 4);
        EXPECT_EQ(got->GetAttachments(), std::vector<std::string>{fileName});
    };
    check(sent.Load(0, kAlice, kSalt), "sent, for the sender");
    check(drafts.Load(0, kAlice, kSalt), "drafts");
    check(inbox.Load(0, kBob, kSalt), "inbox, for the recipient");
    EXPECT_EQ(inbox.Load(0, kAlice, kSalt)->GetRowId(), std::nullopt) << "the sender is no recipient";
    EXPECT_EQ(sent.GetFolder(), GetAppDataRoot() + "/JUV/SentMails/");
    EXPECT_EQ(drafts.GetFolder(), GetAppDataRoot() + "/JUV/Drafts/");
    // Each mail's containers in a folder of its own, in its store's.
    const std::vector<std::pair<std::string, std::string>> folders = {
        {sent.GetFolder(*sent.Load(0, kAlice, kSalt)), sent.GetFolder()},
        {drafts.GetFolder(*drafts.Load(0, kAlice, kSalt)), drafts.GetFolder()},
        {inbox.GetFolder(*inbox.Load(0, kBob, kSalt)), GetAppDataRoot() + "/JUV/Inbox/"}};
    for (const auto& [folder, store] : folders) {
        EXPECT_EQ(fs::path(folder).parent_path().parent_path(), fs::path(store).parent_path());
        EXPECT_TRUE(fs::exists(folder + bodyName)) << "the containers stay in " << folder;
        EXPECT_EQ(PlainFiles(folder), std::vector<std::string>{});
    }
    EXPECT_EQ(PlainFiles(dir_.file("runtime")), std::vector<std::string>{});

    // The queue's mail goes out as it came in.
    const auto queued = queue.Load(0);
    ASSERT_EQ(queued->GetError(), 0);
    EXPECT_EQ(queued->GetSubject(), tag);
    const std::string later = fs::path(queued->GetAttachments().at(0)).parent_path().string() + "/";
    EXPECT_EQ(fs::path(later).parent_path().parent_path(), fs::path(GetAppDataRoot() + "/JUV/Later"));
    EXPECT_EQ(queued->GetAttachments(), (std::vector<std::string>{later + bodyName, later + fileName}));
    MimeMessage again;
    queued->ToIdMessage(again);
    ASSERT_EQ(again.parts.size(), 2u);
    for (size_t i = 0; i < again.parts.size(); ++i) {
        EXPECT_EQ(again.parts[i].fileName, message.parts[i].fileName);
        EXPECT_EQ(juvtest::ReadFile(again.parts[i].file), received.parts[i].data);
        // Filed and queued, the container is the one made for sending under other names, never rewritten.
        for (size_t filed = 0; filed < 2; ++filed)
            EXPECT_TRUE(fs::equivalent(folders[filed].first + again.parts[i].fileName, again.parts[i].file))
                << folders[filed].first;
    }
    EXPECT_EQ(again.subject, tag);
    EXPECT_EQ(again.EnvelopeRecipients(), std::vector<std::string>{kBob});
    queue.Delete(*queued);
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_FALSE(fs::exists(later));
}

namespace {

// A settings object that looks, at every line logged, for a file holding the text under the folder.
class WatchingSettings : public TParameters {
public:
    WatchingSettings(fs::path folder, std::string text) : folder_(std::move(folder)), text_(std::move(text)) {}
    void Log(const std::string& line) override {
        TParameters::Log(line);
        seen_.merge(FilesHolding(folder_, text_));
    }
    const std::set<std::string>& Seen() const { return seen_; }

private:
    fs::path folder_;
    std::string text_;
    std::set<std::string> seen_;
};

}  // namespace

// A kill at any point of the read can leave no plain body behind: none is ever written to a file.
TEST_F(RoundTripTest, ReadingAStoredMailWritesItsPlainBodyToNoFile) {
    Person(kAlice);
    Person(kBob);
    const DateTime date = DateTime::Now().AddMinutes(5);  // within the certificates' validity
    TEmail mail = NewMail();
    mail.SetFrom(kAlice);
    mail.SetTo({kBob});
    mail.SetDate(date);
    mail.SetSubject(SubjectTag(0, date));
    mail.SetBody({SubjectTag(0, date) + "Confidential", "the plain text"});
    ASSERT_EQ(mail.Encrypt(*store_, Folder()), 0) << mail.GetErrorMessage();
    MimeMessage message;
    mail.ToIdMessage(message);
    TInboxEmailMan(*parameters_, *store_).Insert(MimeMessage::Parse(message.ToBytes()));
    ASSERT_EQ(FilesHolding(dir_.path(), "the plain text"), std::set<std::string>{});

    WatchingSettings settings(dir_.path(), "the plain text");
    settings.SetSessionSigner(&signer_);
    settings.CreateSession(kPassword, 0);
    TCertManager mails(kTable, HttpClient(), CertFolder(), ArchiveFolder(), settings, settings);
    const std::unique_ptr<TEmail> read = TInboxEmailMan(settings, mails).Load(0, kBob, kSalt);
    ASSERT_EQ(read->GetError(), 0) << read->GetErrorMessage();
    EXPECT_NE(std::find(read->GetBody().begin(), read->GetBody().end(), "the plain text"), read->GetBody().end());
    EXPECT_EQ(settings.Seen(), std::set<std::string>{});
}

// The reading pane's mail holds its subject and body while it lives; once it is dropped no copy of a
// line is left anywhere in the process's memory, freed or not: not in the stream the body is
// decrypted through, the decoder's buffers, or the lines split from it. The mail is composed and
// stored in a child process, so that every copy here is the read's.
TEST_F(RoundTripTest, AReadMailLeavesNoLineOfItsBodyInMemoryOnceDropped) {
    Person(kAlice);
    Person(kBob);
    const DateTime date = DateTime::Now().AddMinutes(5);  // within the certificates' validity
    const MarkedBody body(47);
    ASSERT_TRUE(juvtest::KillAtHalt([&](const std::function<void()>& halt) {
        TCertManager mails(kTable, HttpClient(), CertFolder(), ArchiveFolder(), *parameters_, *parameters_);
        TEmail mail = NewMail();
        mail.SetFrom(kAlice);
        mail.SetTo({kBob});
        mail.SetDate(date);
        mail.SetSubject(SubjectTag(0, date));
        mail.SetBody(body.Lines(date));
        if (mail.Encrypt(mails, Folder()) != 0) return;
        MimeMessage message;
        mail.ToIdMessage(message);
        TInboxEmailMan inbox(*parameters_, mails);
        inbox.Insert(MimeMessage::Parse(message.ToBytes()));
        if (inbox.GetError() == 0) halt();
    })) << "the mail was not stored";

    {
        TInboxEmailMan inbox(*parameters_, *store_);
        const std::unique_ptr<TEmail> read = inbox.Load(0, kBob, kSalt);
        ASSERT_EQ(read->GetError(), 0) << read->GetErrorMessage();
        ASSERT_EQ(read->GetBody().size(), body.Count() - 1);
        ASSERT_EQ(body.LinesInMemory(), body.Count()) << "the mail holds every line, as the search must see";
    }
    EXPECT_EQ(body.LinesInMemory(), 0u) << "lines of " << body.Count() << " left in memory";
}

}  // namespace JUV_TEST_FILE
