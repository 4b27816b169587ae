/*
 * Tests how requests to the authority server are addressed, sent and cut down to their useful
 * text. The text helpers (the character frame, line splitting and the request address) are checked
 * directly, with no network. Whole requests go through two peers shared by the suite: the
 * authority server itself, and a peer whose paths echo a request, return a chosen body or status,
 * or sleep. Each request runs under a scoped environment naming the peer's base address, the
 * suite's CA file and the server's pin. A failed exchange surfaces as an HttpException whose
 * failure kind the tests compare.
 */
#include "services/AuthorityRequest.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/AuthorityServerSuite.h"
#include "support/TestSupport.h"

namespace JUV_TEST_FILE {

using namespace juv;
using namespace std::chrono_literals;
using juvtest::ScopedEnvironment;

namespace {

// Together the two parts are 45 characters, so a 46-character body keeps one: the 24th.
const std::string kBefore = "<html>\n<body><pre id=a>";  // 23 characters
const std::string kAfter = "</pre>\n</body></html>\n";   // 22

// The peers and their test CA, shared by the suite.
class AuthorityRequestTest : public juvtest::AuthorityServerSuite {
protected:
    // The odd-answer peer takes the suite's tls_, so it is built after the base suite's setup.
    // Teardown resets it before the base suite tears down.
    static void SetUpTestSuite() {
        AuthorityServerSuite::SetUpTestSuite();
        odd_ = std::make_unique<juvtest::OddAnswerPeer>(*tls_);
    }
    static void TearDownTestSuite() {
        odd_.reset();
        AuthorityServerSuite::TearDownTestSuite();
    }

    // The useful text of a request through a peer's base address.
    static std::string Ask(const std::string& base, const std::string& request, HttpOptions options = {}) {
        // The environment is restored when Ask returns, so each request sees only the settings of
        // its own peer.
        ScopedEnvironment env(juvtest::PeerEnvironment(base, tls_->CaFile(), server_->Pin()));
        return AuthorityRequest(HttpClient(options), request);
    }
    // Returns the kind of the HttpException thrown by a request to the base. If nothing throws, it
    // records a test failure and returns Other.
    static HttpFailure FailureOf(const std::string& base, HttpOptions options = {},
                                 const std::string& request = "IMPCER") {
        try {
            Ask(base, request, options);
        } catch (const HttpException& e) {
            return e.failure();
        }
        ADD_FAILURE() << "no failure from " << base;
        return HttpFailure::Other;
    }
    static std::string Answering(const std::string& body) {
        // The body travels hex-encoded in the path, so any bytes, even none, reach the peer, which
        // answers with them.
        return odd_->Url("answer/" + juvtest::Hex(juvtest::AsBytes(body)));
    }

