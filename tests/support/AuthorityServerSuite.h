// One local authority server for a whole GoogleTest suite, on a test CA and a folder of its own. A suite
// derives from it; one that sets up more for the suite calls this SetUpTestSuite first and this
// TearDownTestSuite last.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "support/AuthorityPeer.h"
#include "support/TestSupport.h"

namespace juvtest {

class AuthorityServerSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tls_ = std::make_unique<TestTls>();
        serverDir_ = std::make_unique<TempDir>();
        server_ = std::make_unique<AuthorityServerPeer>(*tls_, serverDir_->file("authority"));
    }
    static void TearDownTestSuite() {
        server_.reset();
        serverDir_.reset();
        tls_.reset();
    }

    // The program pointed at the server.
    static std::map<std::string, std::optional<std::string>> ServerEnvironment() {
        return PeerEnvironment(server_->Url(), tls_->CaFile(), server_->Pin());
    }

    inline static std::unique_ptr<TestTls> tls_;
    inline static std::unique_ptr<TempDir> serverDir_;
    inline static std::unique_ptr<AuthorityServerPeer> server_;
};

}  // namespace juvtest
