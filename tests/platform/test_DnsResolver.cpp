#include "platform/DnsResolver.h"

#include "platform/Exception.h"
#include "support/LookupPeers.h"

#include <gtest/gtest.h>

using namespace juv;
using namespace std::chrono_literals;
using Hosts = std::vector<std::string>;

namespace {

class DnsResolverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        peer_ = new juvtest::DnsPeer({"example.test=mx1.mail.Example.COM,mx2.other.org", "empty.test=",
                                      "failing.test=!servfail", "garbled.test=!garbled", "silent.test=!silent"});
    }
    static void TearDownTestSuite() {
        delete peer_;
        peer_ = nullptr;
    }

    static juvtest::DnsPeer* peer_;
    juvtest::ScopedEnvironment resolver_{{{"JUV_DNS_RESOLVER", peer_->Address()}}};
};

juvtest::DnsPeer* DnsResolverTest::peer_ = nullptr;

TEST_F(DnsResolverTest, ExchangersComeInTheAnswersOrderWhateverTheirPreferences) {
    // mx1 carries the larger preference value, so an order by preference would put it last.
    EXPECT_EQ(LookupMx("example.test"), (Hosts{"mx1.mail.Example.COM", "mx2.other.org"}));
    EXPECT_EQ(LookupMx("EXAMPLE.test"), (Hosts{"mx1.mail.Example.COM", "mx2.other.org"}));
}

TEST_F(DnsResolverTest, ANameWithoutRecordOrThatDoesNotExistGivesNoExchanger) {
    EXPECT_EQ(LookupMx("empty.test"), Hosts{});
    EXPECT_EQ(LookupMx("unknown.test"), Hosts{});
}

TEST_F(DnsResolverTest, FailedLookupsThrow) {
    const struct {
        const char* name;
        DnsOptions options;
    } cases[] = {
        {"failing.test", {}},
        {"garbled.test", {}},
        {"silent.test", {300ms, 1}},
        {"two..dots.test", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            LookupMx(c.name, c.options);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with("The DNS lookup failed: ")) << e.what();
        }
    }
}

TEST_F(DnsResolverTest, AResolverValueThatIsNotAnAddressIsRefused) {
    juvtest::ScopedEnvironment wrong({{"JUV_DNS_RESOLVER", "resolver.example:53"}});
    EXPECT_THROW(LookupMx("example.test"), Exception);
}

}  // namespace
