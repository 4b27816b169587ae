// The GoogleTest fixture of the password dialogs' suites: one local authority server per suite (the
// maker's server, with its recovery key at hand), and for each test the shared objects of a run over a
// data root of its own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DataChecks.h"
#include "PasswordFixture.h"
#include "UiFakes.h"
#include "pki/KeyPairCert.h"
#include "platform/LineFile.h"
#include "services/Language.h"
#include "support/AuthorityServerSuite.h"
#include "support/RaisedText.h"
#include "ui/presenters/PasswordReprotection.h"

namespace juvtest {

class PasswordTest : public AuthorityServerSuite {
protected:
    PasswordTest() : world_(ServerEnvironment()) { juv::CurrentLanguage().SetLanguage(juv::kLanguageEnglish); }
    ~PasswordTest() override { juv::CurrentLanguage().SetLanguage(juv::kLanguageEnglish); }

    // The maker's server out of reach for one scope.
    static ScopedEnvironment NoServer() { return ScopedEnvironment({{"JUV_MAKER_URL", "https://127.0.0.1:9/"}}); }

    // A complete installation with the password and the address, as the first start makes it.
    void Install(const std::string& password, const std::string& email = "alice@example.test") {
        FakeInstallView view;
        ScriptedDialogs dialogs;
        juv::InstallPresenter presenter(view, world_.Services(), dialogs);
        view.presenter = &presenter;
        presenter.FormShow();
        view.Fill(password, password, email);
        presenter.ButtonOKClick();
        ASSERT_TRUE(presenter.InstallFinished());
    }

    std::vector<std::string> SettingsLines() const {
        std::vector<std::string> lines;
        EXPECT_FALSE(juv::ReadLineFile(world_.parameters->GetSettingsFile(), lines));
        return lines;
    }
    bool SettingsExist() const { return std::filesystem::exists(world_.parameters->GetSettingsFile()); }
    std::string RecoveryFile() const { return world_.parameters->GetParametersDir() + "Recover.txt"; }

    // Whether the maker's recovery key unwraps the recovery line into the password's key.
    bool RecoveryLineHolds(const std::string& password) { return RecoveryLineHolds(world_, password); }
    // The same in another world.
    static bool RecoveryLineHolds(PasswordWorld& world, const std::string& password) {
        std::vector<std::string> lines;
        const std::string file = world.parameters->GetParametersDir() + "Recover.txt";
        if (juv::ReadLineFile(file, lines) || lines.empty() || lines[0].size() != 320) return false;
        juv::TKeyPairCert recovery;
        EXPECT_EQ(recovery.FromFileBytes(ReadFile(server_->Folder() + "/recovery.prv")), 0);
        const Bytes wrapped = FromHex(lines[0].substr(0, 256));
        Bytes key(64);
        uint32_t length = 0;
        const juv::SecureText expected = world.master->DeriveKey(password, world.Salt());
        return recovery.DecryptKey(wrapped, "", key, &length) == 0 && length == 64 &&
               std::string(key.begin(), key.end()) == std::string(expected.begin(), expected.end());
    }

    // Expects that the search finds no copy of what it looks for (LookFor).
    static void ExpectNoCopy(const MemorySearch& search) {
        const auto hits = search.Find();
        for (size_t needle = 0; needle < hits.size(); ++needle)
            EXPECT_EQ(hits[needle].size(), 0u) << "copies left of needle " << needle << ", a run in "
                                               << (needle % 2 == 0 ? "8-bit" : "UTF-16") << " form";
    }
    // The key pairs a password session opened go with it, as the program's shared objects have it.
    void DropKeysWithTheSession() {
        world_.parameters->SetSessionEndListener([this] {
            world_.master->ForgetOpenedKeys();
            world_.accounts->ForgetOpenedKeys();
        });
    }

    // The files a killed or failed run could leave beside the data.
    std::vector<std::string> LeftBeside() const { return juvtest::LeftBeside(juv::GetAppDataRoot()); }

    std::vector<std::string> TracesSince(size_t mark) const {
        const std::vector<std::string> lines = world_.parameters->GetLogLines();
        std::vector<std::string> traces;
        for (size_t i = mark; i < lines.size(); ++i)
            if (lines[i].starts_with("Start ") || lines[i].starts_with("End ")) traces.push_back(lines[i]);
        return traces;
    }
    size_t LogMark() const { return world_.parameters->GetLogLines().size(); }

    PasswordWorld world_;
};

}  // namespace juvtest
