#include "mail/EmailStores.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "MailFixture.h"
#include "mail/Email.h"
#include "platform/Exception.h"
#include "platform/MimeMessage.h"
#include "platform/PrivateTemp.h"

namespace JUV_TEST_FILE {

using namespace mailtest;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

const std::string kAlice = "alice@example.org";
const std::string kBob = "bob@example.org";
const std::string kCarol = "carol@example.org";
const std::string kUid = "0123456789ABCDEF01234567";
const std::string kOtherUid = "89ABCDEF0123456789ABCDEF";

struct StoreNames {
    std::string folder, database, table;
    int insert, del, load;
    std::string folderColumn;  // the key of the mail's own folder
};

StoreNames NamesOf(StoreKind kind) {
    switch (kind) {
        case StoreKind::Sent:
            return {"SentMails", "sentmails.db", "sentmails", 96, 98, 100, "partsFolder"};
        case StoreKind::Drafts:
            return {"Drafts", "drafts.db", "drafts", 94, 97, 99, "partsFolder"};
        case StoreKind::Inbox:
            return {"Inbox", "inbox.db", "inbox", 101, 102, 103, "digest"};
        case StoreKind::Later:
            break;
    }
    return {"Later", "later.db", "later", 104, 105, 106, "partsFolder"};
}

// The table's creation statement as every version made it, as `sqlite3 .schema` prints it back.
std::string Schema(const std::string& table) {
    return "CREATE TABLE " + table +
           "(id INTEGER PRIMARY KEY, fromAddress TEXT NOT NULL, toAddress TEXT NOT NULL, ccAddress TEXT, cciAddress "
           "TEXT, attachmentfile TEXT, subject TEXT, body TEXT, date TEXT NOT NULL);\n";
}

// The store's schema: the columns each store keeps beside the table's own were added after its making.
std::string SchemaOf(StoreKind kind, const std::string& table) {
    const std::map<StoreKind, std::string> added = {
        {StoreKind::Sent, ", messageId TEXT, partsFolder TEXT"},
        {StoreKind::Drafts, ", partsFolder TEXT"},
        {StoreKind::Inbox, ", digest TEXT"},
        {StoreKind::Later, ", stage INTEGER NOT NULL DEFAULT 0, messageId TEXT, partsFolder TEXT, claim TEXT"},
    };
    std::string schema = Schema(table);
    schema.insert(schema.rfind(')'), added.at(kind));
    return kind == StoreKind::Inbox ? schema + "CREATE UNIQUE INDEX inboxDigest ON inbox(digest);\n" : schema;
}

// The columns every store's table holds, in their order.
const std::string kColumns = "id, fromAddress, toAddress, ccAddress, cciAddress, attachmentfile, subject, body, date";

bool IsKey(const std::string& name) {
    return name.size() == 64 && name.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

std::string BodyName(const std::string& stamp, const std::string& uid = kUid) {
    return "__juv__" + uid + stamp + ".txt.jvf";
}
std::string PartName(const std::string& stamp, int index, const std::string& uid = kUid) {
    return "PJ_" + uid + stamp + std::to_string(index) + ".txt.jvf";
}

// 5 January 2024 09:08:07 and the seconds after it: a day and month below 10 keep their zero.
DateTime At(int second) { return DateTime::FromParts(2024, 1, 5, 9, 8, 7)->AddSeconds(second); }

struct Part {
    std::string name, bytes;
};

// A program mail as it travels, with these parts.
MimeMessage Message(const std::string& from, const std::vector<std::string>& to, const DateTime& date,
                    const std::vector<Part>& parts, const std::string& subject = "[JUV_01_05/01/2024 09:08:07]") {
    MimeMessage message;
    message.from.address = from;
    for (const std::string& address : to) message.to.push_back({"", address});
    message.subject = subject;
    message.date = date.ToTimePoint();
    for (const Part& part : parts) {
        MimePart mime;
        mime.fileName = part.name;
        mime.data = juvtest::AsBytes(part.bytes);
        message.parts.push_back(mime);
    }
    return message;
}

// A mail of the sender with a body and one attached file named from the uid and the date.
MimeMessage SimpleMail(const std::string& from, const std::string& to, const DateTime& date,
                       const std::string& uid = kUid) {
    const std::string stamp = date.Format(kCompactDateForm);
    return Message(from, {to}, date,
                   {{BodyName(stamp, uid), "body of " + uid + stamp}, {PartName(stamp, 0, uid), "file of " + stamp}});
}

template <class Store>
struct KindOf;
template <StoreKind kKind>
struct KindOf<TEmailStore<kKind>> {
    static constexpr StoreKind value = kKind;
};

template <class Store>
class EmailStoreTest : public MailTest {
protected:
    static constexpr StoreKind kKind = KindOf<Store>::value;
    static constexpr bool kQueue = kKind == StoreKind::Later;

    const StoreNames names_ = NamesOf(kKind);

    std::unique_ptr<Store> OpenStore() {
        if constexpr (kQueue) {
            return std::make_unique<Store>(*parameters_);
        } else {
            return std::make_unique<Store>(*parameters_, *store_);
        }
    }
    // The address a store selects the mail of SimpleMail(kAlice, kBob, ...) by.
    static std::string Account() { return kKind == StoreKind::Inbox ? kBob : kAlice; }
    int32_t CountOf(Store& store, const std::string& address = Account()) {
        if constexpr (kQueue) {
            return store.Count();
        } else {
            return store.Count(address);
        }
    }
    std::unique_ptr<TEmail> LoadOf(Store& store, int32_t index, const std::string& address = Account()) {
        if constexpr (kQueue) {
            return store.Load(index);
        } else {
            return store.Load(index, address, kSalt);
        }
    }

    std::string StoreFolder() const { return GetAppDataRoot() + "/JUV/" + names_.folder + "/"; }
    std::string DatabasePath() const { return StoreFolder() + names_.database; }
    // The key of the folder of the row at the position, in id order.
    std::string KeyAt(size_t position) const {
        return RowsOf(names_.folderColumn).at(position).value(names_.folderColumn, "");
    }
    // What a row holds for a part of that name, its mail's folder of that key.
    std::string Entry(const std::string& name, const std::string& key) const {
        return kQueue ? StoreFolder() + key + "/" + name : name;
    }
    // The table's own columns, with the queue's sending stage and Message-ID (not the inbox's key).
    nlohmann::json Rows() const { return RowsOf(kColumns + (kQueue ? ", stage, messageId" : "")); }
    nlohmann::json RowsOf(const std::string& columns) const {
        const std::string out = juvtest::RunSqlite3(
            DatabasePath(), ".mode json\nSELECT " + columns + " FROM " + names_.table + " ORDER BY id;");
        return out.empty() ? nlohmann::json::array() : nlohmann::json::parse(out);
    }
    void Sql(const std::string& statement) const { juvtest::RunSqlite3(DatabasePath(), statement); }
    // The entries of the store's folder but its database: those of each mail's own folder in place of
    // the folder, and whatever is left in transit.
    std::set<std::string> Files() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(StoreFolder())) {
            const std::string name = entry.path().filename().string();
            if (IsKey(name) || name == "Transit") {
                for (const auto& inner : fs::directory_iterator(entry.path()))
                    names.insert((IsKey(name) ? "" : name + "/") + inner.path().filename().string());
            } else if (name != names_.database) {
                names.insert(name);
            }
        }
        return names;
    }
    std::set<std::string> FilesOf(const std::vector<MimeMessage>& messages) const {
        std::set<std::string> names;
        for (const MimeMessage& message : messages)
            for (const MimePart& part : message.parts) names.insert(part.fileName);
        return names;
    }

