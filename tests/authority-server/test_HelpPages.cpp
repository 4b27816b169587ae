// The help pages the program opens from the maker's server, fetched from the local authority server by
// an HTTPS client of its own (cpp-httplib), which checks the server's certificate against the test CA.
#include <gtest/gtest.h>

#include <httplib.h>

#include <string>

#include "support/AuthorityServerSuite.h"

namespace JUV_TEST_FILE {

class HelpPagesTest : public juvtest::AuthorityServerSuite {
protected:
    static httplib::Result Fetch(const std::string& path) {
        std::string origin = server_->Url();
        origin.pop_back();  // the base address ends with "/"
        httplib::Client client(origin);
        client.set_ca_cert_path(tls_->CaFile());
        client.enable_server_certificate_verification(true);
        client.set_connection_timeout(300);
        client.set_read_timeout(300);
        return client.Get(path);
    }
};

TEST_F(HelpPagesTest, EachLanguagesPageIsServedAsKeptInTheRepository) {
    for (const char* name : {"JUV_help_EN.htm", "JUV_help_FR.htm"}) {
        SCOPED_TRACE(name);
        const httplib::Result result = Fetch(std::string("/JUV/") + name);
        ASSERT_TRUE(result) << httplib::to_string(result.error());
        EXPECT_EQ(result->status, 200);
        EXPECT_TRUE(result->get_header_value("Content-Type").starts_with("text/html"))
            << result->get_header_value("Content-Type");
        EXPECT_EQ(result->body, juvtest::ReadText(std::string(JUV_HELP_PAGES) + "/" + name));
    }
}

TEST_F(HelpPagesTest, OtherNamesBesideThemAreNotFound) {
    for (const char* path : {"/JUV/JUV_help_DE.htm", "/JUV/JUV_help_EN.html", "/JUV/juv_help_en.htm",
                             "/JUV_help_EN.htm", "/JUV/help/JUV_help_EN.htm"}) {
        SCOPED_TRACE(path);
        const httplib::Result result = Fetch(path);
        ASSERT_TRUE(result) << httplib::to_string(result.error());
        EXPECT_EQ(result->status, 404);
    }
}

}  // namespace JUV_TEST_FILE
