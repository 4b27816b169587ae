// The import box against a real "MailsCert" store and address book: pasted texts, certificate and list
// files, and own certificates with their key files, each stored certificate with its contact taken from
// that certificate.
#include "ui/presenters/ImportCertificateBoxPresenter.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "CertificateFixture.h"
#include "platform/LineFile.h"
#include "services/ErrorManagement.h"

namespace JUV_TEST_FILE {

using namespace certdialogs;

namespace {

// Fixture whose box works on the fixture's store, address book and parameters, which the base
// class builds before this member. The constructor shows the box once. Tests that click more than
// once call FormShow again first, and PastedTexts relies on that to start each case with imported
// false.
class ImportBoxTest : public CertificateDialogTest {
protected:
    ImportBoxTest() : box_(*store_, book_, *parameters_) { box_.FormShow(); }

    // Writes a list file: a "BEGIN" line, then each identity's certificate text, one per line.
    // Every call overwrites the same list.txt. WriteLineFile returning false counts as success.
    std::string ListFile(const std::vector<const Identity*>& ids) const {
        std::vector<std::string> lines{"BEGIN"};
        for (const Identity* id : ids) lines.push_back(id->cert->ToString(true));
        const std::string path = dir_.file("list.txt");
        EXPECT_FALSE(WriteLineFile(path, lines));
        return path;
    }
    // Linear scan of the book that returns the first matching contact's name. "(none)" makes a
    // missing contact show plainly in a failed comparison.
    std::string NameOf(const std::string& address) {
        for (int32_t i = 0; i < book_.GetCount(); ++i)
            if (const auto contact = book_.GetContact(i); contact->GetEmailAddress() == address)
                return contact->GetName();
        return "(none)";
    }
    // A negative index from GetIndexByUID means the UID is not in the store.
    bool Stored(const Identity& id) { return store_->GetIndexByUID(id.Uid()) >= 0; }