    // Load decrypts a copy of the body's container there; neither stays.
    bool NoBodyCopies() const {
        const std::string folder = dir_.file("runtime/juvelane/bodies");
        return !fs::exists(folder) || fs::is_empty(folder);
    }

    juvtest::ScopedEnvironment runtime_{{{"XDG_RUNTIME_DIR", dir_.file("runtime")}}};
};

using StoreTypes = ::testing::Types<TSentEmailMan, TDraftsEmailMan, TInboxEmailMan, TLaterEmailMan>;
TYPED_TEST_SUITE(EmailStoreTest, StoreTypes);

}  // namespace

TYPED_TEST(EmailStoreTest, OpensItsPrivateDatabaseWithThePartsTableAndSweepsPlainBodies) {
    // What a run killed while decrypting leaves, beside what the store keeps.
    const std::string stamp = At(0).Format(kCompactDateForm);
    const std::string plain = "__juv__" + kUid + stamp + ".txt";
    fs::create_directories(this->StoreFolder() + "__juv__folder");
    for (const std::string& name : {plain, BodyName(stamp), std::string("notes.txt")})
        juvtest::WriteFile(this->StoreFolder() + name, juvtest::AsBytes("bytes of " + name));

    auto store = this->OpenStore();
    EXPECT_EQ(store->GetError(), 0);
    EXPECT_EQ(juvtest::FileMode(this->StoreFolder()), 0700u);
    EXPECT_EQ(juvtest::FileMode(this->DatabasePath()), 0600u);
    EXPECT_EQ(juvtest::RunSqlite3(this->DatabasePath(), ".schema"), SchemaOf(this->kKind, this->names_.table));
    EXPECT_EQ(this->Files(), (std::set<std::string>{"__juv__folder", BodyName(stamp), "notes.txt"}));

    store->Insert(SimpleMail(kAlice, kBob, At(1)));
    store = this->OpenStore();
    EXPECT_EQ(store->GetError(), 0);
    EXPECT_EQ(this->CountOf(*store), 1);
    EXPECT_EQ(juvtest::RunSqlite3(this->DatabasePath(), ".schema"), SchemaOf(this->kKind, this->names_.table));
}

TYPED_TEST(EmailStoreTest, StoresAMailAsItTravelsAndGivesItBackByItsRow) {
    auto store = this->OpenStore();
    const DateTime date = At(0);
    const std::string stamp = date.Format(kCompactDateForm);
    MimeMessage message = Message(
        kAlice, {kBob, kCarol}, date,
        {{PartName(stamp, 0), "first file"}, {BodyName(stamp), "the body"}, {PartName(stamp, 1), "second file"}});
    message.cc = {{"", "dave@example.org"}};
    message.bcc = {{"", "erin@example.org"}, {"", "frank@example.org"}};

    size_t mark = this->LogMark();
    store->Insert(message);
    EXPECT_EQ(store->GetError(), 0);
    EXPECT_EQ(this->TracesFrom(mark),
              (Lines{"Start " + std::to_string(this->names_.insert), "End " + std::to_string(this->names_.insert)}));
    // The mail's files lie in a folder of its own, which its row names.
    const std::string key = this->KeyAt(0);
    EXPECT_TRUE(IsKey(key)) << key;
    nlohmann::json row = {
        {"id", 1},
        {"fromAddress", kAlice},
        {"toAddress", kBob + ";" + kCarol + ";"},
        {"ccAddress", "dave@example.org;"},
        {"cciAddress", "erin@example.org;frank@example.org;"},
        {"attachmentfile", this->Entry(PartName(stamp, 0), key) + ";" + this->Entry(PartName(stamp, 1), key) + ";"},
        {"subject", "[JUV_01_05/01/2024 09:08:07]"},
        {"body", this->Entry(BodyName(stamp), key)},
        {"date", "05012024090807"},
    };
    const nlohmann::json rows = this->Rows();
    if (this->kQueue) {
        // How far its sending went, and the Message-ID every attempt gives it.
        row["stage"] = 0;
        row["messageId"] = rows.at(0).value("messageId", "");
        EXPECT_TRUE(row["messageId"].template get<std::string>().ends_with("@example.org")) << row["messageId"];
    }
    EXPECT_EQ(rows, nlohmann::json::array({row}));
    EXPECT_EQ(this->Files(), this->FilesOf({message}));
    EXPECT_EQ(juvtest::FileMode(this->StoreFolder() + key), 0700u);
    for (const MimePart& part : message.parts) {
        const std::string path = this->StoreFolder() + key + "/" + part.fileName;
        EXPECT_EQ(juvtest::ReadFile(path), part.data) << part.fileName;
        EXPECT_EQ(juvtest::FileMode(path), 0600u) << part.fileName;
    }

    EXPECT_EQ(this->CountOf(*store), 1);
    mark = this->LogMark();
    const auto mail = this->LoadOf(*store, 0);
    EXPECT_EQ(store->GetError(), 0);
    const Lines traces = this->TracesFrom(mark);
    ASSERT_FALSE(traces.empty());
    EXPECT_EQ(traces.front(), "Start " + std::to_string(this->names_.load));
    EXPECT_EQ(traces.back(), "End " + std::to_string(this->names_.load));
    EXPECT_EQ(mail->GetRowId(), std::optional<int64_t>(1));
    EXPECT_EQ(mail->GetFrom(), kAlice);
    EXPECT_EQ(mail->GetTo(), (std::vector<std::string>{kBob, kCarol}));
    EXPECT_EQ(mail->GetCc(), std::vector<std::string>{"dave@example.org"});
    EXPECT_EQ(mail->GetCci(), (std::vector<std::string>{"erin@example.org", "frank@example.org"}));
    EXPECT_EQ(mail->GetDate(), date);
    if (this->kQueue) {
        // Still encrypted, the body's container first: ready to go out as a mail sent at once.
        EXPECT_EQ(mail->GetSubject(), "[JUV_01_05/01/2024 09:08:07]");
        EXPECT_EQ(mail->GetAttachments(),
                  (std::vector<std::string>{this->Entry(BodyName(stamp), key), this->Entry(PartName(stamp, 0), key),
                                            this->Entry(PartName(stamp, 1), key)}));
        EXPECT_EQ(mail->GetError(), 0);
    } else {
        // "the body" is no container: the decryption says so in the mail, not in the store.
        EXPECT_NE(mail->GetError(), 0);
    }
    EXPECT_TRUE(this->NoBodyCopies());
    EXPECT_EQ(this->Files(), this->FilesOf({message}));

    mark = this->LogMark();
    store->Delete(*mail);
    EXPECT_EQ(store->GetError(), 0);
    EXPECT_EQ(this->TracesFrom(mark),
              (Lines{"Start " + std::to_string(this->names_.del), "End " + std::to_string(this->names_.del)}));
    EXPECT_EQ(this->Rows(), nlohmann::json::array());
    EXPECT_EQ(this->Files(), std::set<std::string>{}) << "the body's container goes with the others";
    EXPECT_FALSE(fs::exists(this->StoreFolder() + key));
    EXPECT_EQ(this->CountOf(*store), 0);
}

