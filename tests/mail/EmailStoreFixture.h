// Shared by the suites of the four local mail stores: names and mails made of a sender, a uid and a
// second, and the fixture over one store of each kind, which reads its database through sqlite3 and
// lists its folder as the mails' files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "MailFixture.h"
#include "mail/Email.h"
#include "mail/EmailStores.h"
#include "mail/LaterQueue.h"
#include "platform/MimeMessage.h"

namespace mailstoretest {

using namespace mailtest;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

inline const std::string kAlice = "alice@example.org";
inline const std::string kBob = "bob@example.org";
inline const std::string kCarol = "carol@example.org";
inline const std::string kUid = "0123456789ABCDEF01234567";
inline const std::string kOtherUid = "89ABCDEF0123456789ABCDEF";

struct StoreNames {
    std::string folder, database, table;
    int insert, del, load;
    std::string folderColumn;  // the key of the mail's own folder
};

inline StoreNames NamesOf(StoreKind kind) {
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
inline std::string Schema(const std::string& table) {
    return "CREATE TABLE " + table +
           "(id INTEGER PRIMARY KEY, fromAddress TEXT NOT NULL, toAddress TEXT NOT NULL, ccAddress TEXT, cciAddress "
           "TEXT, attachmentfile TEXT, subject TEXT, body TEXT, date TEXT NOT NULL);\n";
}

// The store's schema: the columns each store keeps beside the table's own were added after its making.
inline std::string SchemaOf(StoreKind kind, const std::string& table) {
    const std::map<StoreKind, std::string> added = {
        {StoreKind::Sent, ", messageId TEXT, partsFolder TEXT"},
        {StoreKind::Drafts, ", partsFolder TEXT"},
        {StoreKind::Inbox, ", digest TEXT"},
        {StoreKind::Later, ", stage INTEGER NOT NULL DEFAULT 0, messageId TEXT, partsFolder TEXT, claim TEXT"},
    };
    std::string schema = Schema(table);
    schema.insert(schema.rfind(')'), added.at(kind));
    if (kind != StoreKind::Inbox) return schema;
    // The key, and the recipients by the form of their list.
    return schema + "CREATE UNIQUE INDEX inboxDigest ON inbox(digest);\n"
                    "CREATE INDEX inboxOneRecipient ON inbox(lower(toAddress)) WHERE instr(toAddress, ';') = "
                    "length(toAddress);\n"
                    "CREATE INDEX inboxManyRecipients ON inbox(toAddress) WHERE instr(toAddress, ';') <> "
                    "length(toAddress);\n";
}

// The columns every store's table holds, in their order.
inline const std::string kColumns =
    "id, fromAddress, toAddress, ccAddress, cciAddress, attachmentfile, subject, body, date";

inline bool IsKey(const std::string& name) {
    return name.size() == 64 && name.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

inline std::string BodyName(const std::string& stamp, const std::string& uid = kUid) {
    return "__juv__" + uid + stamp + ".txt.jvf";
}
inline std::string PartName(const std::string& stamp, int index, const std::string& uid = kUid) {
    return "PJ_" + uid + stamp + std::to_string(index) + ".txt.jvf";
}

// 5 January 2024 09:08:07 and the seconds after it: a day and month below 10 keep their zero.
inline DateTime At(int second) { return DateTime::FromParts(2024, 1, 5, 9, 8, 7)->AddSeconds(second); }

struct Part {
    std::string name, bytes;
};

// A program mail as it travels, with these parts.
inline MimeMessage Message(const std::string& from, const std::vector<std::string>& to, const DateTime& date,
                           const std::vector<Part>& parts,
                           const std::string& subject = "[JUV_01_05/01/2024 09:08:07]") {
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
inline MimeMessage SimpleMail(const std::string& from, const std::string& to, const DateTime& date,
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
template <>
struct KindOf<TLaterEmailMan> {
    static constexpr StoreKind value = StoreKind::Later;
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
    // The entries of the store's folder but its database and the files SQLite keeps beside it: those of
    // each mail's own folder in place of the folder, and whatever is left in transit.
    std::set<std::string> Files() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(StoreFolder())) {
            const std::string name = entry.path().filename().string();
            if (IsKey(name) || name == "Transit") {
                for (const auto& inner : fs::directory_iterator(entry.path()))
                    names.insert((IsKey(name) ? "" : name + "/") + inner.path().filename().string());
            } else if (!name.starts_with(names_.database)) {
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

    // A load writes nothing there: no file anywhere in the private folders.
    bool NoBodyCopies() const {
        if (!fs::exists(dir_.file("runtime"))) return true;
        for (const auto& entry : fs::recursive_directory_iterator(dir_.file("runtime")))
            if (!entry.is_directory()) return false;
        return true;
    }

    juvtest::ScopedEnvironment runtime_{{{"XDG_RUNTIME_DIR", dir_.file("runtime")}}};
};

using StoreTypes = ::testing::Types<TSentEmailMan, TDraftsEmailMan, TInboxEmailMan, TLaterEmailMan>;
TYPED_TEST_SUITE(EmailStoreTest, StoreTypes);

using InboxTest = EmailStoreTest<TInboxEmailMan>;
using DraftsTest = EmailStoreTest<TDraftsEmailMan>;
using SentTest = EmailStoreTest<TSentEmailMan>;
using QueueTest = EmailStoreTest<TLaterEmailMan>;

}  // namespace mailstoretest