    ImportCertBoxPresenter box_;
};

// Valid from 24 months ago to 12 months ago, so it expired a year before the test runs. The import
// refuses it with the kCertFormat text.
Identity Expired(const std::string& address) {
    return MakeIdentity(address, "Old", DateTime::Now().AddMonths(-24), DateTime::Now().AddMonths(-12));
}

}  // namespace

// A contact already in the book for an address the list brings must not stop the others: every
// certificate the list stores gets its contact, those listed before the known address too.
TEST_F(ImportBoxTest, AListFileGivesEveryCertificateItStoresItsContact) {
    // Bob has both a stored certificate and a contact. Dave has only a contact, under a name his
    // certificate does not carry.
    const Identity bob = AddCorrespondentWithContact("bob@example.test");
    book_.AddContact(TContact("dave@example.test", "Dave from elsewhere", true));
    const Identity alice = MakeIdentity("alice@example.test", "Alpha");
    const Identity dave = MakeIdentity("dave@example.test", "Delta");
    const Identity carol = MakeIdentity("carol@example.test", "Charlie");

    // The known addresses sit in the middle of the list, so certificates both before and after
    // them must still get contacts.
    box_.OKImportFileButtonClick(ListFile({&alice, &dave, &bob, &carol}), "", "");

    EXPECT_TRUE(box_.imported);
    // Streaming the UID names the identity that failed.
    for (const Identity* id : {&alice, &dave, &bob, &carol}) EXPECT_TRUE(Stored(*id)) << id->Uid();
    // Existing contacts keep their places and are not duplicated; the new ones are appended in
    // list order.
    EXPECT_EQ(ContactAddresses(), (std::vector<std::string>{"bob@example.test", "dave@example.test",
                                                            "alice@example.test", "carol@example.test"}));
    EXPECT_EQ(NameOf("alice@example.test"), "Jeanne Alpha");
    EXPECT_EQ(NameOf("carol@example.test"), "Jeanne Charlie");
    // Dave's certificate is stored, but his contact keeps the earlier name instead of the
    // certificate's.
    EXPECT_EQ(NameOf("dave@example.test"), "Dave from elsewhere");  // a contact is never rewritten
    EXPECT_EQ(NameOf("bob@example.test"), "Jeanne Martin");
}

TEST_F(ImportBoxTest, AListsRefusedCertificateIsShownOnceTheOthersHaveTheirContacts) {
    const Identity alice = MakeIdentity("alice@example.test");
    const Identity old = Expired("old@example.test");
    const Identity carol = MakeIdentity("carol@example.test");
    // The expired certificate sits between two valid ones. RaisedText returns the text of the
    // error the click raises.
    const std::string refusal = RaisedText([&] {
        box_.OKImportFileButtonClick(ListFile({&alice, &old, &carol}), "", "");
    });

    EXPECT_EQ(refusal, GetErrorText(kCertFormat));
    EXPECT_FALSE(box_.imported);
    EXPECT_FALSE(Stored(old));
    // The certificates before and after the refused one still get their contacts, even though
    // imported stays false.
    EXPECT_EQ(ContactAddresses(), (std::vector<std::string>{"alice@example.test", "carol@example.test"}));
    const std::vector<std::string> log = parameters_->GetLogLines();
    // The refusal is also written to the parameters' log.
    EXPECT_NE(std::find(log.begin(), log.end(), refusal), log.end());
}

// A pasted certificate of a known address rewrites that address's row in place, so the store's last row
// is someone else's: the contact comes from the pasted certificate.
TEST_F(ImportBoxTest, APastedCertificateGetsItsOwnContactNotTheLastRows) {
    const Identity bobBefore = MakeIdentity("bob@example.test", "Before");
    const Identity carol = MakeIdentity("carol@example.test", "Charlie");
    // AddCorrespondent returns 0 on success. Neither call adds a contact, and carol ends up in the
    // store's last row.
    ASSERT_EQ(AddCorrespondent(*store_, bobBefore), 0);
    ASSERT_EQ(AddCorrespondent(*store_, carol), 0);
    const Identity bobNow = MakeIdentity("bob@example.test", "Now");

    const size_t mark = LogMark();
    // bobNow replaces bob's row in place. A contact taken from the last row would be carol's.
    box_.OKImportStringButtonClick(bobNow.cert->ToString(true));

    EXPECT_TRUE(box_.imported);
    EXPECT_TRUE(Stored(bobNow));
    EXPECT_EQ(ContactAddresses(), std::vector<std::string>{"bob@example.test"});
    EXPECT_EQ(NameOf("bob@example.test"), "Jeanne Now");
    // Only the traces logged after the mark are read. The click's first trace and a matching end
    // trace carry the same id.
    const std::vector<std::string> traces = TracesFrom(mark);
    EXPECT_EQ(traces.front(), "Start 137");
    EXPECT_NE(std::find(traces.begin(), traces.end(), "End 137"), traces.end());
}

TEST_F(ImportBoxTest, PastedTexts) {
    AddCorrespondentWithContact("bob@example.test", "Known");
    const Identity bobNow = MakeIdentity("bob@example.test", "Renamed");
    const struct {
        const char* name;
        std::string text;
        bool imported;
        std::string refusal;
    } cases[] = {
        {"nothing pasted changes nothing", "", false, ""},
        {"a known address keeps its contact", bobNow.cert->ToString(true), true, ""},
        {"text that is no certificate", "PUB~not a certificate", false, GetErrorText(kCertFormat)},
    };
    // The book already holds bob's contact under "Known", and no case may change it: not empty
    // text, not a refused text, and not even a successful import of a renamed certificate for the
    // same address.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the box between cases so one case's imported state does not leak into the next.
        box_.FormShow();
        EXPECT_EQ(RaisedText([&] { box_.OKImportStringButtonClick(c.text); }), c.refusal);
        EXPECT_EQ(box_.imported, c.imported);
        EXPECT_EQ(ContactAddresses(), std::vector<std::string>{"bob@example.test"});
        EXPECT_EQ(NameOf("bob@example.test"), "Jeanne Known");
    }
}

