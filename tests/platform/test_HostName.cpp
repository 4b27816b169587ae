// The form of a server name that is looked up and checked against the certificate: RFC 1123 host names
// and numeric addresses as they are, internationalised names as IDNA 2008 writes them (the A-labels
// expected are those python's idna package gives, with the mapping of UTS #46), a name ending in a number
// as the IPv4 address libcurl's URL parser reads in it, and nothing else.
#include "platform/HostName.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/TransportError.h"

namespace JUV_TEST_FILE {

using juv::AsciiHostName;

TEST(HostName, HostNamesAndAddressesKeepTheirFormInternationalisedNamesTakeTheirAsciiOne) {
    const std::string label63(63, 'a');
    const std::string name253 = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
    const struct {
        std::string host;
        std::string ascii;
    } cases[] = {
        {"smtp.example.com", "smtp.example.com"},
        {"SMTP.Example.COM", "SMTP.Example.COM"},
        {"mail-1.x9.example", "mail-1.x9.example"},
        {"localhost", "localhost"},
        {"192.0.2.1", "192.0.2.1"},
        {"2001:db8::25", "2001:db8::25"},
        {"::1", "::1"},
        {label63 + ".example", label63 + ".example"},
        {name253, name253},
        {"xn--bcher-kva.example", "xn--bcher-kva.example"},
        {"b\u00fccher.example", "xn--bcher-kva.example"},
        {"B\u00dcCHER.example", "xn--bcher-kva.example"},   // mapped to lower case first
        {"bu\u0308cher.example", "xn--bcher-kva.example"},  // u and a combining diaeresis
        {"fa\u00df.de", "xn--fa-hia.de"},                   // sharp s kept, not "fass"
        {"\u4f8b\u3048.jp", "xn--r8jz45g.jp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(AsciiHostName(c.host), c.ascii);
        EXPECT_EQ(juv::ServerName(c.host), c.ascii);
    }
}

// The host as libcurl's URL parser reads it, which connects to an IPv4 address it reads there whatever
// our lookup answered.
std::string CurlHost(const std::string& host) {
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
    char* text = nullptr;
    if (curl_url_set(url.get(), CURLUPART_URL, ("smtp://" + host + ":25/").c_str(), 0) != CURLUE_OK ||
        curl_url_get(url.get(), CURLUPART_HOST, &text, 0) != CURLUE_OK)
        return "<refused>";
    const std::string read = text;
    curl_free(text);
    return read;
}

// Decimal, octal and hexadecimal numbers in one to four parts, the last filling the bytes left.
TEST(HostName, ANameEndingInANumberIsTheIpv4AddressLibcurlReadsInIt) {
    const struct {
        std::string host;
        std::string address;
    } cases[] = {
        {"127.1", "127.0.0.1"},
        {"0x7f.0.0.1", "127.0.0.1"},
        {"0X7F.1", "127.0.0.1"},
        {"2130706433", "127.0.0.1"},
        {"017700000001", "127.0.0.1"},
        {"0127.0.0.1", "87.0.0.1"},  // a leading zero is octal
        {"1.2.3", "1.2.0.3"},
        {"1.2.0xffff", "1.2.255.255"},
        {"0x1.0x2.0x3.0x4", "1.2.3.4"},
        {"037777777777", "255.255.255.255"},
        {"0", "0.0.0.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(AsciiHostName(c.host), c.address);
        EXPECT_EQ(CurlHost(c.host), c.address);
    }
    // Mapped to ASCII digits and dots by IDNA first.
    EXPECT_EQ(AsciiHostName("\uff11\uff12\uff17\uff0e\uff11"), "127.0.0.1");
}

TEST(HostName, AnythingElseHasNoFormAndIsRefusedAsAServer) {
    const std::string label64(64, 'a');
    const std::string name254 = std::string(63, 'a') + "." + std::string(63, 'a') + "." + std::string(63, 'a') + "." +
                                std::string(62, 'b');
    for (const std::string& host :
         {std::string(""), std::string("-smtp.example"), std::string("smtp-.example"), std::string("smtp.-example"),
          std::string("smtp..example"), std::string(".example"), std::string("example."), std::string("smtp_1.example"),
          std::string("smtp example"), std::string("smtp.example/x"), std::string("[::1]"), std::string("smtp@example"),
          std::string("127.0.0.1\0.evil", 15), label64 + ".example", name254, std::string("\xff.example"),
          std::string("\u2620.example"),
          // Ending in a number, but spelling no address.
          std::string("1.2.3.256"), std::string("1.2.3.4.5"), std::string("4294967296"), std::string("0400.0.0.1"),
          std::string("08.0.0.1"), std::string("mail.example.123"), std::string("mail.0x1f"), std::string("0x")}) {
        SCOPED_TRACE(host);
        EXPECT_EQ(AsciiHostName(host), std::nullopt);
        try {
            juv::ServerName(host);
            ADD_FAILURE() << "accepted";
        } catch (const juv::TransportError& e) {
            EXPECT_EQ(e.kind(), juv::TransportError::Kind::Connect);
            EXPECT_NE(std::string(e.what()).find("is not a valid host name"), std::string::npos) << e.what();
        }
    }
}

}  // namespace JUV_TEST_FILE