    inline static std::unique_ptr<juvtest::OddAnswerPeer> odd_;
};

}  // namespace

// Worked case: 23 'b', then "Q", then 22 'a' is 46 characters, and only the 24th, "Q", is kept.
TEST(AuthorityRequestText, UsefulTextIsCutByCharacterPositions) {
    const std::string frame23(23, 'b'), frame22(22, 'a');
    const struct {
        const char* what;
        std::string answer;
        std::string useful;
    } cases[] = {
        {"empty", "", ""},
        {"45 characters", std::string(45, 'x'), ""},
        {"46 characters give the 24th", frame23 + "Q" + frame22, "Q"},
        {"line ends inside stay", frame23 + "3\r\nA\nB\n" + frame22, "3\r\nA\nB\n"},
        {"the frame counts characters, not bytes",
         std::string(22, 'b') + "\xC3\xA9" + "\xC3\xA9t\xC3\xA9" + std::string(21, 'a') + "\xE2\x82\xAC",
         "\xC3\xA9t\xC3\xA9"},
        {"a character beyond U+FFFF counts two", std::string(21, 'b') + "\xF0\x9F\x98\x80" + "Z" + frame22, "Z"},
        {"ill-formed bytes count as one character each", std::string(22, 'b') + "\xFF" + "Z" + frame22, "Z"},
    };
    // In the non-ASCII cases, each multi-byte sequence or stray byte is one character. The case
    // beyond U+FFFF counts two, so 21 'b' plus that sequence fill the 23-character front.
    for (const auto& c : cases) EXPECT_EQ(AuthorityUsefulText(c.answer), c.useful) << c.what;
}

// Only line feeds split. A carriage return stays in its line, a final line feed adds no empty
// line, and "\n" alone gives one empty line.
TEST(AuthorityRequestText, AnswersAreCutIntoLinesAtLineFeedsOnly) {
    using Lines = std::vector<std::string>;
    const struct {
        std::string text;
        Lines lines;
    } cases[] = {
        {"", {}},
        {"3\nA\nB\n", {"3", "A", "B"}},
        {"3\r\nA", {"3\r", "A"}},
        {"a\n\nb", {"a", "", "b"}},
        {"\n", {""}},
        {"a\rb", {"a\rb"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitAnswerLines(c.text), c.lines) << ::testing::PrintToString(c.text);
}

// The base already ends in "/", and "JUV/index.php?request=" follows it directly. In the request,
// "=", "+", space and "&" become %3D, %2B, %20 and %26, while letters and "~" stay.
TEST(AuthorityRequestText, TheAddressJoinsBaseWordAndEncodedParameters) {
    ScopedEnvironment env({{"JUV_MAKER_URL", std::string("https://maker.test:8443/x/")}});
    EXPECT_EQ(AuthorityRequestUrl("IMPCER"), "https://maker.test:8443/x/JUV/index.php?request=IMPCER");
    EXPECT_EQ(AuthorityRequestUrl("SIGMAIab=+ &~"),
              "https://maker.test:8443/x/JUV/index.php?request=SIGMAIab%3D%2B%20%26~");
}

TEST_F(AuthorityRequestTest, TheAuthorityServerAnswersItsRootInsideTheFrame) {
    // The server's root.pub holds this same text followed by CR LF.
    const std::string root = Ask(server_->Url(), "IMPCER");
    EXPECT_TRUE(root.starts_with("PUB")) << root;
    EXPECT_EQ(juvtest::ReadText(server_->Folder() + "/root.pub"), root + "\r\n");
}

TEST_F(AuthorityRequestTest, RequestsTravelAsTheyStand) {
    // A machine identifier ends with "=", a certificate text holds spaces, "~" and names outside ASCII.
    const std::string request = "SIGMAI" + std::string(43, 'A') + "=PUB2025~Zo\xC3\xAB M\xC3\xA9nard~a&b+c%d~";
    // The echo peer returns the request as it received it, so equality shows that "=", "&", "+",
    // "%", spaces and the non-ASCII bytes all arrived unchanged.
    EXPECT_EQ(Ask(odd_->Url("echo"), request), request);
}

TEST_F(AuthorityRequestTest, FramingOfOddAnswers) {
    const struct {
        const char* what;
        std::string body;
        std::string useful;
    } cases[] = {
        {"45 characters", std::string(45, '#'), ""},
        {"46 characters", kBefore + "7" + kAfter, "7"},
        {"LF lines", kBefore + "0\n\n20250101000000\n" + kAfter, "0\n\n20250101000000\n"},
        {"CR LF lines", kBefore + "0\r\n\r\n20250101000000\r\n" + kAfter, "0\r\n\r\n20250101000000\r\n"},
        {"empty body", "", ""},
    };
    // Each body goes through the odd peer, and carriage returns inside the frame are kept as they
    // came.
    for (const auto& c : cases) EXPECT_EQ(Ask(Answering(c.body), "IMPCRL"), c.useful) << c.what;
}

// A 404, a 500, an unknown path and an unknown request word all report Status.
TEST_F(AuthorityRequestTest, FailuresOfTheExchangeReachTheCaller) {
    EXPECT_EQ(FailureOf(odd_->Url("status/404")), HttpFailure::Status);
    EXPECT_EQ(FailureOf(odd_->Url("status/500")), HttpFailure::Status);
    EXPECT_EQ(FailureOf(server_->Url() + "nowhere/"), HttpFailure::Status);
    EXPECT_EQ(FailureOf(server_->Url(), {}, "NOSUCHWORD"), HttpFailure::Status);  // a word the server does not know

    HttpOptions quick;
    // A 300 ms total limit against a peer that waits 3000 ms must end as Timeout.
    quick.totalTimeout = 300ms;
    EXPECT_EQ(FailureOf(odd_->Url("sleep/3000"), quick), HttpFailure::Timeout);

    // The same server, once no trusted CA vouches for its certificate.
    ScopedEnvironment untrusted(juvtest::PeerEnvironment(server_->Url(), "", server_->Pin()));
    // The environment names an empty CA file, so nothing vouches for the server's certificate and
    // the failure kind is Certificate.
    try {
        AuthorityRequest(HttpClient(), "IMPCER");
        FAIL() << "an untrusted server was accepted";
    } catch (const HttpException& e) {
        EXPECT_EQ(e.failure(), HttpFailure::Certificate) << e.what();
    }
}

}  // namespace JUV_TEST_FILE