TEST_F(ImportBoxTest, FilesWithoutKeyFile) {
    const Identity alice = MakeIdentity("alice@example.test", "Alpha");
    const std::string single = dir_.file("alice.pub");
    ASSERT_EQ(alice.cert->SaveToFile(single), 0);
    const std::string empty = dir_.file("empty.txt");
    juvtest::WriteFile(empty, {});

    // An empty file imports nothing, and the box still closes as done.
    box_.OKImportFileButtonClick(empty, "", "");
    // An empty file stores nothing, yet it still counts as imported.
    EXPECT_TRUE(box_.imported);
    EXPECT_TRUE(ContactAddresses().empty());

    box_.FormShow();
    // Outside own mode, a key file path that does not exist is ignored: the certificate is stored
    // as a correspondent's, not as an own one.
    box_.OKImportFileButtonClick(single, dir_.file("no key here"), "");
    EXPECT_TRUE(box_.imported);
    EXPECT_TRUE(Stored(alice));
    EXPECT_FALSE(store_->IsOwn(store_->GetIndexByUID(alice.Uid())));
    EXPECT_EQ(ContactAddresses(), std::vector<std::string>{"alice@example.test"});

    box_.FormShow();
    // A certificate file that does not exist raises the prompt for a file name, and nothing is
    // imported.
    EXPECT_EQ(RaisedText([&] { box_.OKImportFileButtonClick(dir_.file("missing.pub"), "", ""); }),
              "Please enter the file name of the certificate");
    EXPECT_FALSE(box_.imported);
}

TEST_F(ImportBoxTest, AnOwnCertificateComesWithItsKeyFileUnderTheMasterPassword) {
    const Identity own = MakeIdentity("me@example.test", "Moi");
    const std::string certificate = dir_.file("me.pub");
    ASSERT_EQ(own.cert->SaveToFile(certificate), 0);
    // The trailing slash lets the key file path be formed by plain concatenation below.
    const std::string keys = dir_.file("keys/");
    std::filesystem::create_directories(keys);
    // The key file is protected by its own password, which differs from the master password
    // kPassword.
    WriteKeyFile(keys, own, "key file password", Salt());
    const std::string keyFile = keys + own.Uid() + ".priv";

    box_.ownCertificateMode = true;
    box_.expectedEmail = "me@example.test";
    // In own mode, FormShow reports the paste area as hidden.
    EXPECT_FALSE(box_.FormShow().pasteAreaVisible);
    box_.OKImportFileButtonClick(certificate, keyFile, "key file password");

    EXPECT_TRUE(box_.imported);
    const int32_t index = store_->GetIndexByUID(own.Uid());
    EXPECT_TRUE(store_->IsOwn(index));
    // After import, the key pair opens under the master password, not the key file's password.
    EXPECT_NE(store_->OpenOwnKeyPair(kPassword, "me@example.test", Salt()), nullptr) << store_->GetErrorMessage();
    EXPECT_EQ(ContactAddresses(), std::vector<std::string>{"me@example.test"});
    EXPECT_EQ(NameOf("me@example.test"), "Jeanne Moi");
}

TEST_F(ImportBoxTest, OwnCertificateRefusals) {
    const Identity own = MakeIdentity("me@example.test");
    const std::string certificate = dir_.file("me.pub");
    ASSERT_EQ(own.cert->SaveToFile(certificate), 0);
    const std::string keys = dir_.file("keys/");
    std::filesystem::create_directories(keys);
    WriteKeyFile(keys, own, "key file password", Salt());
    const std::string keyFile = keys + own.Uid() + ".priv";
    // Each case supplies a certificate that would otherwise import. The refusal comes from a
    // missing key file, an expected address that differs from the certificate's, or a key file
    // given outside own mode.
    const struct {
        const char* name;
        bool ownMode;
        std::string expected, keyFile, password, refusal;
    } cases[] = {
        {"own mode without a key file", true, "me@example.test", "", "key file password",
         "Please enter the private key file path"},
        {"another account's address", true, "you@example.test", keyFile, "key file password",
         GetErrorText(kCertFormat)},
        {"a key file in the correspondents' box", false, "", keyFile, "key file password", GetErrorText(kCertFormat)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        box_.ownCertificateMode = c.ownMode;
        box_.expectedEmail = c.expected;
        box_.FormShow();
        EXPECT_EQ(RaisedText([&] { box_.OKImportFileButtonClick(certificate, c.keyFile, c.password); }), c.refusal);
        EXPECT_FALSE(box_.imported);
        // In every refused case the certificate is left out of the store and no contact is added.
        EXPECT_LT(store_->GetIndexByUID(own.Uid()), 0);
        EXPECT_TRUE(ContactAddresses().empty());
    }
}

}  // namespace JUV_TEST_FILE
