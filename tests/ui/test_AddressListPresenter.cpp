// The address list over a real address book and "MailsCert" store: the fill per mode, the checks and
// the search, picks refused for every certificate not valid offline, deletion, and Verify's messages
// for certificates judged through the local authority server.
#include "ui/presenters/AddressListPresenter.h"

#include <gtest/gtest.h>

#include <set>

#include "CertificateFixture.h"
#include "services/ErrorManagement.h"

namespace JUV_TEST_FILE {

using namespace certdialogs;

namespace {

// Stands in for the list control. It keeps each row the presenter adds, in the order it was added,
// with its tick. SetRowChecked uses at(), so a row index the view never received throws.
class RecordingView : public AddressListView {
public:
    struct Row {
        AddressRow row;
        bool checked;
    };
    void ClearRows() override { rows.clear(); }
    void AddRow(const AddressRow& row, bool checked) override { rows.push_back({row, checked}); }
    void SetRowChecked(size_t row, bool checked) override { rows.at(row).checked = checked; }

    // Addresses in the order the presenter added the rows, which the tests compare against the
    // book's order.
    std::vector<std::string> Emails() const {
        std::vector<std::string> emails;
        for (const Row& r : rows) emails.push_back(r.row.email);
        return emails;
    }
    std::vector<std::string> Ticked() const {
        std::vector<std::string> emails;
        for (const Row& r : rows)
            if (r.checked) emails.push_back(r.row.email);
        return emails;
    }

    std::vector<Row> rows;
};

// view_, host_ and importBox_ are declared before list_, so they are built before list_ takes
// references to them.
class AddressListTest : public CertificateDialogTest {
protected:
    AddressListTest()
        : importBox_(*store_, book_, *parameters_),
          list_(view_, *store_, book_, dialogs_, host_, importBox_, *parameters_) {}

    // The user's tick on the row of the address, as the list shows it now.
    void Tick(const std::string& address, bool checked = true) {
        // The row is found by address in the rows as they stand now, so after a search the index
        // is the filtered one.
        const auto emails = view_.Emails();
        const auto row = std::find(emails.begin(), emails.end(), address);
        // When the address isn't shown, this ASSERT returns only from Tick, and the presenter is
        // never called.
        ASSERT_NE(row, emails.end()) << address;
        const auto index = static_cast<size_t>(row - emails.begin());
        // The view's tick is set first, as the control would do, and only then is the presenter
        // told, so the presenter can untick the row again through SetRowChecked.
        view_.rows[index].checked = checked;
        list_.ListViewAddressItemChecked(index, checked);
    }
    // The user's tick with its refusal, "" when none.
    std::string TickRefusal(const std::string& address) {
        return RaisedText([&] { Tick(address); });
    }

