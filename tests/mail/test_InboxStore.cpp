// The received mails' store: selected by recipient, found again by all they hold, a crafted mail refused
// alone.
#include <gtest/gtest.h>

#include <algorithm>

#include "EmailStoreFixture.h"
#include "platform/Exception.h"

namespace JUV_TEST_FILE {

using namespace mailstoretest;

TEST_F(InboxTest, AnAccountSelectsTheMailsWhoseToListHoldsItsAddressAsAWholeItem) {
    auto store = OpenStore();
    const std::vector<std::vector<std::string>> toLists = {
        {"bob@x.org"}, {"ob@x.org"},  {"alice@x.org", "BOB@X.ORG"}, {"a_c@x.org"}, {"abc@x.org"},
        {"50%@x.org"}, {"50a@x.org"}, {"back\\slash@x.org"},
    };
    for (size_t i = 0; i < toLists.size(); ++i) {
        MimeMessage message = SimpleMail(kAlice, "", At(static_cast<int>(i)));
        message.to.clear();
        for (const std::string& address : toLists[i]) message.to.push_back({"", address});
        store->Insert(message);
    }
    MimeMessage copied = SimpleMail(kAlice, "nobody@x.org", At(100));
    copied.cc = {{"", "carol@x.org"}};
    store->Insert(copied);

    const struct {
        std::string address;
        std::vector<int64_t> rows;
    } cases[] = {
        {"bob@x.org", {1, 3}},
        {"ob@x.org", {2}},
        {"Bob@X.org", {1, 3}},
        {"a_c@x.org", {4}},
        {"50%@x.org", {6}},
        {"x.org", {}},
        {"%", {}},
        {"_", {}},
        {"", {}},
        {"carol@x.org", {}},
        {"back\\slash@x.org", {8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(store->Count(c.address), static_cast<int32_t>(c.rows.size()));
        for (size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(store->Load(static_cast<int32_t>(i), c.address, kSalt)->GetRowId(), c.rows[i]);
        store->Load(static_cast<int32_t>(c.rows.size()), c.address, kSalt);
        EXPECT_EQ(store->GetError(), kStoreNoSuchMail);
    }
}

// Whoever sends a mail chooses its date, sender and part names: a mail that copies them is another mail,
// with a row and files of its own, and only the same mail met again finds its row.
TEST_F(InboxTest, AReceivedMailIsFoundByAllItHoldsAndKeepsItsFilesApart) {
    auto store = OpenStore();
    const std::string stamp = At(0).Format(kCompactDateForm);
    const MimeMessage genuine = SimpleMail(kAlice, kBob, At(0));
    MimeMessage forgery = genuine;
    forgery.parts[1].data = juvtest::AsBytes("forged file");
    store->Insert(genuine);
    size_t mark = LogMark();
    store->Insert(genuine);  // as the next listing meets it
    EXPECT_EQ(store->GetError(), 0);
    EXPECT_EQ(TracesFrom(mark), (Lines{"Start 101", "End 101"}));
    store->Insert(forgery);  // listed first, or after: either way beside it
    EXPECT_EQ(store->GetError(), 0);
    ASSERT_EQ(store->Count(kBob), 2);

    const auto first = store->Load(0, kBob, kSalt), second = store->Load(1, kBob, kSalt);
    const std::string firstFolder = store->GetFolder(*first), secondFolder = store->GetFolder(*second);
    EXPECT_NE(firstFolder, secondFolder);
    EXPECT_EQ(juvtest::ReadFile(firstFolder + PartName(stamp, 0)), genuine.parts[1].data);
    EXPECT_EQ(juvtest::ReadFile(secondFolder + PartName(stamp, 0)), forgery.parts[1].data);
    EXPECT_EQ(store->FindReceived(genuine), first->GetRowId());
    EXPECT_EQ(store->FindReceived(forgery), second->GetRowId());
    EXPECT_EQ(store->FindReceived(SimpleMail(kAlice, kBob, At(1))), std::nullopt);

    // A mail no store gave names no row here.
    TEmail unsaved = NewMail();
    unsaved.SetFrom(kAlice);
    unsaved.SetDate(At(0));
    store->Delete(unsaved);
    EXPECT_EQ(store->GetError(), 0);
    EXPECT_EQ(store->Count(kBob), 2);

    store->Delete(*second);
    EXPECT_EQ(store->GetError(), 0);
    EXPECT_EQ(store->Count(kBob), 1);
    EXPECT_FALSE(fs::exists(secondFolder));
    EXPECT_EQ(juvtest::ReadFile(firstFolder + PartName(stamp, 0)), genuine.parts[1].data);
    EXPECT_EQ(Files(), FilesOf({genuine}));
}

// A mail that no row can hold is refused alone, leaving nothing behind; of two bodies the later stands,
// and the earlier is not kept.
TEST_F(InboxTest, ACraftedMailIsRefusedAloneAndLeavesNoFile) {
    auto store = OpenStore();
    const std::string stamp = At(0).Format(kCompactDateForm), later = At(1).Format(kCompactDateForm);
    const MimeMessage sameNames = Message(
        kAlice, {kBob}, At(0), {{BodyName(stamp), "body"}, {PartName(stamp, 0), "one"}, {PartName(stamp, 0), "two"}});
    size_t mark = LogMark();
    EXPECT_THROW(store->Insert(sameNames), MailError);
    EXPECT_EQ(TracesFrom(mark), Lines{"Start 101"});
    EXPECT_EQ(Rows(), nlohmann::json::array());
    EXPECT_EQ(Files(), std::set<std::string>{});

    const MimeMessage twoBodies = Message(
        kAlice, {kBob}, At(1),
        {{BodyName(stamp), "earlier"}, {PartName(later, 0), "file"}, {BodyName(later), "later"}});
    mark = LogMark();
    store->Insert(twoBodies);
    EXPECT_EQ(store->GetError(), 0);
    EXPECT_EQ(Rows().at(0)["body"], BodyName(later));
    EXPECT_EQ(Files(), (std::set<std::string>{PartName(later, 0), BodyName(later)}));
    const auto logged = LogFrom(mark);
    EXPECT_NE(std::find(logged.begin(), logged.end(), "Mail body before the last one, skipped: " + BodyName(stamp)),
              logged.end());
    store->Delete(*store->Load(0, kBob, kSalt));
    EXPECT_EQ(Files(), std::set<std::string>{});
}

}  // namespace JUV_TEST_FILE