TYPED_TEST(EmailStoreTest, HostileValuesAreStoredVerbatimAndChangeNothingElse) {
    const std::vector<std::string> values = {
        "\"",
        "a\"b\"c",
        "%",
        "_",
        "\\",
        "fromAddress",
        "toAddress",
        "date",
        "'; DROP TABLE " + this->names_.table + "; --",
        "\"); DELETE FROM " + this->names_.table + "; --",
        "x' OR '1'='1",
        "NULL",
    };
    auto store = this->OpenStore();
    store->Insert(SimpleMail(kAlice, kBob, At(0)));
    const nlohmann::json kept = this->Rows().at(0);

    for (size_t i = 0; i < values.size(); ++i) {
        const std::string& value = values[i];
        SCOPED_TRACE(value);
        MimeMessage message = SimpleMail(value, value, At(static_cast<int>(i) + 1));
        message.subject = value;
        message.cc = {{"", value}};
        store->Insert(message);
        EXPECT_EQ(store->GetError(), 0);
        const nlohmann::json row = this->Rows().back();
        for (const char* column : {"fromAddress", "subject"}) EXPECT_EQ(row[column], value);
        for (const char* column : {"toAddress", "ccAddress"}) EXPECT_EQ(row[column], value + ";");
        if (!this->kQueue) {
            // Only that row is the account's: no wildcard, column or statement in the value.
            EXPECT_EQ(this->CountOf(*store, value), 1);
            const auto mail = this->LoadOf(*store, 0, value);
            EXPECT_EQ(store->GetError(), 0);
            EXPECT_EQ(mail->GetFrom(), value);
            EXPECT_EQ(mail->GetRowId(), row["id"].template get<int64_t>());
        }
    }
    EXPECT_EQ(this->Rows().size(), values.size() + 1);
    EXPECT_EQ(this->Rows().at(0), kept);
    EXPECT_EQ(juvtest::RunSqlite3(this->DatabasePath(), ".schema"), SchemaOf(this->kKind, this->names_.table));

    // Deleting each by its row leaves the first mail and its files.
    const std::set<std::string> keptFiles = this->FilesOf({SimpleMail(kAlice, kBob, At(0))});
    for (const nlohmann::json& row : this->Rows()) {
        if (row == kept) continue;
        TEmail mail = this->NewMail();
        mail.SetRowId(row["id"].template get<int64_t>());
        store->Delete(mail);
        EXPECT_EQ(store->GetError(), 0);
    }
    EXPECT_EQ(this->Rows(), nlohmann::json::array({kept}));
    EXPECT_EQ(this->Files(), keptFiles);
}

// The inbox finds its mails by their key instead (InboxTest below).
// Names come from the sender's identifier and the second: two mails of one sender in one second carry the
// same names, and are two mails all the same, each with its own files.
TYPED_TEST(EmailStoreTest, MailsOfOneSenderInOneSecond) {
    if (this->kKind == StoreKind::Inbox) return;  // found by all they hold (InboxTest)
    auto store = this->OpenStore();
    const MimeMessage first = SimpleMail(kAlice, kBob, At(0));
    MimeMessage second = first;  // the same names, another text
    second.subject = "[JUV_01_the second]";
    second.parts[0].data = juvtest::AsBytes("body of the second");
    second.parts[1].data = juvtest::AsBytes("file of the second");
    const MimeMessage other = SimpleMail(kCarol, kBob, At(0));  // another sender, same second
    for (const MimeMessage* message : std::vector<const MimeMessage*>{&first, &other, &second}) {
        store->Insert(*message);
        EXPECT_EQ(store->GetError(), 0) << message->subject;
    }
    ASSERT_EQ(this->CountOf(*store, kAlice), this->kQueue ? 3 : 2);
    const int32_t secondIndex = this->kQueue ? 2 : 1;
    const auto firstMail = this->LoadOf(*store, 0, kAlice), secondMail = this->LoadOf(*store, secondIndex, kAlice);
    EXPECT_EQ(firstMail->GetRowId(), std::optional<int64_t>(1));
    EXPECT_EQ(secondMail->GetRowId(), std::optional<int64_t>(3));
    if (this->kQueue) EXPECT_EQ(secondMail->GetSubject(), second.subject);
    for (const auto& [row, message] : std::vector<std::pair<size_t, const MimeMessage*>>{{0, &first}, {2, &second}})
        for (const MimePart& part : message->parts)
            EXPECT_EQ(juvtest::ReadFile(this->StoreFolder() + this->KeyAt(row) + "/" + part.fileName), part.data)
                << "row " << row << ": " << part.fileName;

    // Deleting one by its row leaves the other's files.
    const std::string firstKey = this->KeyAt(0), secondKey = this->KeyAt(2);
    store->Delete(*secondMail);
    EXPECT_EQ(store->GetError(), 0);
    EXPECT_FALSE(fs::exists(this->StoreFolder() + secondKey));
    EXPECT_EQ(juvtest::ReadFile(this->StoreFolder() + firstKey + "/" + first.parts[1].fileName), first.parts[1].data);
    EXPECT_EQ(this->Files(), this->FilesOf({first, other}));

    // A mail no store gave has no row: the rows of its date and sender go, another sender's stay.
    store->Insert(second);
    TEmail unsaved = this->NewMail();
    unsaved.SetFrom(kAlice);
    unsaved.SetDate(At(0));
    store->Delete(unsaved);
    EXPECT_EQ(store->GetError(), 0);
    EXPECT_EQ(this->Rows().size(), 1u);
    EXPECT_EQ(this->Rows().at(0)["fromAddress"], kCarol);
    EXPECT_EQ(this->Files(), this->FilesOf({other}));
}

