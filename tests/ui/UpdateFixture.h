// Shared by the updater suites: the local authority server for the whole suite, publishing a test
// update in its folder's Update/ (archives written by python's zipfile), and for each test an
// installed program, a cache folder, a settings object whose log the tests read, the master
// identity's store with the server's root, and the dialogs and launcher as recording fakes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "UiFakes.h"
#include "pki/CertManagement.h"
#include "platform/DataRoot.h"
#include "platform/HttpClient.h"
#include "services/Language.h"
#include "services/Parameters.h"
#include "support/AuthorityServerSuite.h"
#include "ui/presenters/DownloadUpdate.h"

namespace updatetest {

inline const std::string kOldProgram = "#!/bin/sh\necho old\n";
inline const std::string kNewProgram = "#!/bin/sh\necho new\n";
inline const std::string kNewUpdater = "#!/bin/sh\necho updater\n";

class UpdateTest : public juvtest::AuthorityServerSuite {
protected:
    explicit UpdateTest(const std::optional<std::string>& pin = std::nullopt)
        : env_(Environment(pin.value_or(server_->Pin()))) {
        std::filesystem::create_directories(dir_.file("install"));
        juvtest::WriteFile(Program(), juvtest::AsBytes(kOldProgram));
        std::filesystem::permissions(Program(), std::filesystem::perms(0755));
        juv::CurrentLanguage().SetLanguage(juv::kLanguageEnglish);
        parameters_ = std::make_unique<juv::TParameters>();
        const std::string juv = juv::GetAppDataRoot() + "/JUV/";
        store_ = std::make_unique<juv::TCertManager>("JUVCert", juv::HttpClient(), juv + "JUVCert/",
                                                     juv + "JUVArchives/", *parameters_, *parameters_);
        std::filesystem::remove_all(UpdatesServed());
        std::filesystem::create_directories(UpdatesServed());
        Publish("juvelane.zip", {"file:juvelane=" + kNewProgram});
        Publish("Dravelin.zip", {"file:Dravelin=" + kNewUpdater});
    }

    std::string Program() const { return dir_.file("install/juvelane"); }
    std::string UpdateFolder() const { return dir_.file("cache") + "/juvelane/Update/"; }
    static std::string UpdatesServed() { return server_->Folder() + "/Update/"; }

    // An archive the server serves, with entries as tests/tools/zip_fixture.py takes them.
    static void Publish(const std::string& archive, const std::vector<std::string>& entries) {
        std::vector<std::string> args{UpdatesServed() + archive};
        args.insert(args.end(), entries.begin(), entries.end());
        juvtest::RunPython("tools/zip_fixture.py", args);
    }
    // The archive's transfer stops halfway until Release (each test starts with none held).
    static void Hold(const std::string& archive) { juvtest::WriteFile(UpdatesServed() + archive + ".hold", {}); }
    static void Release(const std::string& archive) { std::filesystem::remove(UpdatesServed() + archive + ".hold"); }
    // The useful text the server answers to "DOWUPD" + name in place of its own.
    static void PublishAnswer(const std::string& name, const std::string& usefulText) {
        juvtest::WriteFile(UpdatesServed() + name + ".dowupd", juvtest::AsBytes(usefulText));
    }
    // The server's own answer to "DOWUPD" + name.
    std::string ServerAnswer(const std::string& name) const {
        juv::HttpClient client;
        const std::string answer = client.Get(server_->Url() + "JUV/index.php?request=DOWUPD" + name);
        return answer.substr(23, answer.size() - 45);
    }

    std::unique_ptr<juv::TDownUpd> Updater(uint64_t maxFileBytes = juv::kMaxUpdateBytes) {
        return std::make_unique<juv::TDownUpd>(
            store_->GetAuthorityClient(), client_, dialogs_, shell_, *parameters_, [this] { ++endRequests_; },
            juv::UpdateSetup{Program(), UpdateFolder(), maxFileBytes});
    }
    // The download and the start on this one thread, as the worker has them run on two.
    static juv::UpdateOutcome DownloadAndStart(juv::TDownUpd& updater, juv::TIdHTTPProgress& client) {
        const auto update = updater.DownloadUpdate(client);
        return update ? updater.StartUpdate(*update) : juv::UpdateOutcome::Stopped;
    }
    std::vector<std::string> Log() const { return parameters_->GetLogLines(); }

    juvtest::TempDir dir_;
    juvtest::ScopedEnvironment env_;
    std::unique_ptr<juv::TParameters> parameters_;
    std::unique_ptr<juv::TCertManager> store_;
    juv::HttpClient client_;
    juvtest::ScriptedDialogs dialogs_;
    juvtest::RecordingShell shell_;
    int endRequests_ = 0;

private:
    std::map<std::string, std::optional<std::string>> Environment(const std::string& pin) const {
        auto values = juvtest::PeerEnvironment(server_->Url(), tls_->CaFile(), pin);
        values["XDG_DATA_HOME"] = dir_.file("data");
        values["XDG_CACHE_HOME"] = dir_.file("cache");
        return values;
    }
};

}  // namespace updatetest
