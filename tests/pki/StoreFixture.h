// Shared by the certificate store suites: one local authority server per suite (its root key at hand
// to sign as the authority), and for each test a data root, held as its run, and a private temporary
// root of its own, with a settings object whose log receives the trace lines; key pairs made for a test are Ed25519
// unless a test asks for another.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "AuthorityFixtures.h"
#include "pki/CRLText.h"
#include "pki/CertManagement.h"
#include "pki/CertificateText.h"
#include "pki/KeyAlgorithm.h"
#include "platform/DataRoot.h"
#include "platform/Deployment.h"
#include "platform/LineFile.h"
#include "platform/SqliteDatabase.h"
#include "services/Parameters.h"
#include "support/AuthorityServerSuite.h"
#include "support/HeldRun.h"

namespace storetest {

using namespace juv;
using namespace certtest;

inline const std::string kSalt = "00112233445566778899AABBCCDDEEFF0123456789ABCDEF0F1E2D3C4B5A6978";
inline const std::string kPassword = "Mot de passe été";
inline const std::string kTable = "MailsCert";

// A key pair made for a test and its certificate, not signed.
struct Identity {
    std::unique_ptr<TKeyPairCert> pair;
    std::unique_ptr<TCertificate> cert;
    std::string Uid() const { return cert->GetInfoCert().GetId(); }
};

// An identity valid for a year from now unless dates are given. Edwards keys are generated; RSA keys
// are those of the fixture of that size under the new identity's fields (generating them takes long).
inline Identity MakeIdentity(const std::string& email, const std::string& lastName = "Martin",
                             std::optional<DateTime> from = std::nullopt, std::optional<DateTime> to = std::nullopt,
                             int32_t algorithm = kAlgoEd25519, int32_t rights = kRightsBoth) {
    TInfoCert info;
    EXPECT_EQ(info.NewIdentity("Jeanne", lastName, email, kHuman, rights, algorithm), 0);
    if (from) info.SetValidFrom(*from);
    if (to) info.SetValidTo(*to);
    Identity id;
    if (IsEdwardsAlgorithm(algorithm)) {
        id.pair = std::make_unique<TKeyPairCert>(info, true);
    } else {
        const auto fixture = FixtureKeyPair(Algorithms().at(static_cast<size_t>(algorithm)));
        std::string fixtureFields, fields;
        EXPECT_EQ(AppendIdentityFields("PRV", fixture->GetInfo(), fixtureFields), 0);
        EXPECT_EQ(AppendIdentityFields("PRV", info, fields), 0);
        const SecureText text = fixture->ToText();
        id.pair = std::make_unique<TKeyPairCert>();
        EXPECT_EQ(id.pair->FromText(fields + std::string(text.substr(fixtureFields.size()))), 0);
    }
    EXPECT_EQ(id.pair->GetError(), 0) << email;
    id.cert = id.pair->MakeCertificate(false);
    return id;
}
// An identity of this algorithm and these rights, other dates and names as MakeIdentity's.
inline Identity MakeIdentityOf(int32_t algorithm, const std::string& email, int32_t rights = kRightsBoth) {
    return MakeIdentity(email, "Martin", std::nullopt, std::nullopt, algorithm, rights);
}

// A valid identifier with one check byte broken.
inline std::string DamagedUid(std::string uid) {
    uid[7] = uid[7] == '0' ? '1' : '0';
    return uid;
}

// The names in the folder, in order.
inline std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

inline std::vector<std::string> Traces(const std::vector<std::string>& lines) {
    std::vector<std::string> traces;
    for (const std::string& line : lines)
        if (line.starts_with("Start ") || line.starts_with("End ")) traces.push_back(line);
    return traces;
}

// A run's log that halts the run at the first line that is the given one.
class HaltingLog : public LogSink {
public:
    HaltingLog(LogSink& log, std::string line, std::function<void()> halt)
        : log_(log), line_(std::move(line)), halt_(std::move(halt)) {}
    void Log(const std::string& text) override {
        log_.Log(text);
        if (text == line_) halt_();
    }

private:
    LogSink& log_;
    std::string line_;
    std::function<void()> halt_;
};

// Another connection's read transaction on a store's database, a rollback journal: a change there goes
// as far as its COMMIT, which cannot take the exclusive lock and fails once its wait is over.
class ReaderHolding {
public:
    explicit ReaderHolding(const std::string& database) : db_(database) {
        db_.Execute("BEGIN");
        db_.QueryInt("SELECT COUNT(*) FROM sqlite_master");
    }

private:
    SqliteDatabase db_;
};

class StoreTest : public juvtest::AuthorityServerSuite {
protected:
    static void SetUpTestSuite() {
        AuthorityServerSuite::SetUpTestSuite();
        rootKey_ = std::make_unique<TKeyPairCert>();
        ASSERT_EQ(rootKey_->FromFileBytes(juvtest::ReadFile(server_->Folder() + "/root.prv")), 0);
    }
    static void TearDownTestSuite() {
        odd_.reset();
        rootKey_.reset();
        AuthorityServerSuite::TearDownTestSuite();
    }