// A run killed while a mail's folder was on its way in (no row names it yet) or out (its row still names
// it) leaves it in transit: the next open puts back the one a row names and removes the rest.
TYPED_TEST(EmailStoreTest, WhatAKilledRunLeftInTransitIsSettledByTheNextOpen) {
    auto store = this->OpenStore();
    const MimeMessage kept = SimpleMail(kAlice, kBob, At(0));
    store->Insert(kept);
    const std::string key = this->KeyAt(0);
    const std::string transit = this->StoreFolder() + "Transit/";
    fs::rename(this->StoreFolder() + key, transit + key);  // on its way out
    const std::string stray = std::string(64, 'A');        // on its way in
    fs::create_directories(transit + stray);
    juvtest::WriteFile(transit + stray + "/" + BodyName("01012024000000"), juvtest::AsBytes("a stray body"));
    juvtest::WriteFile(transit + "notes.txt", juvtest::AsBytes("not a mail's"));

    store = this->OpenStore();
    EXPECT_EQ(store->GetError(), 0);
    EXPECT_EQ(this->Files(), this->FilesOf({kept}));
    EXPECT_TRUE(fs::is_empty(transit));
    EXPECT_EQ(this->LoadOf(*store, 0)->GetRowId(), std::optional<int64_t>(1));
}

// A row id finds its mail whatever was inserted or deleted since it was listed, and only among the
// account's rows.
TYPED_TEST(EmailStoreTest, ARowIdFindsItsMailOnlyAmongTheAccountsRows) {
    if constexpr (!EmailStoreTest<TypeParam>::kQueue) {
        auto store = this->OpenStore();
        store->Insert(SimpleMail(kAlice, kBob, At(0)));
        store->Insert(SimpleMail(kAlice, kBob, At(1)));
        store->Insert(SimpleMail(kCarol, "dave@example.org", At(2)));
        const int64_t second = *this->LoadOf(*store, 1)->GetRowId();
        store->Delete(*this->LoadOf(*store, 0));
        store->Insert(SimpleMail(kAlice, kBob, At(3)));

        const auto mail = store->LoadRow(second, this->Account(), kSalt);
        EXPECT_EQ(store->GetError(), 0);
        EXPECT_EQ(mail->GetRowId(), second);
        EXPECT_EQ(mail->GetDate(), At(1));
        const int64_t others = second + 1;  // carol's row, no row of the account
        for (const int64_t id : {others, int64_t{0}, int64_t{-1}, int64_t{1000}}) {
            SCOPED_TRACE(id);
            EXPECT_FALSE(store->LoadRow(id, this->Account(), kSalt)->GetRowId().has_value());
            EXPECT_EQ(store->GetError(), kStoreNoSuchMail);
        }
    }
}

TYPED_TEST(EmailStoreTest, AnIndexWithoutAMailGivesNoMailAndABadDateFailsTheLoad) {
    auto store = this->OpenStore();
    auto empty = this->LoadOf(*store, 0);
    EXPECT_EQ(store->GetError(), kStoreNoSuchMail);
    EXPECT_EQ(store->GetErrorMessage(), "error: The mail is no longer in the store\n");
    EXPECT_FALSE(empty->GetRowId().has_value());

    store->Insert(SimpleMail(kAlice, kBob, At(0)));
    store->Insert(SimpleMail(kAlice, kBob, At(1)));
    for (const int32_t index : {2, 3, 1000, -1}) {
        SCOPED_TRACE(index);
        const size_t mark = this->LogMark();
        const auto mail = this->LoadOf(*store, index);
        EXPECT_EQ(store->GetError(), kStoreNoSuchMail);
        EXPECT_FALSE(mail->GetRowId().has_value());
        EXPECT_TRUE(mail->GetFrom().empty());
        EXPECT_TRUE(mail->GetAttachments().empty());
        EXPECT_EQ(this->TracesFrom(mark),
                  (Lines{"Start " + std::to_string(this->names_.load), "End " + std::to_string(this->names_.load)}));
    }
    if constexpr (std::is_same_v<TypeParam, TSentEmailMan>) {
        EXPECT_EQ(store->GetRecipientAddresses(1, kAlice), kBob + ";");
        EXPECT_EQ(store->GetError(), 0);
        EXPECT_EQ(store->GetRecipientAddresses(2, kAlice), "");
        EXPECT_EQ(store->GetError(), kStoreNoSuchMail);
        EXPECT_EQ(store->GetRecipientAddresses(-1, kAlice), "");
        EXPECT_EQ(store->GetError(), kStoreNoSuchMail);
    }
    if (!this->kQueue) {
        this->LoadOf(*store, 0, kCarol);
        EXPECT_EQ(store->GetError(), kStoreNoSuchMail) << "another account has no mail here";
    }

    // Another program adds a mail: the next index finds it.
    this->Sql("INSERT INTO " + this->names_.table + "(" + kColumns + ") VALUES(NULL, '" + kAlice + "', '" + kBob +
              ";', '', '', '', 'added', '', '05012024091000');");
    EXPECT_EQ(this->LoadOf(*store, 2)->GetSubject(), "added");
    EXPECT_EQ(store->GetError(), 0);

    // Dates that are not 14 digits of a date.
    for (const std::string& date : {"0501202409080", "05012024090807x", "32012024090807", "05012024250807", ""}) {
        SCOPED_TRACE(date);
        this->Sql("UPDATE " + this->names_.table + " SET date = '" + date + "' WHERE id = 2;");
        const size_t mark = this->LogMark();
        const auto mail = this->LoadOf(*store, 1);
        EXPECT_EQ(store->GetError(), kDatabaseQueryError);
        EXPECT_EQ(mail->GetRowId(), std::optional<int64_t>(2)) << "the mail as far as it was read";
        EXPECT_EQ(mail->GetFrom(), kAlice);
        EXPECT_EQ(this->TracesFrom(mark), Lines{"Start " + std::to_string(this->names_.load)});
        EXPECT_EQ(this->CountOf(*store), 3);
        EXPECT_EQ(store->GetError(), 0);
    }
}

