// A server's name as the program looks it up, connects to it and checks its certificate against it: a
// numeric IPv4 or IPv6 address as it is, or a host name of RFC 1123 (labels of letters, digits and
// inner hyphens, joined by dots) in its ASCII form, an internationalised name converted by IDNA 2008
// (libidn2, with the mapping of UTS #46 that libcurl and the browsers apply). A name whose last label
// is a number is an IPv4 address in an older form ("127.1", "0x7f.0.0.1", "2130706433"), which libcurl
// connects to whatever our lookup answers: its form is that address as a dotted quad, for the lookup,
// the connection and the certificate alike. Anything else is refused before any lookup, one of those
// that spells no address ("1.2.3.256", "mail.123") included: libcurl would read a name beginning with
// "-" as a request to forget the addresses we hand it, and the name server cannot answer for raw UTF-8.
#pragma once

#include <optional>
#include <string>

namespace juv {

// A name in ASCII: as it is when it is, an internationalised one converted as above; nothing when IDNA
// 2008 refuses it. Whether it is a host name is not asked: a domain looked up as it is needs no more.
std::optional<std::string> AsciiName(const std::string& name);

// The form above; nothing for a name that has none.
std::optional<std::string> AsciiHostName(const std::string& host);

// The same for a server to connect to: a name that has none throws TransportError (Connect), saying so.
std::string ServerName(const std::string& host);

// The host as a URL writes it: an IPv6 address within brackets.
std::string UrlHost(const std::string& asciiHost);

}  // namespace juv