    RecordingView view_;
    juvtest::RecordingDialogHost host_;
    ImportCertBoxPresenter importBox_;
    AddressListPresenter list_;
};

// Valid from 24 months ago until 12 months ago, so it has lapsed.
Identity Expired(const std::string& address) {
    return MakeIdentity(address, "Expired", DateTime::Now().AddMonths(-24), DateTime::Now().AddMonths(-12));
}
// Not signed, and begun more than a month ago.
Identity LongUnsigned(const std::string& address) {
    return MakeIdentity(address, "Unsigned", DateTime::Now().AddMonths(-2), DateTime::Now().AddMonths(10));
}

}  // namespace

// "gone" has a contact but no stored certificate, so no mode lists it. Sender mode keeps only the
// account's own certificate.
TEST_F(AddressListTest, EachModeListsItsContactsInTheBooksOrder) {
    const Identity own = AddAccount("me@example.test");
    const Identity bob = AddCorrespondentWithContact("bob@example.test", "Bobby");
    book_.AddContact(TContact("plain@example.test", "Plain Contact", false));
    book_.AddContact(TContact("gone@example.test", "No certificate row", true));
    const struct {
        int32_t mode;
        std::vector<std::string> emails;
    } modes[] = {
        {kBrowseMode, {"me@example.test", "bob@example.test", "plain@example.test"}},
        {kPickSenderMode, {"me@example.test"}},  // neither a correspondent nor a contact without certificate
        {kPickRecipientsMode, {"me@example.test", "bob@example.test", "plain@example.test"}},
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(m.mode);
        list_.pickMode = m.mode;
        list_.FormShow();
        EXPECT_EQ(view_.Emails(), m.emails);
        // The menu is enabled only while browsing.
        EXPECT_EQ(list_.IsMenuEnabled(), m.mode == kBrowseMode);
    }
    list_.pickMode = kBrowseMode;
    // The mark lets only the traces of this one fill be read, which open with "Start 33" and close
    // with "End 33".
    const size_t mark = LogMark();
    list_.FormShow();
    // In browse order Bob is row 1. His caption comes from the contact the fixture made, not from
    // his address, and a valid stored certificate gives validity 0.
    const AddressRow& bobRow = view_.rows[1].row;
    EXPECT_EQ(bobRow.caption, "Jeanne Bobby");
    EXPECT_EQ(bobRow.uid, bob.Uid());
    EXPECT_EQ(bobRow.validity, 0);
    // A contact without a certificate has an empty uid and no validity at all, rather than a
    // refused one.
    const AddressRow& plainRow = view_.rows[2].row;
    EXPECT_EQ(plainRow.caption, "Plain Contact");
    EXPECT_EQ(plainRow.uid, "");
    EXPECT_EQ(plainRow.validity, std::nullopt);
    const std::vector<std::string> traces = TracesFrom(mark);
    EXPECT_EQ(traces.front(), "Start 33");
    EXPECT_EQ(traces.back(), "End 33");
}

TEST_F(AddressListTest, APickRefusesEveryCertificateNotValidOfflineAndUnticksItsRow) {
    AddAccount("me@example.test");
    const Identity ownExpired = Expired("old-me@example.test");
    // The expired own certificate is stored with a contact so that sender mode lists it.
    AddOwn(*store_, ownExpired, Salt());
    book_.AddContact(TContact("old-me@example.test", "x", true));
    AddCorrespondentWithContact("bob@example.test");
    const Identity expired = Expired("expired@example.test");
    const Identity unsigned_ = LongUnsigned("unsigned@example.test");
    for (const Identity* id : {&expired, &unsigned_}) {
        ASSERT_EQ(AddCorrespondent(*store_, *id), 0);
        book_.AddContact(TContact(id->cert->GetInfoCert().GetEmail(), "x", true));
    }
    const struct {
        int32_t mode;
        std::string address, refusal;
    } picks[] = {
        {kPickSenderMode, "old-me@example.test", GetErrorText(kCertExpired)},
        {kPickSenderMode, "me@example.test", ""},
        {kPickRecipientsMode, "expired@example.test", GetErrorText(kCertExpired)},
        {kPickRecipientsMode, "unsigned@example.test", GetErrorText(kStoreNotSignedByAuthority)},
        {kPickRecipientsMode, "bob@example.test", ""},
    };
    // Each pick fills the list again, which clears the checks left by the case before it.
    for (const auto& p : picks) {
        SCOPED_TRACE(p.address);
        list_.pickMode = p.mode;
        list_.FormShow();
        EXPECT_EQ(TickRefusal(p.address), p.refusal);
        // A refused tick leaves nothing picked in either the presenter or the view, so the row is
        // unticked again. In pick modes the presenter keeps addresses, not uids.
        const std::vector<std::string> picked = p.refusal.empty() ? std::vector<std::string>{p.address}
                                                                  : std::vector<std::string>{};
        EXPECT_EQ(list_.checkedAddresses, picked);
        EXPECT_EQ(view_.Ticked(), picked);
    }
    // Browsing takes them, for export, deletion or verification; they are drawn in red.
    list_.pickMode = kBrowseMode;
    list_.FormShow();
    Tick("expired@example.test");
    Tick("unsigned@example.test");
    // While browsing, refused certificates are taken, and checkedAddresses holds their uids in the
    // order they were ticked.
    EXPECT_EQ(list_.checkedAddresses, (std::vector<std::string>{expired.Uid(), unsigned_.Uid()}));
    const std::set<std::string> red = {"old-me@example.test", "expired@example.test", "unsigned@example.test"};
    // Exactly the three refused certificates are marked refused. The valid own certificate and
    // Bob's are not.
    for (const auto& r : view_.rows) EXPECT_EQ(r.row.IsRefused(), red.count(r.row.email) == 1) << r.row.email;
}

// A search refills the rows, but the presenter keeps the ticks, so they come back when the rows
// return.
TEST_F(AddressListTest, ChecksMadeBeforeASearchStayTickedAfterIt) {
    const Identity bob = AddCorrespondentWithContact("bob@example.test", "Bobby");
    const Identity carol = AddCorrespondentWithContact("carol@example.test", "Carole");
    list_.FormShow();
    Tick("bob@example.test");

    list_.SearchBox1InvokeSearch("Carole");  // in the name
    EXPECT_EQ(view_.Emails(), std::vector<std::string>{"carol@example.test"});
    Tick("carol@example.test");
    // The name is "Carole", so "CAROL" matches neither the name nor the lower-case address.
    list_.SearchBox1InvokeSearch("CAROL");  // letter case counts
    EXPECT_TRUE(view_.rows.empty());
    list_.SearchBox1InvokeSearch("");
    // Clearing the search shows every row again, with Bob's tick from before the search and
    // Carol's from during it.
    EXPECT_EQ(view_.Ticked(), (std::vector<std::string>{"bob@example.test", "carol@example.test"}));
    EXPECT_EQ(list_.checkedAddresses, (std::vector<std::string>{bob.Uid(), carol.Uid()}));

    Tick("bob@example.test", false);
    EXPECT_EQ(list_.checkedAddresses, std::vector<std::string>{carol.Uid()});
    list_.FormShow();  // a show starts afresh
    EXPECT_TRUE(list_.checkedAddresses.empty());
    EXPECT_TRUE(view_.Ticked().empty());
}

TEST_F(AddressListTest, DeleteArchivesCheckedCertificatesWithTheirContactsButNoOwnOne) {
    const Identity own = AddAccount("me@example.test");
    const Identity bob = AddCorrespondentWithContact("bob@example.test");
    AddCorrespondentWithContact("carol@example.test");
    list_.FormShow();
    list_.Delete1Click();
    // With nothing ticked, Delete only shows this message.
    EXPECT_EQ(dialogs_.messages, std::vector<std::string>{"Please select an email"});

    Tick("bob@example.test");
    Tick("me@example.test");
    // Bob was ticked before the own certificate, and the refusal comes after Bob has already been
    // archived. His store index is negative, his .pub file is in the archive, and his contact is
    // gone. Carol, who was never ticked, keeps hers.
    EXPECT_EQ(RaisedText([&] { list_.Delete1Click(); }), GetErrorText(kStoreOwnCertificate));
    EXPECT_LT(store_->GetIndexByUID(bob.Uid()), 0);
    EXPECT_TRUE(std::filesystem::exists(ArchiveFolder() + bob.Uid() + ".pub"));
    EXPECT_TRUE(store_->IsOwn(store_->GetIndexByUID(own.Uid())));
    EXPECT_EQ(ContactAddresses(), (std::vector<std::string>{"me@example.test", "carol@example.test"}));
    EXPECT_EQ(view_.rows.size(), 3u);  // until the next fill
}

// Each case adds its certificate and a contact. The revoked one is revoked on the server only
// after it is stored, so the revocation list imported next is what names it.
TEST_F(AddressListTest, VerifyShowsTheFullChecksMessageForTheFirstCheckedCertificate) {
    Identity valid = MakeIdentity("valid@example.test");
    SignByAuthority(valid);
    Identity revoked = MakeIdentity("revoked@example.test");
    SignByAuthority(revoked);
    // Neither signed nor expired, but begun just now. Verify calls it valid, while LongUnsigned is
    // refused.
    const Identity fresh = MakeIdentity("fresh@example.test");
    const Identity expired = Expired("expired@example.test");
    const Identity unsigned_ = LongUnsigned("unsigned@example.test");
    const struct {
        const Identity* id;
        std::string message;
    } cases[] = {
        {&valid, "This certificate is valid"},
        {&revoked, "This certificate is revoked"},
        {&fresh, "This certificate is valid"},
        {&expired, "This certificate has expired"},
        {&unsigned_, GetErrorText(kStoreNotSignedByAuthority)},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(AddCorrespondent(*store_, *c.id), 0) << store_->GetErrorMessage();
        book_.AddContact(TContact(c.id->cert->GetInfoCert().GetEmail(), "x", true));
    }
    // Revoked once stored: the authority's new list names it.
    RevokeOnServer({revoked.Uid()});
    ASSERT_EQ(store_->ImportCRL(client_), 0) << store_->GetErrorMessage();
    list_.FormShow();
    // Verifying with nothing ticked gives the first message, which is checked after the loop.
    list_.Verify1Click();
    for (const auto& c : cases) {
        const std::string address = c.id->cert->GetInfoCert().GetEmail();
        SCOPED_TRACE(address);
        list_.FormShow();
        Tick(address);
        // Valid is ticked second, so each message belongs to the case's certificate. For the valid
        // case both ticks fall on the same row.
        Tick("valid@example.test");  // only the first checked one counts
        const size_t mark = LogMark();
        list_.Verify1Click();
        EXPECT_EQ(dialogs_.messages.back(), c.message);
        const std::vector<std::string> traces = TracesFrom(mark);
        // Each Verify is traced between "Start 35" and "End 35".
        EXPECT_EQ(traces.front(), "Start 35");
        EXPECT_EQ(traces.back(), "End 35");
    }
    EXPECT_EQ(dialogs_.messages.front(), "Please select an email");
    // One message per case plus the opening "Please select an email", so no case shows more than
    // one message.
    EXPECT_EQ(dialogs_.messages.size(), std::size(cases) + 1);
}

TEST_F(AddressListTest, ImportOpensTheCorrespondentsBoxThenFillsAgainAndExportNeedsACheck) {
    AddCorrespondentWithContact("bob@example.test");
    importBox_.ownCertificateMode = true;
    importBox_.expectedEmail = "me@example.test";
    // Runs when the import box is shown. It checks that the list has switched the box out of
    // own-certificate mode and cleared the expected address, then imports Carol as the box would.
    host_.onShow[Dialog::ImportCert] = [&] {
        EXPECT_FALSE(importBox_.ownCertificateMode);
        EXPECT_EQ(importBox_.expectedEmail, "");
        AddCorrespondentWithContact("carol@example.test");  // what the box imports
    };
    list_.FormShow();
    Tick("bob@example.test");
    list_.Import1Click();
    // After the import the list fills again, so Carol appears and Bob's tick is dropped.
    EXPECT_EQ(view_.Emails(), (std::vector<std::string>{"bob@example.test", "carol@example.test"}));
    EXPECT_TRUE(list_.checkedAddresses.empty());

    // Export with no tick only shows the message and opens no dialog. After Carol is ticked, the
    // export box opens after the import box.
    list_.Export1Click();
    EXPECT_EQ(dialogs_.messages, std::vector<std::string>{"Please select an email"});
    Tick("carol@example.test");
    list_.Export1Click();
    EXPECT_EQ(host_.shown, (std::vector<Dialog>{Dialog::ImportCert, Dialog::ExportCert}));
}

}  // namespace JUV_TEST_FILE