TYPED_TEST(EmailStoreTest, PartFilesAreMadeAfreshUnderProgramNamesAndDeletedOnlyInTheFolder) {
    auto store = this->OpenStore();
    const std::string stamp = At(0).Format(kCompactDateForm);
    const MimeMessage mail = SimpleMail(kAlice, kBob, At(0));

    // Each mail's files go into a folder of its own: a file of the same name in the store's folder is
    // left alone.
    juvtest::WriteFile(this->StoreFolder() + PartName(stamp, 0), juvtest::AsBytes("another mail's file"));
    store->Insert(mail);
    EXPECT_EQ(store->GetError(), 0);
    EXPECT_EQ(this->Rows().size(), 1u);
    EXPECT_EQ(juvtest::ReadText(this->StoreFolder() + PartName(stamp, 0)), "another mail's file");
    fs::remove(this->StoreFolder() + PartName(stamp, 0));

    // Two parts of one name are one part when they hold the same bytes; otherwise the mail is refused,
    // and nothing of it stays.
    MimeMessage twice = SimpleMail(kCarol, kBob, At(2));
    twice.parts.push_back(twice.parts[1]);
    MimeMessage clash = twice;
    clash.parts.back().data = juvtest::AsBytes("other bytes");
    size_t mark = this->LogMark();
    EXPECT_THROW(store->Insert(clash), MailError);
    EXPECT_EQ(this->TracesFrom(mark), Lines{"Start " + std::to_string(this->names_.insert)});
    EXPECT_EQ(this->Rows().size(), 1u);
    EXPECT_EQ(this->Files(), this->FilesOf({mail}));
    store->Insert(twice);
    EXPECT_EQ(store->GetError(), 0);
    EXPECT_EQ(this->Files(), this->FilesOf({mail, twice}));
    TEmail twiceRow = this->NewMail();
    twiceRow.SetRowId(this->Rows().at(1)["id"].template get<int64_t>());
    store->Delete(twiceRow);
    EXPECT_EQ(this->Files(), this->FilesOf({mail}));

    // Names of another form are left out, wherever they point.
    const std::string escape = "../" + PartName(stamp, 7);
    const MimeMessage odd = Message(kCarol, {kBob}, At(1),
                                    {{escape, "x"},
                                     {this->names_.database + "-journal", "x"},
                                     {this->names_.database, "x"},
                                     {"__juv__" + kUid + stamp + ".txt", "plain"},
                                     {"notes.txt", "x"},
                                     {BodyName(At(1).Format(kCompactDateForm)), "body"}});
    mark = this->LogMark();
    store->Insert(odd);
    EXPECT_EQ(store->GetError(), 0);
    EXPECT_EQ(this->Rows().at(1)["body"], this->Entry(BodyName(At(1).Format(kCompactDateForm)), this->KeyAt(1)));
    EXPECT_EQ(this->Rows().at(1)["attachmentfile"], "");
    std::set<std::string> files = this->FilesOf({mail});
    files.insert(odd.parts.back().fileName);
    EXPECT_EQ(this->Files(), files);
    EXPECT_FALSE(fs::exists(this->StoreFolder() + escape));
    const auto lines = this->LogFrom(mark);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.starts_with("Mail part not in the program"); }),
              5);

    // A row that another program changed to name files elsewhere, or a folder that is no key, deletes
    // none of them.
    const std::string outside = GetAppDataRoot() + "/JUV/" + PartName(stamp, 8);
    juvtest::WriteFile(outside, juvtest::AsBytes("outside"));
    const std::string elsewhere = this->kQueue ? outside : "../" + PartName(stamp, 8);
    const std::string database = this->kQueue ? this->DatabasePath() : this->names_.database;
    const std::vector<std::string> folders = {"NULL", "'..'", "'" + this->names_.database + "'"};
    for (size_t i = 0; i < folders.size(); ++i) {
        const std::string& folder = folders[i];
        SCOPED_TRACE(folder);
        store->Insert(SimpleMail(kCarol, kBob, At(10 + static_cast<int>(i))));
        const std::string id = std::to_string(this->Rows().back()["id"].template get<int64_t>());
        this->Sql("UPDATE " + this->names_.table + " SET attachmentfile = '" + elsewhere + ";" + database +
                  ";', body = '/" + PartName(stamp, 8) + "', " + this->names_.folderColumn + " = " + folder +
                  " WHERE id = " + id + ";");
        TEmail row = this->NewMail();
        row.SetRowId(std::stoll(id));
        store->Delete(row);
        EXPECT_EQ(store->GetError(), 0);
        EXPECT_TRUE(fs::exists(outside));
        EXPECT_TRUE(fs::exists(this->DatabasePath()));
    }
    EXPECT_EQ(this->Rows().size(), 2u);
}

