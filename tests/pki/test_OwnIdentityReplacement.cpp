// Every own certificate of a store set aside for a new one in one commit, and put back: the archive
// keeps the earlier files byte for byte, their keys under the password that protected them; whatever
// fails, nothing changes but the archive, which takes the files the failed change wrote; and wherever a
// kill stops either, the store once settled by the next start holds the certificate of before or the one
// of after, each key file with its row.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <tuple>

#include "StoreFixture.h"
#include "pki/StoreFiles.h"
#include "testing/SqliteFlushes.h"

namespace JUV_TEST_FILE {

using namespace storetest;
using juvtest::FlushPoint;

namespace {

const std::string kMe = "jeanne@example.org";
const std::string kMachineAddress = "machine@example.org";
const std::string kNewPassword = "nouveau";

// The files of a folder with their bytes, the database and its journal aside.
using Files = std::map<std::string, std::string>;

class ReplacementTest : public StoreTest {
protected:
    int32_t Create(TCertManager& store, const std::string& email, const std::string& firstName = "Jeanne") const {
        return store.CreateOwnCertificate("Martin", firstName, email, kHuman, kRightsBoth, kAlgoEd25519, 0, kPassword,
                                          kSalt);
    }
    static int32_t Replace(TCertManager& store, std::vector<std::string>& replaced,
                           const std::string& email = kMachineAddress) {
        return store.ReplaceOwnCertificates("Machine", "", email, kMachine, kRightsBoth, kAlgoEd25519, 0, kNewPassword,
                                            kSalt, replaced);
    }
    static Files FilesOf(const std::string& folder) {
        Files files;
        for (const std::string& name : FilesIn(folder))
            if (!name.starts_with(kDatabaseFileName)) files[name] = juvtest::ReadText(folder + name);
        return files;
    }
    // The rows in identifier order, without the ids, which a row put back does not keep.
    nlohmann::json RowsWithoutIds() const {
        const std::string out = juvtest::RunSqlite3(Database(),
                                                    ".mode json\nSELECT * FROM " + kTable + " ORDER BY UID;");
        nlohmann::json rows = out.empty() ? nlohmann::json::array() : nlohmann::json::parse(out);
        for (nlohmann::json& row : rows) row.erase("id");
        return rows;
    }
    // What a failure must leave as it found it: the rows, the certificate folder and the archive.
    std::tuple<nlohmann::json, Files, Files> State() const {
        return {RowsWithoutIds(), FilesOf(CertFolder()), FilesOf(ArchiveFolder())};
    }
    // The store as its next opening settles it: one own certificate, the earlier one or the one that set it
    // aside, whose key file its password opens and is the folder's only one; the archive holds the other's
    // files alone, those of the earlier one or those the change wrote.
    void ExpectSettled(const std::string& earlier, bool setAside, const std::vector<std::string>& written) {
        auto store = Open();
        std::vector<std::string> own;
        ASSERT_EQ(store->GetOwnUIDs(own), 0);
        ASSERT_EQ(own.size(), 1u);
        EXPECT_EQ(own[0] != earlier, setAside);
        EXPECT_EQ(KeyFileNames(CertFolder()), std::vector<std::string>{own[0] + ".priv"});
        EXPECT_TRUE(IsFile(CertificateFilePath(CertFolder(), own[0])));
        std::vector<std::string> archived;
        if (setAside) archived = {earlier + ".priv", earlier + ".pub"};
        for (const std::string& name : written)
            if (!name.starts_with(own[0])) archived.push_back(name);
        std::sort(archived.begin(), archived.end());
        EXPECT_EQ(FilesIn(ArchiveFolder()), archived);
        EXPECT_TRUE(setAside ? store->OpenOwnKeyPair(kNewPassword, kMachineAddress, kSalt)
                             : store->OpenOwnKeyPair(kPassword, kMe, kSalt));
    }
};

}  // namespace

// Two own certificates and a correspondent's: the own ones give way to the new one and their files go to
// the archive byte for byte, the correspondent's stays; put back, the store is as it was, the new one's
// files in the archive.
TEST_F(ReplacementTest, EveryOwnCertificateIsSetAsideInTheArchiveAndPutBackWhole) {
    auto store = Open();
    ASSERT_EQ(Create(*store, kMe), 0);
    ASSERT_EQ(Create(*store, "paul@example.org", "Paul"), 0);
    Identity theirs = MakeIdentity("theirs@example.org");
    ASSERT_EQ(AddCorrespondent(*store, theirs), 0);
    std::vector<std::string> own;
    ASSERT_EQ(store->GetOwnUIDs(own), 0);
    ASSERT_EQ(own.size(), 2u);
    const auto before = State();
    const Files files = FilesOf(CertFolder());

    std::vector<std::string> replaced;
    ASSERT_EQ(Replace(*store, replaced), 0) << store->GetErrorMessage();
    EXPECT_EQ(replaced, own);
    std::vector<std::string> now;
    ASSERT_EQ(store->GetOwnUIDs(now), 0);
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(RowsWithoutIds().size(), 2u) << "the new own row and the correspondent's";
    EXPECT_TRUE(store->OpenOwnKeyPair(kNewPassword, kMachineAddress, kSalt));
    Files archived;
    for (const std::string& uid : own)
        for (const std::string& name : {uid + ".priv", uid + ".pub"}) {
            archived[name] = files.at(name);
            EXPECT_FALSE(IsFile(CertFolder() + name)) << name;
        }
    EXPECT_EQ(FilesOf(ArchiveFolder()), archived);
    EXPECT_TRUE(store->FindArchivedKeyPair(DateTime::Now(), kMe, "", kPassword, kSalt));

    // Put back, the store is as it was but for the archive, which keeps the replacement's files instead.
    const Files replacement = FilesOf(CertFolder());
    ASSERT_EQ(store->ReinstateOwnCertificates(replaced), 0) << store->GetErrorMessage();
    auto after = State();
    EXPECT_EQ(std::get<2>(after), (Files{{now[0] + ".priv", replacement.at(now[0] + ".priv")},
                                         {now[0] + ".pub", replacement.at(now[0] + ".pub")}}));
    std::get<2>(after).clear();
    EXPECT_EQ(after, before);
    EXPECT_TRUE(store->OpenOwnKeyPair(kPassword, kMe, kSalt));
}

// Whatever step fails, a replacement and a put-back change neither the rows nor the files but for the new
// certificate's, which go to the archive.
TEST_F(ReplacementTest, AFailedReplacementOrPutBackChangesNothing) {
    auto store = Open();
    ASSERT_EQ(Create(*store, kMe), 0);
    std::vector<std::string> own;
    ASSERT_EQ(store->GetOwnUIDs(own), 0);
    const std::string uid = own.at(0);
    std::optional<SqliteDatabase> other;
    std::optional<ReaderHolding> reader;
    const std::function<void()> nothing = [] {};
    const auto writeLocked = [&] {
        other.emplace(Database());
        other->Execute("BEGIN IMMEDIATE");
    };
    const auto readLocked = [&] { reader.emplace(Database()); };
    const auto unlocked = [&] {
        other.reset();
        reader.reset();
    };
    struct Case {
        const char* what;
        std::function<void()> arrange, undo;
        std::function<int32_t()> run;
        int32_t code;
        size_t written = 0;  // the new certificate's files, which go to the archive
    };
    std::vector<std::string> replaced;
    const auto replace = [&](const std::string& email) {
        return [&, email] { return Replace(*store, replaced, email); };
    };
    const auto putBack = [&](std::vector<std::string> uids) {
        return [&, uids] { return store->ReinstateOwnCertificates(uids); };
    };
    const Case replacements[] = {
        {"an address the store refuses", nothing, nothing, replace("bob@localhost"), kStoreInvalidEmail},
        {"the earlier key cannot reach the archive",
         [&] { std::filesystem::create_directory(KeyFilePath(ArchiveFolder(), uid)); },
         [&] { std::filesystem::remove(KeyFilePath(ArchiveFolder(), uid)); }, replace(kMachineAddress), kAESFileFailed},
        {"the rows cannot be written (a write lock held elsewhere)", writeLocked, unlocked, replace(kMachineAddress),
         kStoreQuery},
        {"the commit cannot take its lock (a reader elsewhere)", readLocked, unlocked, replace(kMachineAddress),
         kStoreQuery, 2},
    };
    const Case putBacks[] = {
        {"an identifier the archive lacks", nothing, nothing, putBack({uid, std::string(24, 'A')}), kCertFileFailed},
        {"the rows cannot be written (a write lock held elsewhere)", writeLocked, unlocked, putBack({uid}),
         kStoreQuery},
        {"the commit cannot take its lock (a reader elsewhere)", readLocked, unlocked, putBack({uid}), kStoreQuery},
    };
    const auto run = [&](const Case& c) {
        SCOPED_TRACE(c.what);
        const auto before = State();
        c.arrange();
        EXPECT_EQ(c.run(), c.code);
        c.undo();
        auto after = State();
        EXPECT_EQ(std::erase_if(std::get<2>(after),
                                [&](const auto& file) { return !std::get<2>(before).contains(file.first); }),
                  c.written);
        EXPECT_EQ(after, before);
    };
    for (const Case& c : replacements) run(c);
    ASSERT_EQ(Replace(*store, replaced), 0);
    for (const Case& c : putBacks) run(c);
}

// A replacement, and a put-back, killed before and after each of their steps (a line of the log, a
// flush of the commit), then the next start.
TEST_F(ReplacementTest, AReplacementOrPutBackCutShortLeavesTheCertificatesOfBeforeOrOfAfter) {
    struct Point {
        const char* what;
        std::string line;  // the log line the run halts at, or "" for a point of the commit:
        std::string file;  // the commit's file whose flush or removal
        FlushPoint when;
        bool committed;
    };
    const Point replacement[] = {
        {"the earlier key being archived", "Start 115", "", {}, false},
        {"the earlier key archived", "End 115", "", {}, false},
        {"the new key file written", "End 116", "", {}, false},
        {"the new row written, not committed", "End 44", "", {}, false},
        {"the commit's journal on the disk", "", "-journal", FlushPoint::After, false},
        {"the commit's rows on the disk, its journal still there", "", "/certificateslist.db", FlushPoint::After,
         false},
        {"the commit's journal gone", "", "-journal", FlushPoint::Removed, true},
    };
    const Point putBack[] = {
        {"the key being copied back", "Start 115", "", {}, false},
        {"the key copied back", "End 115", "", {}, false},
        {"the commit's journal on the disk", "", "-journal", FlushPoint::After, false},
        {"the commit's rows on the disk, its journal still there", "", "/certificateslist.db", FlushPoint::After,
         false},
        {"the commit's journal gone", "", "-journal", FlushPoint::Removed, true},
    };
    // The store made anew with one own certificate, set aside when asked; the earlier one's UID.
    const auto made = [&](bool setAside) {
        std::filesystem::remove_all(CertFolder());
        std::filesystem::remove_all(ArchiveFolder());
        auto store = Open();
        EXPECT_EQ(Create(*store, kMe), 0);
        std::vector<std::string> own;
        EXPECT_EQ(store->GetOwnUIDs(own), 0);
        if (setAside) EXPECT_EQ(Replace(*store, own), 0);
        return own.at(0);
    };
    // The files the change wrote.
    const auto killed = [&](const Point& point, const std::function<void(TCertManager&)>& work) {
        EXPECT_TRUE(juvtest::KillAtHalt([&](const std::function<void()>& halt) {
            juvtest::SqliteFlushes::Start().SetWatch([&](const std::string& path, FlushPoint when) {
                if (point.line.empty() && path.ends_with(point.file) && when == point.when) halt();
            });
            HaltingLog log(*parameters_, point.line, halt);
            TCertManager store(kTable, HttpClient(), CertFolder(), ArchiveFolder(), log, *parameters_);
            work(store);
        }));
        return NewFilesOfCutShortChange();
    };
    for (const Point& point : replacement) {
        SCOPED_TRACE(std::string("a replacement killed: ") + point.what);
        const std::string earlier = made(false);
        const std::vector<std::string> written = killed(point, [](TCertManager& store) {
            std::vector<std::string> replaced;
            Replace(store, replaced);
        });
        ExpectSettled(earlier, point.committed, written);
    }
    for (const Point& point : putBack) {
        SCOPED_TRACE(std::string("a put-back killed: ") + point.what);
        const std::string earlier = made(true);
        const std::vector<std::string> written = killed(
            point, [&earlier](TCertManager& store) { store.ReinstateOwnCertificates({earlier}); });
        ExpectSettled(earlier, !point.committed, written);
    }
}

}  // namespace JUV_TEST_FILE