    StoreTest()
        : env_(Environment(server_->Url(), server_->Pin())),
          run_(juvtest::HoldRun()),
          parameters_(std::make_unique<TParameters>()) {
        UseAdapter(1);
    }

    // The machine identifier comes from one network adapter; its address's last byte tells machines apart.
    void UseAdapter(uint8_t last) {
        parameters_->SetAdapterLister([last] {
            return std::vector<NetworkAdapter>{{"eth0", 2, {0x02, 0x42, 0xAC, 0x11, 0x00, last}, {"10.0.0.2"}}};
        });
    }
    std::string MachineId() const { return parameters_->GetMachineId(); }

    std::map<std::string, std::optional<std::string>> Environment(const std::string& url, const std::string& pin) {
        auto values = juvtest::PeerEnvironment(url, tls_->CaFile(), pin);
        values["XDG_DATA_HOME"] = dir_.file("data");
        values["XDG_RUNTIME_DIR"] = dir_.file("runtime");  // the plain temporaries, emptied by runs and tests
        return values;
    }
    std::string CertFolder(const std::string& table = kTable) const { return GetAppDataRoot() + "/JUV/" + table + "/"; }
    std::string ArchiveFolder(const std::string& table = kTable) const {
        return GetAppDataRoot() + "/JUV/" + (table == kTable ? "MailsArchives" : "JUVArchives") + "/";
    }
    // A store whose start finds the authority's root and list, fetched or stored. The start drops a
    // failed fetch, so a test that needs them fails here, saying so, rather than later with another code.
    std::unique_ptr<TCertManager> Open(const std::string& table = kTable) {
        auto store = OpenWithoutAuthority(table);
        TAuthorityClient& authority = store->GetAuthorityClient();
        EXPECT_TRUE(IsPinnedRoot(authority.GetCertificate()) && authority.GetCRL().GetStatus() == 0)
            << "the store started without the pinned root or a trusted list: their fetch from "
            << GetDeploymentValue(Deployment::MakerBaseAddress) << " failed";
        return store;
    }
    // A store as it starts, also without the authority's root and list (offline with nothing stored).
    std::unique_ptr<TCertManager> OpenWithoutAuthority(const std::string& table = kTable) {
        return std::make_unique<TCertManager>(table, HttpClient(), CertFolder(table), ArchiveFolder(table),
                                              *parameters_, *parameters_);
    }
    // Fetches the list into the store, which must then hold the list the server serves: the import
    // drops a failed fetch and keeps the stored list.
    void ImportServerList(TCertManager& store, const std::string& serverFolder = server_->Folder()) const {
        ASSERT_EQ(store.ImportCRL(HttpClient()), 0) << store.GetErrorMessage();
        ASSERT_EQ(juvtest::ReadText(store.GetCertFolder() + std::string(kCRLFileName)),
                  juvtest::ReadText(serverFolder + "/" + std::string(kCRLFileName)))
            << "the list was not fetched from " << GetDeploymentValue(Deployment::MakerBaseAddress);
    }
    std::string Database(const std::string& table = kTable) const {
        return CertFolder(table) + std::string(kDatabaseFileName);
    }
    // The rows as the sqlite3 command reads them.
    nlohmann::json Rows() const {
        const std::string out = juvtest::RunSqlite3(Database(),
                                                    ".mode json\nSELECT * FROM " + kTable + " ORDER BY id;");
        return out.empty() ? nlohmann::json::array() : nlohmann::json::parse(out);
    }
    void Sql(const std::string& statement) const { juvtest::RunSqlite3(Database(), statement); }
    size_t LogMark() const { return parameters_->GetLogLines().size(); }
    std::vector<std::string> TracesFrom(size_t mark) const {
        const auto lines = parameters_->GetLogLines();
        return Traces({lines.begin() + static_cast<std::ptrdiff_t>(mark), lines.end()});
    }
    std::string PubFile(const std::string& folder, const Identity& id) const {
        return CertificateFilePath(folder, id.Uid());
    }