TYPED_TEST(EmailStoreTest, AnUnusableDatabaseFailsEveryOperationAndStaysAsItWas) {
    const struct {
        const char* what;
        std::function<void()> prepare;
        int32_t construction;
    } cases[] = {
        {"a database holding another table",
         [&] {
             fs::create_directories(this->StoreFolder());
             this->Sql("CREATE TABLE other(fromAddress TEXT); INSERT INTO other VALUES('keep');");
         },
         0},
        {"a file that is not a database",
         [&] {
             fs::create_directories(this->StoreFolder());
             juvtest::WriteFile(this->DatabasePath(), juvtest::AsBytes(std::string(4096, 'x')));
         },
         kDatabaseConnectionError},
        {"a file in place of the folder",
         [&] {
             fs::create_directories(GetAppDataRoot() + "/JUV");
             juvtest::WriteFile(this->StoreFolder().substr(0, this->StoreFolder().size() - 1),
                                juvtest::AsBytes("not a folder"));
         },
         kDatabaseFileError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(this->StoreFolder());
        fs::remove(this->StoreFolder().substr(0, this->StoreFolder().size() - 1));
        c.prepare();
        const bool folder = fs::is_directory(this->StoreFolder());
        const std::string before = juvtest::ReadText(folder ? this->DatabasePath()
                                                            : GetAppDataRoot() + "/JUV/" + this->names_.folder);
        auto store = this->OpenStore();
        EXPECT_EQ(store->GetError(), c.construction);

        const MimeMessage mail = SimpleMail(kAlice, kBob, At(0));
        const std::vector<std::pair<const char*, std::function<void()>>> operations = {
            {"insert", [&] { store->Insert(mail); }},
            {"count", [&] { EXPECT_EQ(this->CountOf(*store), -1); }},
            {"load", [&] { EXPECT_FALSE(this->LoadOf(*store, 0)->GetRowId().has_value()); }},
            {"delete by row",
             [&] {
                 TEmail row = this->NewMail();
                 row.SetRowId(1);
                 store->Delete(row);
             }},
            {"delete by date",
             [&] {
                 TEmail unsaved = this->NewMail();
                 unsaved.SetFrom(kAlice);
                 store->Delete(unsaved);
             }},
        };
        for (const auto& [name, run] : operations) {
            SCOPED_TRACE(name);
            run();
            EXPECT_EQ(store->GetError(), kDatabaseQueryError);
            EXPECT_EQ(store->GetErrorMessage(), "error: Error in a database query!\n");
        }
        if constexpr (std::is_same_v<TypeParam, TDraftsEmailMan>) {
            TEmail previous = this->NewMail();
            previous.SetRowId(1);
            store->Update(mail, previous);
            EXPECT_EQ(store->GetError(), kDatabaseQueryError);
        }
        if constexpr (std::is_same_v<TypeParam, TSentEmailMan>) {
            EXPECT_EQ(store->GetRecipientAddresses(0, kAlice), "");
            EXPECT_EQ(store->GetError(), kDatabaseQueryError);
        }
        store.reset();
        EXPECT_EQ(juvtest::ReadText(folder ? this->DatabasePath() : GetAppDataRoot() + "/JUV/" + this->names_.folder),
                  before);
        if (folder) EXPECT_EQ(this->Files(), std::set<std::string>{}) << "no part was saved";
    }
}

using InboxTest = EmailStoreTest<TInboxEmailMan>;
using DraftsTest = EmailStoreTest<TDraftsEmailMan>;
using SentTest = EmailStoreTest<TSentEmailMan>;
using QueueTest = EmailStoreTest<TLaterEmailMan>;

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

namespace {

// The ids of the inbox's rows without a key.
std::string KeylessRows(const std::string& database) {
    return juvtest::RunSqlite3(database, "SELECT id FROM inbox WHERE digest IS NULL ORDER BY id;");
}

}  // namespace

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

// A store that an older version made, its rows without a key and their files in the shared folder, reads
// as before; a mail met again takes its key and a folder of its own, and no forgery takes its place.
TEST_F(InboxTest, AStoreOfTheOlderFormIsReadAndCarriedOver) {
    const MimeMessage kept = SimpleMail(kAlice, kBob, At(0)), met = SimpleMail(kCarol, kBob, At(1));
    fs::create_directories(StoreFolder());
    std::string rows;
    for (const MimeMessage* message : {&kept, &met}) {
        rows += "INSERT INTO inbox VALUES(NULL, '" + message->from.address + "', '" + kBob + ";', '', '', '" +
                message->parts[1].fileName + ";', '" + message->subject + "', '" + message->parts[0].fileName + "', '" +
                DateTime::FromTimePoint(*message->date).Format(kCompactDateForm) + "');";
        for (const MimePart& part : message->parts) juvtest::WriteFile(StoreFolder() + part.fileName, part.data);
    }
    Sql(Schema("inbox") + rows);
    const nlohmann::json before = Rows();

    auto store = OpenStore();
    EXPECT_EQ(store->GetError(), 0);
    EXPECT_EQ(juvtest::RunSqlite3(DatabasePath(), ".schema"), SchemaOf(StoreKind::Inbox, "inbox"));
    EXPECT_EQ(Rows(), before);
    ASSERT_EQ(store->Count(kBob), 2);
    const auto old = store->Load(0, kBob, kSalt);
    EXPECT_EQ(old->GetRowId(), std::optional<int64_t>(1));
    EXPECT_EQ(store->GetFolder(*old), StoreFolder());
    EXPECT_EQ(Files(), FilesOf({kept, met}));

    MimeMessage forgery = met;
    forgery.parts[1].data = juvtest::AsBytes("forged file");
    store->Insert(forgery);
    store->Insert(met);
    EXPECT_EQ(store->GetError(), 0);
    EXPECT_EQ(Rows().size(), 3u);
    EXPECT_EQ(Rows().at(1), before.at(1)) << "the row met again keeps its place and texts";
    EXPECT_EQ(KeylessRows(DatabasePath()), "1\n");
    const std::string metFolder = store->GetFolder(*store->LoadRow(2, kBob, kSalt));
    EXPECT_NE(metFolder, StoreFolder());
    for (const MimePart& part : met.parts) {
        EXPECT_EQ(juvtest::ReadFile(metFolder + part.fileName), part.data);
        EXPECT_FALSE(fs::exists(StoreFolder() + part.fileName)) << "moved";
    }
    EXPECT_EQ(store->FindReceived(met), std::optional<int64_t>(2));

    store->Delete(*old);
    EXPECT_EQ(store->GetError(), 0);
    EXPECT_EQ(store->Count(kBob), 2);
    for (const MimePart& part : kept.parts) EXPECT_FALSE(fs::exists(StoreFolder() + part.fileName));
    EXPECT_EQ(Files(), FilesOf({met, forgery}));
}

TEST_F(DraftsTest, UpdateRewritesThatDraftAloneAndDropsThePartsItReplaced) {
    auto store = OpenStore();
    const MimeMessage alices = SimpleMail(kAlice, kBob, At(0));
    const MimeMessage carols = SimpleMail(kCarol, kBob, At(0), kOtherUid);  // another account, same second
    store->Insert(alices);
    store->Insert(carols);
    const nlohmann::json carolsRow = Rows().at(1);
    const auto draft = store->Load(0, kAlice, kSalt);

    // Saved again a minute later with the same attached file and a new body.
    const std::string stamp = At(60).Format(kCompactDateForm);
    const std::string first = At(0).Format(kCompactDateForm);
    const MimeMessage again = Message(kAlice, {kCarol}, At(60),
                                      {{BodyName(stamp), "new body"}, {PartName(first, 0), "file of " + first}});
    size_t mark = LogMark();
    store->Update(again, *draft);
    EXPECT_EQ(store->GetError(), 0);
    EXPECT_EQ(TracesFrom(mark), (Lines{"Start 95", "End 95"}));
    EXPECT_EQ(Rows().size(), 2u);
    EXPECT_EQ(Rows().at(0)["id"], 1);
    EXPECT_EQ(Rows().at(0)["toAddress"], kCarol + ";");
    EXPECT_EQ(Rows().at(0)["body"], BodyName(stamp));
    EXPECT_EQ(Rows().at(0)["date"], stamp);
    EXPECT_EQ(Rows().at(1), carolsRow);
    EXPECT_EQ(Files(), FilesOf({again, carols}));

    // A draft deleted meanwhile: the text is saved as a new draft.
    store->Delete(*store->Load(0, kAlice, kSalt));
    const std::string later = At(120).Format(kCompactDateForm);
    const MimeMessage third = Message(kAlice, {kBob}, At(120), {{BodyName(later), "third body"}});
    store->Update(third, *draft);
    EXPECT_EQ(store->GetError(), 0);
    EXPECT_EQ(Rows().size(), 2u);
    EXPECT_EQ(Rows().at(1)["body"], BodyName(later));
    EXPECT_EQ(Files(), FilesOf({third, carols}));

    // Without a row id, the previous draft is found by its date and sender: Carol's stays.
    TEmail unsaved = NewMail();
    unsaved.SetFrom(kAlice);
    unsaved.SetDate(At(120));
    store->Update(alices, unsaved);
    EXPECT_EQ(store->GetError(), 0);
    EXPECT_EQ(Rows().size(), 2u);
    EXPECT_EQ(Rows().at(0), carolsRow);
    EXPECT_EQ(Rows().at(1)["date"], At(0).Format(kCompactDateForm));
    EXPECT_EQ(Files(), FilesOf({alices, carols}));
}

TEST_F(SentTest, InsertDeletesTheSendingCopiesAndReportsOneThatStays) {
    auto store = OpenStore();
    const MimeMessage sent = SimpleMail(kAlice, kBob, At(0));
    for (const MimePart& part : sent.parts) juvtest::WriteFile(Folder() + part.fileName, part.data);
    juvtest::WriteFile(Folder() + "__juv__unrelated.txt.jvf", juvtest::AsBytes("kept"));
    store->Insert(sent);
    EXPECT_EQ(store->GetError(), 0);
    for (const MimePart& part : sent.parts) EXPECT_FALSE(fs::exists(Folder() + part.fileName)) << part.fileName;
    EXPECT_TRUE(fs::exists(Folder() + "__juv__unrelated.txt.jvf"));

    // A copy that cannot be deleted leaves -12344; the mail is stored all the same.
    const MimeMessage next = SimpleMail(kAlice, kBob, At(1));
    fs::create_directories(Folder() + next.parts[0].fileName + "/inside");
    store->Insert(next);
    EXPECT_EQ(store->GetError(), kEmailCannotDelete);
    EXPECT_EQ(store->Count(kAlice), 2);
    EXPECT_EQ(store->GetError(), 0);
}

// A filing tried again (a run killed between filing a mail and recording it) files nothing twice: the sent
// store knows a mail by its Message-ID.
TEST_F(SentTest, AMailIsFiledOnceByItsMessageIdHoweverOftenItsFilingIsTried) {
    auto store = OpenStore();
    MimeMessage sent = SimpleMail(kAlice, kBob, At(0));
    sent.messageId = "first.1@example.org";
    MimeMessage other = sent;  // another mail of the same second
    other.messageId = "other.2@example.org";
    other.parts[0].data = juvtest::AsBytes("another body");
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (const MimePart& part : sent.parts) juvtest::WriteFile(Folder() + part.fileName, part.data);
        store->Insert(sent);
        EXPECT_EQ(store->GetError(), 0);
        for (const MimePart& part : sent.parts) EXPECT_FALSE(fs::exists(Folder() + part.fileName)) << attempt;
    }
    EXPECT_EQ(RowsOf("messageId").size(), 1u);
    EXPECT_EQ(RowsOf("messageId").at(0)["messageId"], "first.1@example.org");
    store->Insert(other);
    store->Insert(other);
    EXPECT_EQ(store->Count(kAlice), 2);
    // Without a Message-ID there is nothing to know it by: each filing is a mail.
    MimeMessage unknown = SimpleMail(kAlice, kBob, At(1));
    store->Insert(unknown);
    store->Insert(unknown);
    EXPECT_EQ(store->Count(kAlice), 4);
}

