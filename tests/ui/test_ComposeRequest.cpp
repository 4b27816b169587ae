// What the main window hands the compose dialog for an answer: the prefixed subject, the recipients of
// Reply and Reply to all, and the quoted or forwarded text in the current language.
#include "ui/presenters/ComposeRequest.h"

#include <gtest/gtest.h>

#include "mail/Email.h"
#include "mail/MailFixture.h"
#include "platform/DateTime.h"
#include "services/Language.h"

namespace JUV_TEST_FILE {

using namespace mailtest;

namespace {

// The prefix is added unless the subject already starts with it exactly, with the same case and
// the space. So "re: x" becomes "Re: re: x", "Re:x" becomes "Re: Re:x", and an empty subject
// becomes the bare prefix. A "Re: " subject forwarded still gets "Fwd: ".
TEST(ComposeRequestTest, PrefixesAreAddedOnlyWhenMissingExactly) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"x", "Re: x"}, {"Re: x", "Re: x"}, {"re: x", "Re: re: x"}, {"Re:x", "Re: Re:x"}, {"", "Re: "}};
    // Streaming the subject names the failing case in the report.
    for (const auto& [subject, expected] : cases) EXPECT_EQ(PrefixedSubject("Re: ", subject), expected) << subject;
    EXPECT_EQ(PrefixedSubject("Fwd: ", "Fwd: y"), "Fwd: y");
    EXPECT_EQ(PrefixedSubject("Fwd: ", "Re: y"), "Fwd: Re: y");
}

class AnswerTest : public MailTest {
protected:
    // The mail is from one sender to two recipients, and its body has an empty middle line, so the
    // tests can see how quoting treats a blank line.
    AnswerTest() : mail_(NewMail()) {
        mail_.SetFrom("sender@x.org");
        mail_.SetTo({"me@x.org", "other@x.org"});
        mail_.SetSubject("Topic");
        mail_.SetBody({"line one", "", "line three"});
        // The date is parsed in kMailListForm. The forward block's "Sent on:" line expects it back
        // in that same form.
        mail_.SetDate(*DateTime::Parse("05/03/2026 14:07:09", kMailListForm));
    }
    ComposeRequest Answer(int32_t mode) {
        return AnswerRequest(mail_, mode, ComposeLabels{1, 2, 3}, "ME@x.org", *parameters_);
    }
    TEmail mail_;
};

TEST_F(AnswerTest, RecipientsOfReplyAndReplyAll) {
    mail_.SetCc({"cc1@x.org", "cc2@x.org"});
    struct Case {
        int32_t mode;
        std::string to, cc;
    };
    const std::vector<Case> cases = {
        {kComposeReply, "sender@x.org;", ""},
        {kComposeReplyAll, "sender@x.org; ", "other@x.org; cc1@x.org; cc2@x.org; "},
        {kComposeForward, "", ""},
    };
    for (const Case& c : cases) {
        const ComposeRequest request = Answer(c.mode);
        EXPECT_EQ(request.mode, c.mode);
        EXPECT_EQ(request.to, c.to) << c.mode;
        EXPECT_EQ(request.cc, c.cc) << c.mode;
        EXPECT_EQ(request.bcc, "");
        // Classification is the third of the labels ComposeLabels{1, 2, 3}.
        EXPECT_EQ(request.labels->classification, 3);
        EXPECT_FALSE(request.draft);
    }
    // Despite the differing separators, both To forms split to the single sender address.
    EXPECT_EQ(parameters_->SplitAddresses(Answer(kComposeReply).to), std::vector<std::string>{"sender@x.org"});
    EXPECT_EQ(parameters_->SplitAddresses(Answer(kComposeReplyAll).to), std::vector<std::string>{"sender@x.org"});
    EXPECT_EQ(Answer(kComposeReply).subject, "Re: Topic");
    // Two empty lines come first, then each original line quoted with "> ". The empty middle line
    // becomes "> ".
    EXPECT_EQ(Answer(kComposeReply).body, (std::vector<std::string>{"", "", "> line one", "> ", "> line three"}));
}

TEST_F(AnswerTest, TheForwardBlockShowsCcOnlyWhenThereIsOne) {
    // The head is two empty lines, the separator, the subject and date lines (no space after "Sent
    // on:"), then From and a "; "-joined To.
    const std::vector<std::string> head = {"",
                                           "",
                                           "-----Original Message-----",
                                           "Object: Topic",
                                           "Sent on:05/03/2026 14:07:09",
                                           "From: sender@x.org",
                                           "To: me@x.org; other@x.org; "};
    const std::vector<std::string> text = {"line one", "", "line three"};
    std::vector<std::string> without = head;
    without.insert(without.end(), text.begin(), text.end());
    EXPECT_EQ(Answer(kComposeForward).body, without);
    EXPECT_EQ(Answer(kComposeForward).subject, "Fwd: Topic");

    // A Cc adds a "CC:" line after To and before the text.
    mail_.SetCc({"cc@x.org"});
    std::vector<std::string> with = head;
    with.push_back("CC: cc@x.org; ");
    with.insert(with.end(), text.begin(), text.end());
    EXPECT_EQ(Answer(kComposeForward).body, with);

    // French is set for this one call only and restored before the checks, so a failing check
    // leaves English for later tests.
    CurrentLanguage().SetLanguage(kLanguageFrench);
    const ComposeRequest french = Answer(kComposeForward);
    CurrentLanguage().SetLanguage(kLanguageEnglish);
    EXPECT_EQ(french.body.at(2), "-----Message Transféré-----");
    EXPECT_EQ(french.body.at(3), "Sujet : Topic");
}

}  // namespace

}  // namespace JUV_TEST_FILE