    // A correspondent's certificate as an import stores it: its file, then its row.
    int32_t AddCorrespondent(TCertManager& store, const Identity& id) const {
        EXPECT_EQ(id.cert->SaveToFile(PubFile(store.GetCertFolder(), id)), 0);
        return store.AddCertificate(*id.cert, 0);
    }
    // An own certificate: its file, its row and its key file under kPassword and the salt.
    void AddOwn(TCertManager& store, const Identity& id, const std::string& salt = kSalt) const {
        ASSERT_EQ(id.cert->SaveToFile(PubFile(store.GetCertFolder(), id)), 0);
        ASSERT_EQ(store.AddCertificate(*id.cert, 1), 0) << store.GetErrorMessage();
        WriteKeyFile(store.GetCertFolder(), id, kPassword, salt);
    }
    void WriteKeyFile(const std::string& folder, const Identity& id, const std::string& password,
                      const std::string& salt = kSalt) const {
        TEncryptedKeyPairCert keyFile(folder, folder, salt, *parameters_);
        keyFile.SetCertId(id.Uid());
        ASSERT_EQ(keyFile.EncryptKeyFile(*id.pair, password, salt), 0);
    }
    void SignByAuthority(Identity& id) const { SignAs(*id.cert, *rootKey_); }
    // The files a change cut short wrote into the certificate folder: its record names each before it
    // is written.
    std::vector<std::string> NewFilesOfCutShortChange(const std::string& table = kTable) const {
        std::vector<std::string> written;
        std::vector<StoreChangeEntry> entries;
        if (StoreChangeRecord(CertFolder(table)).Read(entries))
            for (const StoreChangeEntry& entry : entries)
                if (entry.change == StoreFileChange::New && std::filesystem::exists(CertFolder(table) + entry.name))
                    written.push_back(entry.name);
        return written;
    }

    // The identifiers the shared server's revocation list names.
    std::vector<std::string> ServerRevocations() const {
        std::vector<std::string> lines;
        EXPECT_FALSE(ReadLineFile(server_->Folder() + "/CRL.txt", lines));
        CRLContents list;
        EXPECT_EQ(ParseCRL(lines, list), 0);
        return list.entries;
    }
    // The shared server's list with these identifiers added, as the authority would issue it.
    void RevokeOnServer(const std::vector<std::string>& uids) const {
        std::vector<std::string> entries = ServerRevocations();
        entries.insert(entries.end(), uids.begin(), uids.end());
        ASSERT_FALSE(WriteLineFile(server_->Folder() + "/CRL.txt",
                                   SignedList(entries, DateTime::Now().AddSeconds(1), *rootKey_)));
    }

    // A base address (for JUV_MAKER_URL) whose every request is answered with this useful text in the
    // frame, as a misbehaving maker's server would.
    static std::string Answering(const std::string& usefulText) {
        if (!odd_) odd_ = std::make_unique<juvtest::OddAnswerPeer>(*tls_);
        const std::string framed = "<html>\n<body><pre id=a>" + usefulText + "</pre>\n</body></html>\n";
        return odd_->Url("answer/" + juvtest::Hex(juvtest::AsBytes(framed)));
    }

    inline static std::unique_ptr<TKeyPairCert> rootKey_;
    inline static std::unique_ptr<juvtest::OddAnswerPeer> odd_;
    juvtest::TempDir dir_;
    juvtest::ScopedEnvironment env_;
    // The test is the data root's run: the private folder is its own.
    std::unique_ptr<RunLock> run_;
    std::unique_ptr<TParameters> parameters_;
};

}  // namespace storetest