TEST_F(QueueTest, AMailIsQueuedOnceByItsMessageIdAndTwoMailsOfOneSecondAreTwo) {
    auto queue = OpenStore();
    MimeMessage first = SimpleMail(kAlice, kBob, At(0));
    first.messageId = "first.1@example.org";
    queue->Insert(first);
    EXPECT_EQ(queue->GetError(), 0);
    const nlohmann::json rows = Rows();
    const size_t mark = LogMark();
    queue->Insert(first);
    EXPECT_EQ(queue->GetError(), kStoreAlreadyQueued);
    EXPECT_EQ(queue->GetErrorMessage(), "error: This mail is already waiting to be sent\n");
    EXPECT_EQ(TracesFrom(mark), (Lines{"Start 104", "End 104"}));
    EXPECT_EQ(Rows(), rows);
    queue->Insert(SimpleMail(kAlice, kBob, At(0)));  // built in the same second, by another run
    EXPECT_EQ(queue->GetError(), 0);
    EXPECT_EQ(queue->Count(), 2);
    EXPECT_EQ(queue->LoadQueued("first.1@example.org")->GetRowId(), std::optional<int64_t>(1));
    EXPECT_FALSE(queue->LoadQueued("none@example.org")->GetRowId().has_value());
    EXPECT_EQ(queue->GetError(), kStoreNoSuchMail);
}

// One sending at a time holds a queued mail: another run, or this run's other sending, leaves it alone
// until the claim is given back; a killed run's claims go when the next run starts.
TEST_F(QueueTest, AQueuedMailIsClaimedByOneSendingAtATime) {
    auto queue = OpenStore();
    queue->Insert(SimpleMail(kAlice, kBob, At(0)));
    const auto mail = queue->Load(0);
    ASSERT_TRUE(juvtest::KillAtHalt(
        [&](const std::function<void()>& halt) {
            TLaterEmailMan other(*parameters_);
            if (other.Claim(*other.Load(0))) halt();
        },
        [&] {
            EXPECT_FALSE(queue->Claim(*mail));
            EXPECT_EQ(queue->GetError(), 0);
            queue->Unclaim(*mail);  // not this run's claim
            EXPECT_FALSE(queue->Claim(*mail));
        }));
    EXPECT_FALSE(queue->Claim(*mail)) << "the killed run's claim stays until a run releases it";
    queue = OpenStore();
    queue->ReleaseClaims();
    EXPECT_EQ(queue->GetError(), 0);
    EXPECT_TRUE(queue->Claim(*mail));
    EXPECT_FALSE(queue->Claim(*mail)) << "another sending of this run";
    queue->Unclaim(*mail);
    EXPECT_TRUE(queue->Claim(*mail));
    queue->Delete(*mail);
    EXPECT_FALSE(queue->Claim(*mail));
    EXPECT_EQ(queue->GetError(), 0);
}

TEST_F(QueueTest, AQueueMadeBeforeTheSendingColumnsGetsThemAndEachMailAMessageIdOfItsOwn) {
    const std::string stamp = At(0).Format(kCompactDateForm), next = At(1).Format(kCompactDateForm);
    fs::create_directories(StoreFolder());
    Sql("CREATE TABLE later(id INTEGER PRIMARY KEY, fromAddress TEXT NOT NULL, toAddress TEXT NOT NULL, ccAddress "
        "TEXT, cciAddress TEXT, attachmentfile TEXT, subject TEXT, body TEXT, date TEXT NOT NULL);"
        "INSERT INTO later VALUES(NULL, 'alice@example.org', 'bob@example.org;', '', '', '" +
        StoreFolder() + PartName(stamp, 0) + ";', 'first', '" + StoreFolder() + BodyName(stamp) + "', '" + stamp +
        "');"
        "INSERT INTO later VALUES(NULL, 'carol@example.net', 'bob@example.org;', '', '', '', 'second', '" +
        StoreFolder() + BodyName(next) + "', '" + next + "');");
    const nlohmann::json before = RowsOf(kColumns);

    auto queue = OpenStore();
    ASSERT_EQ(queue->GetError(), 0);
    EXPECT_EQ(juvtest::RunSqlite3(DatabasePath(), ".schema"), SchemaOf(StoreKind::Later, "later"));
    const nlohmann::json after = Rows();
    ASSERT_EQ(after.size(), before.size());
    std::set<std::string> ids;
    for (size_t i = 0; i < after.size(); ++i) {
        nlohmann::json row = after[i];
        EXPECT_EQ(row["stage"], 0);
        ids.insert(row.value("messageId", ""));
        row.erase("stage");
        row.erase("messageId");
        EXPECT_EQ(row, before[i]) << "the old columns as they were";
    }
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_TRUE(after[0].value("messageId", "").ends_with("@example.org")) << after[0];
    EXPECT_TRUE(after[1].value("messageId", "").ends_with("@example.net")) << after[1];

    EXPECT_EQ(queue->Load(0)->GetAttachments(),
              (std::vector<std::string>{StoreFolder() + BodyName(stamp), StoreFolder() + PartName(stamp, 0)}));
    queue = OpenStore();
    EXPECT_EQ(Rows(), after) << "made once";
    EXPECT_EQ(queue->GetSending(*queue->Load(1)).messageId, after[1].value("messageId", ""));
    EXPECT_EQ(queue->GetError(), 0);
}

TEST_F(QueueTest, EachMailKeepsItsMessageIdAndItsSendingStageWithItsRow) {
    auto queue = OpenStore();
    MimeMessage given = SimpleMail(kAlice, kBob, At(0));
    given.messageId = "given.1@example.org";
    for (const MimeMessage& message : {given, SimpleMail(kAlice, kBob, At(1)), SimpleMail(kAlice, kBob, At(2))}) {
        queue->Insert(message);
        ASSERT_EQ(queue->GetError(), 0);
    }
    const auto first = queue->Load(0), second = queue->Load(1), third = queue->Load(2);
    EXPECT_EQ(queue->GetSending(*first).messageId, "given.1@example.org");
    const QueuedSending made = queue->GetSending(*second);
    EXPECT_EQ(made.stage, QueueStage::Queued);
    EXPECT_NE(made.messageId, queue->GetSending(*third).messageId);

    queue->SetStage(*second, QueueStage::Sent);
    EXPECT_EQ(queue->GetError(), 0);
    queue->SetStage(*third, QueueStage::Filed);
    queue = OpenStore();
    const std::vector<std::pair<const TEmail*, QueueStage>> kept = {
        {first.get(), QueueStage::Queued}, {second.get(), QueueStage::Sent}, {third.get(), QueueStage::Filed}};
    for (const auto& [mail, stage] : kept) {
        EXPECT_EQ(queue->GetSending(*mail).stage, stage);
        EXPECT_EQ(queue->GetError(), 0);
    }
    EXPECT_EQ(queue->GetSending(*second).messageId, made.messageId);

    queue->Delete(*first);
    const TEmail unsaved = NewMail();
    for (const TEmail* gone : std::vector<const TEmail*>{first.get(), &unsaved}) {
        queue->SetStage(*gone, QueueStage::Sent);
        EXPECT_EQ(queue->GetError(), kStoreNoSuchMail);
        queue->GetSending(*gone);
        EXPECT_EQ(queue->GetError(), kStoreNoSuchMail);
    }
    for (const std::string stage : {"3", "-1"}) {
        Sql("UPDATE later SET stage = " + stage + " WHERE id = 2;");
        queue->GetSending(*second);
        EXPECT_EQ(queue->GetError(), kDatabaseQueryError) << "a stage out of the list: " << stage;
    }
}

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

// A settings object whose log halts the run the first time a line comes while the private folder
// holds a plain file.
class HaltingSettings : public TParameters {
public:
    HaltingSettings(std::string privateRoot, std::function<void()> halt)
        : privateRoot_(std::move(privateRoot)), halt_(std::move(halt)) {}
    void Log(const std::string& line) override {
        TParameters::Log(line);
        if (!PlainFiles(privateRoot_).empty()) halt_();
    }

private:
    std::string privateRoot_;
    std::function<void()> halt_;
};

}  // namespace

TEST_F(RoundTripTest, AReadKilledWhileItHoldsThePlainBodyLeavesNothingPastTheCleanUp) {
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

    const std::string root = dir_.file("runtime");
    ASSERT_TRUE(juvtest::KillAtHalt([&](const std::function<void()>& halt) {
        HaltingSettings settings(root, halt);
        settings.SetSessionSigner(&signer_);
        settings.CreateSession(kPassword, 0);
        TCertManager mails(kTable, HttpClient(), CertFolder(), ArchiveFolder(), settings, settings);
        TInboxEmailMan(settings, mails).Load(0, kBob, kSalt);
    }));
    ASSERT_EQ(PlainFiles(root).size(), 1u);
    EXPECT_NE(juvtest::ReadText(PlainFiles(root)[0]).find("the plain text"), std::string::npos);

    EmptyPrivateFolders();  // as the next run starts
    const auto isFile = [](const fs::directory_entry& entry) { return !entry.is_directory(); };
    EXPECT_EQ(std::count_if(fs::recursive_directory_iterator(root), {}, isFile), 0);
}

}  // namespace JUV_TEST_FILE
